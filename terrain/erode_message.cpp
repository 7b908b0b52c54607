// Coding and decoding of erosion messages.
#include "terrain/erode_message.h"

#include <cmath>

// Packs a batch of erosion samples into bytes and unpacks it again, with a coder and a decoder for
// each kind of value: step box, position, step and force. The encoder codes the box and first
// position, decodes them straight back, and measures every later step from the position the
// receiver will have reached. Both sides move that position with advance, so they do the same
// float arithmetic. A coder and its decoder must change together, or positions and forces come out
// wrong.
uint16_t erode_code_box_min(float v) {
  if (!(v >= -1023.9375f))
    return 0;  // also NaN
  // The widening is two code steps of 2048 / 65535 (about 0.031), more than the half step rounding
  // can lose. For v = 0, w is -0.0625, the code 32766 and the decoded value about -0.047, still
  // below 0.
  double w = std::fmin((double)v - 0.0625, 1024.0);
  return (uint16_t)std::floor((w + 1024.0) * 65535.0 / 2048.0 + 0.5);
}

uint16_t erode_code_box_max(float v) {
  // From this limit up, w is at least -1024, so no negative number reaches the unsigned cast.
  if (!(v >= -1024.0625f))
    return 0;
  double w = std::fmin((double)v + 0.0625, 1024.0);
  return (uint16_t)std::floor((w + 1024.0) * 65535.0 / 2048.0 + 0.5);
}

// The bytes give code / 65536; the factor 65536 / 65535 makes it code / 65535, so the top code
// lands on 1024.
float erode_decode_box(uint16_t code) {
  double low = code & 0xff, high = code >> 8;
  return (float)(((low / 256.0 + high) / 256.0) * (65536.0 / 65535.0) * 2048.0 - 1024.0);
}

uint32_t erode_code_position(float p, float extent) {
  if (!(extent > 0.0f))
    return 0;
  double c = std::fmin(std::fmax((double)p, 0.0), (double)extent);  // NaN becomes 0
  if (!(c == c))
    c = 0.0;
  return (uint32_t)std::floor(c / extent * 16777215.0 + 0.5);
}

float erode_decode_position(uint32_t code, float extent) {
  double low = code & 0xff, mid = (code >> 8) & 0xff, high = (code >> 16) & 0xff;
  return (float)((((low / 256.0 + mid) / 256.0) + high) / 256.0 * (16777216.0 / 16777215.0) * extent);
}

// Rounds to the nearest of 255 parts of the box. In a box from -0.5 to 0.5 a step of 0.25 gives
// 191.25, so code 191, which decodes to about 0.249.
uint8_t erode_code_step(float step, float smallest, float largest) {
  float range = largest - smallest;
  // An empty or inverted box (or a NaN step) has one code; 0/0 never reaches a byte.
  if (!(range > 0.0f) || !(step >= smallest))
    return 0;
  double c = std::floor(((double)std::fmin(step, largest) - smallest) * 255.0 / range + 0.5);
  return (uint8_t)(c < 0 ? 0 : c > 255 ? 255 : c);
}

// Adding this result to a position can round differently from advance, which adds the two parts
// separately.
float erode_decode_step(uint8_t code, float smallest, float largest) {
  return (float)code / 255.0f * (largest - smallest) + smallest;
}

// Moves a running position by one step as the receiver does: the smallest
// step first, then the coded part (the same float rounding on every side).
static float advance(float running, uint8_t code, float smallest, float largest) {
  running += smallest;
  running += (float)code / 255.0f * (largest - smallest);
  return running;
}

// Zero codes to 32 and decodes to exactly 0. Full force 1 would be 64, is cut to 63 and decodes to
// 0.96875.
uint8_t erode_code_force(float f) {
  if (!(f == f))
    f = 0.0f;
  f = f < -1.0f ? -1.0f : f > 1.0f ? 1.0f : f;
  int q = (int)std::floor(((double)f + 1.0) * 32.0 + 0.5);
  return (uint8_t)(q < 0 ? 0 : q > 63 ? 63 : q);
}

float erode_decode_force(uint8_t q) {
  float v = (float)q / 64.0f;
  v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
  return v * 2.0f - 1.0f;
}

static void put16(uint8_t *m, uint16_t v) {
  m[0] = (uint8_t)v;
  m[1] = (uint8_t)(v >> 8);
}
static void put24(uint8_t *m, uint32_t v) {
  m[0] = (uint8_t)v;
  m[1] = (uint8_t)(v >> 8);
  m[2] = (uint8_t)(v >> 16);
}
// The count is clamped to 0..15 and split in two: 13 (binary 1101) puts 1 in the first byte and 3
// in the second.
static void put_force_count(uint8_t *m, const erode_sample &s) {
  int c = s.count < 0 ? 0 : s.count > 15 ? 15 : s.count;
  m[0] = (uint8_t)((erode_code_force(s.force_x) << 2) | (c & 3));
  m[1] = (uint8_t)((erode_code_force(s.force_z) << 2) | ((c >> 2) & 3));
}
static void get_force_count(const uint8_t *m, erode_event *e) {
  e->force_x = erode_decode_force(m[0] >> 2);
  e->force_z = erode_decode_force(m[1] >> 2);
  e->count = (m[0] & 3) | ((m[1] & 3) << 2);
}

int erode_message_encode(const erode_sample *samples, int32_t count, const float step_box[4], float extent,
                         uint8_t *message) {
  if (count < 1 || count > ERODE_BATCH_MAX || !(extent > 0.0f))
    return 0;
  uint16_t box[4] = {erode_code_box_min(step_box[0]), erode_code_box_min(step_box[1]),
                     erode_code_box_max(step_box[2]), erode_code_box_max(step_box[3])};
  message[0] = ERODE_MESSAGE_TYPE;
  for (int k = 0; k < 4; k++)
    put16(message + 1 + 2 * k, box[k]);
  // The steps must use the decoded box, since the receiver has no other.
  float sx = erode_decode_box(box[0]), sz = erode_decode_box(box[1]);
  float lx = erode_decode_box(box[2]), lz = erode_decode_box(box[3]);
  uint32_t px = erode_code_position(samples[0].x, extent), pz = erode_code_position(samples[0].z, extent);
  put24(message + 9, px);
  put24(message + 12, pz);
  put_force_count(message + 15, samples[0]);
  // Steps are coded against where the receiver will be, not where the
  // sender was.
  float x = erode_decode_position(px, extent), z = erode_decode_position(pz, extent);
  for (int32_t i = 1; i < count; i++) {
    uint8_t *m = message + 17 + 4 * (i - 1);
    // A step outside the box is held to its edge; the shortfall enters the next difference,
    // because x follows the receiver.
    m[0] = erode_code_step(samples[i].x - x, sx, lx);
    m[1] = erode_code_step(samples[i].z - z, sz, lz);
    put_force_count(m + 2, samples[i]);
    x = advance(x, m[0], sx, lx);
    z = advance(z, m[1], sz, lz);
  }
  return ERODE_MESSAGE_MIN + 4 * (count - 1);
}

int erode_message_decode(const uint8_t *message, int32_t length, float extent, erode_event *events, int32_t max) {
  // The length is checked before the type byte is read, and it covers all the fixed fields read
  // below.
  if (!message || length < ERODE_MESSAGE_MIN || message[0] != ERODE_MESSAGE_TYPE || max < 1)
    return 0;
  auto get16 = [&](int at) { return (uint16_t)(message[at] | (message[at + 1] << 8)); };
  auto get24 = [&](int at) { return (uint32_t)(message[at] | (message[at + 1] << 8) | (message[at + 2] << 16)); };
  float sx = erode_decode_box(get16(1)), sz = erode_decode_box(get16(3));
  float lx = erode_decode_box(get16(5)), lz = erode_decode_box(get16(7));
  // A length of 24 leaves 7 bytes after the first sample, so one more whole sample and n = 2.
  int32_t n = 1 + (length - ERODE_MESSAGE_MIN) / 4;
  if (n > max)
    n = max;
  erode_event *e = &events[0];
  e->x = erode_decode_position(get24(9), extent);
  e->z = erode_decode_position(get24(12), extent);
  get_force_count(message + 15, e);
  float x = e->x, z = e->z;
  for (int32_t i = 1; i < n; i++) {
    const uint8_t *m = message + 17 + 4 * (i - 1);
    x = advance(x, m[0], sx, lx);
    z = advance(z, m[1], sz, lz);
    events[i].x = x;
    events[i].z = z;
    get_force_count(m + 2, &events[i]);
  }
  return n;
}
