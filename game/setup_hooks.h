// The front end's setup and binding capture as the game reaches them:
// single hook pointers that game/main.cpp fills at start-up (the game
// stands below the front end). A null hook does nothing. Main thread only.
#pragma once

#include <cstdint>

struct bike_record;

// Hands the player's setup to the local rider's bike.
inline void (*setup_apply_hook)(bike_record *bike);
// While a binding capture runs: takes the input event and returns 1 (the
// event goes no further); 0 when there is no capture.
inline int (*capture_key_hook)(uint32_t code, int pressed);
// One capture step per tic while a capture runs.
inline void (*capture_step_hook)();
// 1 while a binding capture runs.
inline int (*capture_active_hook)();
