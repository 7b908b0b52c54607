// Front-end settings that the console message ring reads. Header only, so
// the core library links without the front end; the settings file and the
// console command "messagelines" write them.
#pragma once

#include <cstdint>

// The most message lines the message area shows ("message_lines" in
// "@config"); not range-checked.
inline int32_t message_lines = 5;
