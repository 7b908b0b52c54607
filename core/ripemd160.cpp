/*
 * Computes a RIPEMD-160 digest incrementally and converts digests to and from hex text. A context
 * goes through init, then updates, then final: update gathers input into 64-byte blocks, the
 * compression function folds each full block into the five chaining words, and final feeds its
 * padding through update before writing those words out as bytes. The four step tables drive the
 * two lines of the compression and are only read, so all running state stays in the caller's
 * context. The hex functions work on a finished digest alone.
 */
#include "core/ripemd160.h"

#include <cstring>

// Message word taken at each of the 80 steps, left and right lines.
static const uint8_t word_left[80] = {
     0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
     7,  4, 13,  1, 10,  6, 15,  3, 12,  0,  9,  5,  2, 14, 11,  8,
     3, 10, 14,  4,  9, 15,  8,  1,  2,  7,  0,  6, 13, 11,  5, 12,
     1,  9, 11, 10,  0,  8, 12,  4, 13,  3,  7, 15, 14,  5,  6,  2,
     4,  0,  5,  9,  7, 12,  2, 10, 14,  1,  3,  8, 11,  6, 15, 13};
// Each row of 16 is one round and holds every index 0 to 15 once, so a round uses each message
// word exactly once per line.
static const uint8_t word_right[80] = {
     5, 14,  7,  0,  9,  2, 11,  4, 13,  6, 15,  8,  1, 10,  3, 12,
     6, 11,  3,  7,  0, 13,  5, 10, 14, 15,  8, 12,  4,  9,  1,  2,
    15,  5,  1,  3,  7, 14,  6,  9, 11,  8, 12,  2, 10,  0,  4, 13,
     8,  6,  4,  1,  3, 11, 15,  0,  5, 12,  2, 13,  9,  7, 10, 14,
    12, 15, 10,  4,  1,  5,  8,  7,  6,  2, 13, 14,  0,  3,  9, 11};
// Left rotation at each step.
static const uint8_t shift_left[80] = {
    11, 14, 15, 12,  5,  8,  7,  9, 11, 13, 14, 15,  6,  7,  9,  8,
     7,  6,  8, 13, 11,  9,  7, 15,  7, 12, 15,  9, 11,  7, 13, 12,
    11, 13,  6,  7, 14,  9, 13, 15, 14,  8, 13,  6,  5, 12,  7,  5,
    11, 12, 14, 15, 14, 15,  9,  8,  9, 14,  5,  6,  8,  6,  5, 12,
     9, 15,  5, 11,  6,  8, 13, 12,  5, 12, 13, 14, 11,  8,  5,  6};
static const uint8_t shift_right[80] = {
     8,  9,  9, 11, 13, 15, 15,  5,  7,  7,  8, 11, 14, 14, 12,  6,
     9, 13, 15,  7, 12,  8,  9, 11,  7,  7, 12,  7,  6, 15, 13, 11,
     9,  7, 15, 11,  8,  6,  6, 14, 12, 13,  5, 14, 13, 13,  7,  5,
    15,  5,  8, 11, 14, 14,  6, 14,  6,  9, 12,  9, 12,  5, 15,  8,
     8,  5, 12,  9, 12,  5, 14,  6,  8, 13,  6,  5, 15, 13, 11, 11};
// Additive constant of each round of 16 steps.
static const uint32_t constant_left[5] = {0x00000000u, 0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xa953fd4eu};
static const uint32_t constant_right[5] = {0x50a28be6u, 0x5c4dd124u, 0x6d703ef3u, 0x7a6d76e9u, 0x00000000u};

// n must stay within 1 to 31, since a shift by 32 is undefined; the tables hold 5 to 15 and the
// other callers pass 10.
static inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The boolean function of a round; the right line runs them in reverse.
static inline uint32_t round_function(int round, uint32_t x, uint32_t y, uint32_t z) {
  switch (round) {
  case 0: return x ^ y ^ z;
  case 1: return (x & y) | (~x & z);
  case 2: return (x | ~y) ^ z;
  case 3: return (x & z) | (y & ~z);
  default: return x ^ (y | ~z);
  }
}

static void ripemd160_compress(uint32_t chain[5], const uint8_t block[RIPEMD160_BLOCK_BYTES]) {
  uint32_t x[16];
  // Words are assembled low byte first by shifts, so host byte order and alignment do not matter:
  // bytes 01 02 03 04 give 0x04030201.
  for (int i = 0; i < 16; i++)
    x[i] = (uint32_t)block[4 * i] | (uint32_t)block[4 * i + 1] << 8 | (uint32_t)block[4 * i + 2] << 16 |
           (uint32_t)block[4 * i + 3] << 24;
  uint32_t al = chain[0], bl = chain[1], cl = chain[2], dl = chain[3], el = chain[4];
  uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
  for (int j = 0; j < 80; j++) {
    int round = j / 16;
    // At j = 16, for example, round is 1, so this step adds word 7 and 0x5a827999 and rotates by
    // 7.
    uint32_t t = rol(al + round_function(round, bl, cl, dl) + x[word_left[j]] + constant_left[round],
                     shift_left[j]) + el;
    al = el;
    el = dl;
    dl = rol(cl, 10);
    cl = bl;
    bl = t;
    t = rol(ar + round_function(4 - round, br, cr, dr) + x[word_right[j]] + constant_right[round],
            shift_right[j]) + er;
    ar = er;
    er = dr;
    dr = rol(cr, 10);
    cr = br;
    br = t;
  }
  // The new chain[0] waits in t because the old one is still needed for chain[4].
  uint32_t t = chain[1] + cl + dr;
  chain[1] = chain[2] + dl + er;
  chain[2] = chain[3] + el + ar;
  chain[3] = chain[4] + al + br;
  chain[4] = chain[0] + bl + cr;
  chain[0] = t;
}

void ripemd160_init(ripemd160_context *ctx) {
  ctx->chain[0] = 0x67452301u;
  ctx->chain[1] = 0xefcdab89u;
  ctx->chain[2] = 0x98badcfeu;
  ctx->chain[3] = 0x10325476u;
  ctx->chain[4] = 0xc3d2e1f0u;
  memset(ctx->digest, 0, sizeof ctx->digest);
  ctx->count_low = ctx->count_high = 0;
  ctx->buffered = 0;
}

void ripemd160_update(ripemd160_context *ctx, const void *data, size_t length) {
  const uint8_t *p = (const uint8_t *)data;
  uint64_t count = ((uint64_t)ctx->count_high << 32 | ctx->count_low) + (uint64_t)length;
  ctx->count_low = (uint32_t)count;
  ctx->count_high = (uint32_t)(count >> 32);
  while (length > 0) {
    size_t take = RIPEMD160_BLOCK_BYTES - ctx->buffered;
    if (take > length)
      take = length;
    // With 60 bytes buffered and 70 arriving, 4 complete the buffer, 64 are compressed straight
    // from the input and 2 stay buffered.
    if (ctx->buffered == 0 && take == RIPEMD160_BLOCK_BYTES) {
      ripemd160_compress(ctx->chain, p);  // whole blocks skip the copy
    } else {
      memcpy(ctx->buffer + ctx->buffered, p, take);
      ctx->buffered += (uint32_t)take;
      if (ctx->buffered == RIPEMD160_BLOCK_BYTES) {
        ripemd160_compress(ctx->chain, ctx->buffer);
        ctx->buffered = 0;
      }
    }
    p += take;
    length -= take;
  }
}

void ripemd160_final(ripemd160_context *ctx) {
  // The length in bits, taken before the padding adds to the count.
  uint64_t bits = ((uint64_t)ctx->count_high << 32 | ctx->count_low) << 3;
  // The longest case is 56 bytes buffered: 64 bytes of padding plus 8 of length, which fills all
  // 72.
  uint8_t pad[RIPEMD160_BLOCK_BYTES + 8] = {0x80};
  // 0x80, zeros, then 8 length bytes ending exactly on a block boundary;
  // fewer than 9 bytes left in this block means one more block.
  size_t pad_len = (ctx->buffered < 56 ? 56 : 120) - ctx->buffered;
  for (int i = 0; i < 8; i++)
    pad[pad_len + i] = (uint8_t)(bits >> (8 * i));
  // A 3-byte message gets 53 bytes of padding and 8 of length, 64 in all, so the buffer ends empty
  // and the chain is complete.
  ripemd160_update(ctx, pad, pad_len + 8);
  for (int i = 0; i < 5; i++)
    for (int b = 0; b < 4; b++)
      ctx->digest[4 * i + b] = (uint8_t)(ctx->chain[i] >> (8 * b));
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

int ripemd160_hex_equals(const char *text, const uint8_t digest[RIPEMD160_DIGEST_BYTES]) {
  if (!text)
    return 0;
  // Digit by digit rather than with "%2x": that pattern would also take a
  // sign or a blank, and read past the end of a short text.
  for (int i = 0; i < RIPEMD160_DIGEST_BYTES; i++) {
    int hi = hex_value(text[2 * i]);
    // Leaving here on a terminating NUL keeps the second digit from being read beyond it.
    if (hi < 0)
      return 0;
    int lo = hex_value(text[2 * i + 1]);
    if (lo < 0 || (hi << 4 | lo) != digest[i])
      return 0;
  }
  return 1;
}

void ripemd160_to_hex(const uint8_t digest[RIPEMD160_DIGEST_BYTES], char out[2 * RIPEMD160_DIGEST_BYTES + 1]) {
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < RIPEMD160_DIGEST_BYTES; i++) {
    // High half first, so 0xa7 becomes "a7", the order ripemd160_hex_equals reads.
    out[2 * i] = digits[digest[i] >> 4];
    out[2 * i + 1] = digits[digest[i] & 15];
  }
  out[2 * RIPEMD160_DIGEST_BYTES] = 0;
}
