// Rider state history: for every slot a ring of the latest 128 packed
// state frames, ordered by tic. Riders not simulated here (replayed from a
// demo, the time-trial ghost, remote riders) are posed each tic from the
// two frames around the displayed tic, blended field by field; the demo
// recorder buffers the frames of the riders simulated here in the same
// rings and takes them out by each ring's count. The table is static (about
// 800 KB) and lives for the run. Main thread only; nothing allocates.
#pragma once

#include "bike/bike_frame.h"

#include <cstdint>

enum {
  HISTORY_SLOTS = 160,
  HISTORY_LENGTH = 128,  // entries of one ring
  // Tics a rider is carried on past its newest frame: 0.5 s.
  HISTORY_EXTRAPOLATION_TICS = 64,
};

struct state_history {
  int32_t head;   // index of the newest entry
  int32_t count;  // entries stored since the recorder last took them, at most 128
  int32_t tics[HISTORY_LENGTH];  // -1: empty entry
  bike_state_frame frames[HISTORY_LENGTH];
};

// The 160 rings, one per slot. Walking back from head meets strictly
// falling tics until the first empty entry; no tic is held twice.
extern state_history state_histories[HISTORY_SLOTS];

// Every ring empty: head 0, count 0, all tics -1, all frames zero.
void state_history_reset();
// Stores a copy of a 39-byte frame for the slot at the tic, in tic order. A
// tic already held keeps its first frame; a full ring loses its oldest
// entry (and a frame older than all of a full ring is dropped). A slot
// outside 0..159 prints "add_state_to_history: slot out of range".
void add_state_to_history(int32_t slot, const bike_state_frame *frame, int32_t tic);
// The ring indices of the two entries to blend between for the tic (the
// pair around it, the newest pair past the newest frame, the oldest pair
// before the oldest); 0 when the ring is empty (or the slot is bad).
int history_find_bracket(int32_t slot, int32_t tic, int32_t *lower, int32_t *upper);

// The field blenders. Each reads two little-endian fields as fractions of
// their range, blends by f, clamps to the range and re-encodes with
// rounding (+0.5, floor).
void state_lerp_24(uint8_t *out, const uint8_t *a, const uint8_t *b, float f);
void state_lerp_16(uint8_t *out, const uint8_t *a, const uint8_t *b, float f);
void state_lerp_8(uint8_t *out, const uint8_t *a, const uint8_t *b, float f);
// A wheel angle (a full turn over 0..255): the change is taken within
// (-1/8, 7/8] of a turn, so a forward-spinning wheel may turn almost once
// between two frames.
void state_lerp_angle8(uint8_t *out, const uint8_t *a, const uint8_t *b, float f);
// Blends quaternion b into a (four floats each) and normalises: the shorter
// way round (a negated when a . b < 0).
void state_lerp_quat(float *a, const float *b, float f);
// One frame between older frame a and newer frame b at fraction f: the
// positions with f as given (past 1 extrapolates), every other field with
// min(f, 1), the state byte from a, reserved bit 0 of byte 18 cleared.
void state_blend_frame(bike_state_frame *out, const bike_state_frame *a, const bike_state_frame *b, float f);

// The race tic's interpolation step: every slot with a bike and slot status
// 1, in slot order, is posed (bike_apply_frames) from its ring at
// current_tic - playback_delay. version is the frame layout of the frames
// (4 for a version-4 demo, which never blends; 5 otherwise).
void state_history_interpolate(int32_t version);
