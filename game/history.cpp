// Rider state history: the rings, the bracket search, the field blenders
// and the per-tic interpolation step.
#include "game/history.h"

#include "core/console.h"
#include "state/game_state.h"

#include <cmath>
#include <cstring>

state_history state_histories[HISTORY_SLOTS];

static int32_t wrap(int32_t i) { return i & (HISTORY_LENGTH - 1); }

void state_history_reset() {
  for (state_history &h : state_histories) {
    h.head = 0;
    h.count = 0;
    for (int32_t &t : h.tics)
      t = -1;
    memset(h.frames, 0, sizeof h.frames);
  }
}

void add_state_to_history(int32_t slot, const bike_state_frame *frame, int32_t tic) {
  if (slot < 0 || slot >= HISTORY_SLOTS) {
    console_print("add_state_to_history: slot out of range");
    return;
  }
  // -1 marks an empty entry; a negative tic cannot be told from one.
  if (tic < 0 || !frame)
    return;
  state_history &h = state_histories[slot];
  // The newest entry not newer than the frame (empty entries count as
  // older than any tic).
  int32_t steps = 0;
  while (steps < HISTORY_LENGTH && h.tics[wrap(h.head - steps)] > tic)
    steps++;
  if (steps == HISTORY_LENGTH)
    return;  // older than every entry of a full ring
  int32_t at = wrap(h.head - steps);
  if (h.tics[at] == tic)
    return;  // the first frame stored for a tic stays
  // Entries newer than the frame move up one place, newest first; in a
  // full ring the oldest is overwritten.
  for (int32_t j = h.head; j != at; j = wrap(j - 1)) {
    int32_t to = wrap(j + 1);
    h.tics[to] = h.tics[j];
    h.frames[to] = h.frames[j];
  }
  h.tics[wrap(at + 1)] = tic;
  h.frames[wrap(at + 1)] = *frame;
  h.head = wrap(h.head + 1);
  if (h.count < HISTORY_LENGTH)
    h.count++;
}

int history_find_bracket(int32_t slot, int32_t tic, int32_t *lower, int32_t *upper) {
  if (slot < 0 || slot >= HISTORY_SLOTS)
    return 0;
  const state_history &h = state_histories[slot];
  int32_t t = tic < 0 ? 0 : tic;
  int32_t steps = 0;
  while (steps < HISTORY_LENGTH && !(h.tics[wrap(h.head - steps)] < t))
    steps++;
  if (steps == 0) {
    // t lies beyond the newest frame: extrapolate from the newest pair.
    if (h.tics[h.head] < 0)
      return 0;
    *upper = h.head;
    *lower = h.tics[wrap(h.head - 1)] < 0 ? h.head : wrap(h.head - 1);
    return 1;
  }
  if (steps == HISTORY_LENGTH) {
    // A full ring with t at or before all of it: the oldest pair.
    *lower = wrap(h.head + 1);
    *upper = wrap(h.head + 2);
    return 1;
  }
  int32_t i = wrap(h.head - steps);
  if (h.tics[i] >= 0) {
    *lower = i;
    *upper = wrap(i + 1);
  } else {
    // t at or before the oldest frame.
    *lower = wrap(i + 1);
    *upper = steps == 1 ? wrap(i + 1) : wrap(i + 2);
  }
  return 1;
}

// ---------------------------------------------------------------- blenders

static uint32_t get_le(const uint8_t *p, int bytes) {
  uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; k--)
    v = v << 8 | p[k];
  return v;
}

static void put_le(uint8_t *p, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; k++)
    p[k] = (uint8_t)(v >> (8 * k));
}

static double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN: 0

static void lerp_field(uint8_t *out, const uint8_t *a, const uint8_t *b, float f, int bytes) {
  double top = (double)((1u << (8 * bytes)) - 1u);  // bytes 1 to 3
  double x = get_le(a, bytes) / top, y = get_le(b, bytes) / top;
  double c = clamp01(x + f * (y - x));
  put_le(out, (uint32_t)std::floor(c * top + 0.5), bytes);
}

void state_lerp_24(uint8_t *out, const uint8_t *a, const uint8_t *b, float f) { lerp_field(out, a, b, f, 3); }
void state_lerp_16(uint8_t *out, const uint8_t *a, const uint8_t *b, float f) { lerp_field(out, a, b, f, 2); }
void state_lerp_8(uint8_t *out, const uint8_t *a, const uint8_t *b, float f) { lerp_field(out, a, b, f, 1); }

void state_lerp_angle8(uint8_t *out, const uint8_t *a, const uint8_t *b, float f) {
  double x = *a / 255.0, y = *b / 255.0;
  if (x - 0.125 > y)
    x -= 1;
  else if (y > x + 0.875)
    y -= 1;
  double c = x + f * (y - x);
  if (c < 0)
    c += 1;
  *out = (uint8_t)std::floor(clamp01(c) * 255 + 0.5);
}

void state_lerp_quat(float *a, const float *b, float f) {
  float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float sign = dot < 0 ? -1.0f : 1.0f;
  double n = 0;
  for (int k = 0; k < 4; k++) {
    float x = sign * a[k];
    a[k] = x + f * (b[k] - x);
    n += (double)a[k] * a[k];
  }
  // q and -q blend toward the same half of the sphere, so the sum only
  // vanishes for frames that hold no rotation at all; those stay as they are.
  if (!(n > 0))
    return;
  float scale = (float)(1 / std::sqrt(n));
  for (int k = 0; k < 4; k++)
    a[k] *= scale;
}

static void decode_quat(const uint8_t *p, float *q) {
  for (int k = 0; k < 4; k++)
    q[k] = 2.0f * (float)get_le(p + 2 * k, 2) / 65535.0f - 1.0f;
}

static void encode_quat(uint8_t *p, const float *q) {
  for (int k = 0; k < 4; k++) {
    double c = q[k] > -1 ? (q[k] < 1 ? q[k] : 1) : -1;
    put_le(p + 2 * k, (uint32_t)std::floor((c + 1) * 32767.5 + 0.5), 2);
  }
}

static void blend_quat(uint8_t *out, const uint8_t *a, const uint8_t *b, float f) {
  float qa[4], qb[4];
  decode_quat(a, qa);
  decode_quat(b, qb);
  state_lerp_quat(qa, qb, f);
  encode_quat(out, qa);
}

void state_blend_frame(bike_state_frame *out, const bike_state_frame *a, const bike_state_frame *b, float f) {
  const uint8_t *x = a->bytes, *y = b->bytes;
  uint8_t *o = out->bytes;
  for (int k = 0; k < 9; k += 3)
    state_lerp_24(o + k, x + k, y + k, f);
  if (!(f < 1))
    f = 1;
  blend_quat(o + 9, x + 9, y + 9, f);
  for (int k = 17; k < 20; k++)
    state_lerp_8(o + k, x + k, y + k, f);
  for (int k = 20; k < 26; k += 2)
    state_lerp_16(o + k, x + k, y + k, f);
  blend_quat(o + 26, x + 26, y + 26, f);
  state_lerp_angle8(o + 34, x + 34, y + 34, f);
  state_lerp_angle8(o + 35, x + 35, y + 35, f);
  o[36] = x[36];
  state_lerp_16(o + 37, x + 37, y + 37, f);
  o[18] &= (uint8_t)~1u;
}

// ---------------------------------------------------------------- the step

void state_history_interpolate(int32_t version) {
  game_state_record &g = game_state;
  int32_t t = g.current_tic - g.playback_delay;
  if (t < 0)
    t = 0;
  for (int32_t slot = 0; slot < HISTORY_SLOTS; slot++) {
    bike_record *bike = g.bikes[slot];
    if (!bike || g.slot_status[slot] != SLOT_REPLAYED)
      continue;
    int32_t lower, upper;
    if (!history_find_bracket(slot, t, &lower, &upper))
      continue;
    const state_history &h = state_histories[slot];
    const bike_state_frame *a = &h.frames[lower], *b = &h.frames[upper];
    int32_t ta = h.tics[lower], tb = h.tics[upper];
    if (ta == tb || ta >= t) {
      bike_apply_frames(bike, a->bytes, a->bytes, a->bytes, 1, version);
      continue;
    }
    int32_t gap = tb - ta;
    if (t == tb) {
      bike_apply_frames(bike, b->bytes, a->bytes, b->bytes, gap, version);
      continue;
    }
    // In 64 bits: the tics of a replayed file may lie anywhere in int32.
    int64_t until = (int64_t)tb + HISTORY_EXTRAPOLATION_TICS;
    if (t < until)
      until = t;
    float f = (float)(until - ta) / (float)gap;
    bike_state_frame blended = *a;
    if (f != 0 && version != 4)
      state_blend_frame(&blended, a, b, f);
    bike_apply_frames(bike, blended.bytes, a->bytes, b->bytes, gap, version);
  }
}
