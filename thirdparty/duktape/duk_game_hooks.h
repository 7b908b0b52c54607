/* The game's hooks into its Duktape build: the execution budget that the
 * interrupt counter and the built-ins' work counter check, and the fatal
 * handler for heaps made without one. Plain C: duktape.c includes it
 * through duk_config.h. */
#ifndef DUK_GAME_HOOKS_H
#define DUK_GAME_HOOKS_H

#include <stddef.h>

#if defined(__cplusplus)
extern "C" {
#endif

/* Units of built-in work between two questions to out_of_time: about
 * 64 Ki regular-expression steps or 8 Ki property reads, well under a
 * millisecond. */
#define DUK_GAME_WORK_PERIOD 65536L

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
  /* The wall-clock side, the host's: asked at every interrupt and after
   * every DUK_GAME_WORK_PERIOD units of built-in work; 1 ends the entry
   * (its time is up, or the game is quitting). Null: no such limit. */
  int (*out_of_time)(struct duk_game_guard *guard);
  long work;    /* built-in work since out_of_time was last asked */
  int expired;  /* 1 once out_of_time said so; the host clears it */
} duk_game_guard;

/* Interrupts per budget unit are Duktape's; a budget of n allows about
 * n * 256 Ki instructions. */
int duk_game_timeout_check(void *udata);
/* Charges units of a built-in's work; 1 when the built-in must stop with
 * the timeout error (the guard has expired), 0 to go on. */
int duk_game_work(void *udata, unsigned long units);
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
