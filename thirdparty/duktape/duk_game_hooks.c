/* The game's hooks called by its Duktape build (see duk_game_hooks.h). */
#include "duk_game_hooks.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

/* 1 once the guard's clock has run out (asked again only until it has). */
static int expired(duk_game_guard *guard) {
  /* A null out_of_time means there is no clock, so only interrupts_left can then end a run. */
  if (!guard->expired && guard->out_of_time && guard->out_of_time(guard))
    guard->expired = 1;
  return guard->expired;
}

int duk_game_timeout_check(void *udata) {
  duk_game_guard *guard = (duk_game_guard *)udata;
  if (!guard)
    return 0;
  /* An interrupt starts a new period of built-in work. */
  guard->work = 0;
  /* With 2 interrupts left, two checks pass (2 to 1, 1 to 0) and the third reports a timeout. The
     count stays at 0, so later checks report one too until the host refills it. */
  if (guard->interrupts_left > 0 && !expired(guard)) {
    guard->interrupts_left--;
    return 0;
  }
  guard->timeouts++;
  return 1;
}

int duk_game_work(void *udata, unsigned long units) {
  duk_game_guard *guard = (duk_game_guard *)udata;
  if (!guard)
    return 0;
  /* One charge counts for at most one period, so a huge unit count can't overflow the signed
     counter: work is below 65536 here, and the sum stays below 131072. */
  guard->work += (long)(units < (unsigned long)DUK_GAME_WORK_PERIOD ? units : (unsigned long)DUK_GAME_WORK_PERIOD);
  if (guard->work < DUK_GAME_WORK_PERIOD)
    return 0;
  guard->work = 0;
  if (!expired(guard))
    return 0;
  guard->timeouts++;
  return 1;
}

/* The size header in front of every block, padded so the block keeps the
 * alignment malloc gives. */
#define BLOCK_HEADER (sizeof(max_align_t) > sizeof(size_t) ? sizeof(max_align_t) : sizeof(size_t))

/* 1 when the guard's heap may grow from old_size to size bytes. */
static int heap_allows(const duk_game_guard *guard, size_t old_size, size_t size) {
  /* Refuses sizes for which adding the header would wrap around to a tiny allocation. */
  if (size > (size_t)-1 - BLOCK_HEADER)
    return 0;
  if (!guard->heap_limit || size <= old_size)
    return 1;
  /* Compares the growth with the room left, taken as 0 once the limit is reached so that the
     unsigned subtraction can't wrap. With a limit of 1000 and 900 held, growth by 100 passes and
     by 101 fails. */
  return size - old_size <= guard->heap_limit - (guard->heap_bytes < guard->heap_limit ? guard->heap_bytes
                                                                                       : guard->heap_limit);
}

void *duk_game_alloc(void *udata, size_t size) {
  duk_game_guard *guard = (duk_game_guard *)udata;
  if (size == 0 || !heap_allows(guard, 0, size))
    return NULL;
  unsigned char *block = (unsigned char *)malloc(BLOCK_HEADER + size);
  if (!block)
    return NULL;
  *(size_t *)block = size;
  /* Only the requested bytes count towards the limit, not the header. */
  guard->heap_bytes += size;
  return block + BLOCK_HEADER;
}

void duk_game_free(void *udata, void *ptr) {
  duk_game_guard *guard = (duk_game_guard *)udata;
  if (!ptr)
    return;
  unsigned char *block = (unsigned char *)ptr - BLOCK_HEADER;
  guard->heap_bytes -= *(size_t *)block;
  free(block);
}

void *duk_game_realloc(void *udata, void *ptr, size_t size) {
  duk_game_guard *guard = (duk_game_guard *)udata;
  if (!ptr)
    return duk_game_alloc(udata, size);
  if (size == 0) {
    duk_game_free(udata, ptr);
    return NULL;
  }
  unsigned char *block = (unsigned char *)ptr - BLOCK_HEADER;
  size_t old_size = *(size_t *)block;
  if (!heap_allows(guard, old_size, size))
    return NULL;
  /* If realloc fails, the old block, its stored size and heap_bytes all stay valid. */
  unsigned char *grown = (unsigned char *)realloc(block, BLOCK_HEADER + size);
  if (!grown)
    return NULL;
  *(size_t *)grown = size;
  guard->heap_bytes = guard->heap_bytes - old_size + size;
  return grown + BLOCK_HEADER;
}

void duk_game_default_fatal(void *udata, const char *msg) {
  (void)udata;
  fprintf(stderr, "javascript fatal: %s\n", msg ? msg : "");
  fflush(stderr);
  /* Duktape requires that a fatal handler does not return. */
  exit(1);
}
