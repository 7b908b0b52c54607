/* Torvale: a game runs untrusted track scripts inside its frame loop. */
#include "duk_game_hooks.h"
#undef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) duk_game_timeout_check(udata)
#undef DUK_USE_FATAL_HANDLER
#define DUK_USE_FATAL_HANDLER(udata, msg) duk_game_default_fatal(udata, msg)
/* Charges units of a built-in's work (see duk_game_patch.cmake) and, once
 * the game says the time is up, throws the executor's own "execution
 * timeout". The interrupt counter is zeroed so that the executor meets
 * its timeout check at its very next instruction, in a catch block too,
 * and the error bubbles out as one from bytecode does. Never while an
 * error is being made: that would throw inside the throw. */
#define DUK_GAME_WORK(thr, units) \
	do { \
		if (DUK_UNLIKELY(duk_game_work((thr)->heap->heap_udata, (unsigned long) (units))) && \
		    !(thr)->heap->creating_error) { \
			(thr)->interrupt_init = 0; \
			(thr)->interrupt_counter = 0; \
			DUK_ERROR_RANGE((thr), "execution timeout"); \
		} \
	} while (0)
