/* Torvale: a game runs untrusted track scripts inside its frame loop. */
#include "duk_game_hooks.h"
#undef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) duk_game_timeout_check(udata)
#undef DUK_USE_FATAL_HANDLER
#define DUK_USE_FATAL_HANDLER(udata, msg) duk_game_default_fatal(udata, msg)
