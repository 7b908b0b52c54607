// The compact erosion message: one wheel's batch of 1 to 64 samples in
// 17 + 4 (count - 1) bytes (little-endian). Byte 0 is the type (1); bytes
// 1-8 the batch's step box (smallest x, z step, largest x, z step, 16-bit
// codes); bytes 9-14 the first sample's x and z (24-bit codes of 0..extent);
// bytes 15-16 its force codes (bits 2-7) and count (bits 0-1 of each byte);
// then per further sample its x and z step codes (8 bits each inside the
// step box) and the two force/count bytes. The receiver's decoding is the
// rule; the sender codes every step against the positions the receiver
// will decode, so no error builds up along a batch.
#pragma once

#include <cstdint>

enum {
  ERODE_BATCH_MAX = 64,
  ERODE_MESSAGE_TYPE = 1,
  ERODE_MESSAGE_MIN = 17,
  ERODE_MESSAGE_MAX = 17 + 4 * (ERODE_BATCH_MAX - 1),  // 269
};

// One sample: where a wheel worked, the working force's direction scaled
// to a length in 0.125..1, and how many tics of sub-samples it averages.
struct erode_sample {
  float x, z;
  float force_x, force_z;
  int32_t count;
};

// The decoded form of a sample (20 bytes), as queued.
typedef erode_sample erode_event;

// Codes the batch into message (ERODE_MESSAGE_MAX bytes of room): the
// step box (smallest x, smallest z, largest x, largest z) and the samples
// in order. Answers the length, or 0 for a count outside 1..64 or a
// terrain extent that is not positive.
int erode_message_encode(const erode_sample *samples, int32_t count, const float step_box[4], float extent,
                         uint8_t *message);
// Decodes up to max events from an untrusted message of length bytes: 0
// for one shorter than 17 bytes or of another type, else 1 + (length -
// 17) / 4 events (bytes past the last whole sample are ignored), at most
// max.
int erode_message_decode(const uint8_t *message, int32_t length, float extent, erode_event *events, int32_t max);

// ---------------------------------------------------------------- codes

// Step-box codes: the smallest value is widened down by 1/16 and the
// largest up by 1/16 before coding, so the decoded box holds the true one
// for values within +-1024.
uint16_t erode_code_box_min(float v);
uint16_t erode_code_box_max(float v);
float erode_decode_box(uint16_t code);
// Position codes over 0..extent (24 bits; outside values clamp).
uint32_t erode_code_position(float p, float extent);
float erode_decode_position(uint32_t code, float extent);
// A step inside the decoded box (smallest s, largest l): 8-bit code and its
// decoded value s + code / 255 (l - s); code 0 when the box is empty.
uint8_t erode_code_step(float step, float smallest, float largest);
float erode_decode_step(uint8_t code, float smallest, float largest);
// Force component codes (6 bits): decoded min(max(q / 64, 0), 1) 2 - 1.
uint8_t erode_code_force(float f);
float erode_decode_force(uint8_t q);
