// The stock part shapes every bike is built from, and the start-up test
// that they are the shapes this build made: a race server only accepts
// riders whose collision shapes are the stock ones, so the client stays
// off servers when they differ. The data builder digests the same files
// in the same order when it makes the game data.
#pragma once

#include <cstdint>

enum { STOCK_SHAPE_FILES = 7 };

// The shape files in digest order ("@" names without the "@").
inline constexpr const char *stock_shape_files[STOCK_SHAPE_FILES] = {
    "generic_frame.shp", "generic_fork_upper.shp", "generic_fork_lower.shp", "generic_swingarm.shp",
    "front_wheel.shp",   "rear_wheel.shp",         "generic_rider.shp"};

// RIPEMD-160 over the seven files as read through the file layer, in
// blocks of 1024 bytes, as 40 lower-case hex digits; a file that does not
// open adds nothing.
void stock_shapes_digest(char hex[41]);
// 1 when hex is one of the accepted digests.
int stock_shapes_accepted(const char *hex);
// Start-up: stock_shapes_ok from the two above.
void stock_shapes_check();
