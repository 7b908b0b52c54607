/*
 * Runs the stock shape files through one RIPEMD-160 hash in their listed order and compares the
 * hex digest with the one built in, leaving the verdict in stock_shapes_ok.
 */
#include "game/stock_shapes.h"

#include "core/ripemd160.h"
#include "state/game_state.h"
#include "game/track_load.h"
#include "game_data_digest.h"

#include <cstring>

// The digests a stock bike may have: the one of the shapes this build's
// data builder made.
static const char *const accepted_digests[] = {STOCK_SHAPES_DIGEST};

void stock_shapes_digest(char hex[41]) {
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  char name[64];
  for (const char *file : stock_shape_files) {
    name[0] = '@';
    // At most 62 characters fit between the "@" and the last byte, which is zeroed because strncpy
    // leaves a cut name unterminated.
    strncpy(name + 1, file, sizeof name - 2);
    name[sizeof name - 1] = 0;
    track_hash_file(&ctx, name);
  }
  ripemd160_final(&ctx);
  ripemd160_to_hex(ctx.digest, hex);
}

int stock_shapes_accepted(const char *hex) {
  if (!hex)
    return 0;
  for (const char *d : accepted_digests)
    if (strlen(hex) == 40 && strcmp(d, hex) == 0)
      return 1;
  return 0;
}

void stock_shapes_check() {
  char hex[41];
  stock_shapes_digest(hex);
  stock_shapes_ok = stock_shapes_accepted(hex);
}
