/*
 * Gives callers the version text fixed at build time.
 */
#include "game/version.h"

const char *torvale_version() { return TORVALE_VERSION_TEXT; }
