// RIPEMD-160 message digest (Dobbertin, Bosselaers, Preneel). Identifies
// the game-data archive, the stock part shapes and tracks. Self-contained
// (no allocation, no log), so the data builder in tools/ compiles it too.
#pragma once

#include <cstddef>
#include <cstdint>

enum { RIPEMD160_DIGEST_BYTES = 20, RIPEMD160_BLOCK_BYTES = 64 };

// One computation; owned by the caller, usually a local.
struct ripemd160_context {
  uint32_t chain[5];
  uint8_t digest[RIPEMD160_DIGEST_BYTES];  // valid after ripemd160_final
  uint32_t count_low, count_high;          // bytes processed, with carry
  uint8_t buffer[RIPEMD160_BLOCK_BYTES];
  uint32_t buffered;                       // bytes waiting in buffer, 0..63
};

// Standard initial chaining values, no bytes counted, empty buffer.
void ripemd160_init(ripemd160_context *ctx);
// Appends length bytes; any split of a message into updates gives the same
// digest. data may be null when length is 0.
void ripemd160_update(ripemd160_context *ctx, const void *data, size_t length);
// Pads, compresses the last block(s) and leaves the 20-byte digest in
// ctx->digest. The context must be initialised again before reuse.
void ripemd160_final(ripemd160_context *ctx);

// 1 when text spells the digest as 40 hex digits (two per byte, most
// significant first, either case); 0 for any other text, including a
// shorter one or one with other characters among the first 40.
int ripemd160_hex_equals(const char *text, const uint8_t digest[RIPEMD160_DIGEST_BYTES]);
// Writes the digest as 40 lower-case hex digits and a NUL into out.
void ripemd160_to_hex(const uint8_t digest[RIPEMD160_DIGEST_BYTES], char out[2 * RIPEMD160_DIGEST_BYTES + 1]);
