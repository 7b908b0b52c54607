#pragma once
// The build text logged at start-up as "Torvale version %s".
const char *torvale_version();
