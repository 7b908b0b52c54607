/* The game's hooks into its Duktape build: the execution budget that the
 * interrupt counter checks, and the fatal handler for heaps made without
 * one. Plain C: duktape.c includes it through duk_config.h. */
#ifndef DUK_GAME_HOOKS_H
#define DUK_GAME_HOOKS_H

#include <stddef.h>

#if defined(__cplusplus)
extern "C" {
#endif

/* The heap's user data must point at one of these (or be null: no budget).
 * The executor's interrupt runs about every 256 Ki bytecode instructions
 * and uses up one unit; once none is left every further check reports a
 * timeout, so the RangeError bubbles out through every catch until the
 * host hands out a new budget before its next call. */
typedef struct duk_game_guard {
  long interrupts_left;
  long timeouts;  /* checks that reported a timeout, for the host's tests */
  /* The heap's memory when it is made with the allocator below: bytes
   * held, and the most it may hold (0: no limit). */
  size_t heap_bytes;
  size_t heap_limit;
  /* Work the host's natives did for the script, in instruction
   * equivalents not yet taken from interrupts_left. */
  long native_steps;
} duk_game_guard;

/* Interrupts per budget unit are Duktape's; a budget of n allows about
 * n * 256 Ki instructions. */
int duk_game_timeout_check(void *udata);
/* The heap's allocator, udata a guard (never null): the system allocator
 * with each block's size kept in front of it, so that a script cannot
 * take more than heap_limit bytes; a request past it fails, which the
 * engine answers by collecting garbage and then with its own error
 * ("Error: alloc failed") in the script. */
void *duk_game_alloc(void *udata, size_t size);
void *duk_game_realloc(void *udata, void *ptr, size_t size);
void duk_game_free(void *udata, void *ptr);
/* For a heap made without a fatal handler: "javascript fatal: %s" on
 * standard error, then exit status 1. */
void duk_game_default_fatal(void *udata, const char *msg);

#if defined(__cplusplus)
}
#endif

#endif
