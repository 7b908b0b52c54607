// The track script host: one Duktape heap per loaded track script, the
// generic engine wrapper the natives are built on (evaluation, calls by
// dotted path, registering natives, array accessors), and the track
// operations the loader, the frame loop and the race tic call. Scripts are
// untrusted: each entry into the engine (the load, a callback, a getter
// on the way to it, the finalisers at the end) runs under an instruction
// budget and a limit of the monotonic clock that the engine's long
// built-ins check too, so a script that loops for ever ends with
// "RangeError: execution timeout" and the heap stays usable. A quit request
// (SIGINT, SIGTERM, the close box) stops a running script at once. Main
// thread only.
#pragma once

#include "duk_game_hooks.h"
#include "duktape.h"

#include <cstddef>
#include <cstdint>

enum {
  SCRIPT_ERROR_BYTES = 1024,  // error text: at most 1023 characters
  SCRIPT_PATH_SEGMENT_BYTES = 1024,
  // Budgets in units of about 256 Ki bytecode instructions (the engine's
  // interrupt period): a callback gets about 16 million instructions, the
  // prelude and the track's top-level code about 130 million.
  SCRIPT_BUDGET_CALL = 64,
  SCRIPT_BUDGET_LOAD = 512,
  // Wall-clock limits in ms: a callback may take a few tics' time, the
  // load a pause the loading screen covers.
  SCRIPT_LIMIT_CALL_MS = 50,
  SCRIPT_LIMIT_LOAD_MS = 2000,
  // Callbacks timed out in a row after which the script's callbacks are
  // dropped ("Track script stopped: too slow"): one slow tic is a stall,
  // a slow tic every tic is a race at a fraction of real time.
  SCRIPT_SLOW_CALLS_MAX = 3,
};
// The most one script's heap may hold (its objects, strings and code).
inline constexpr size_t SCRIPT_HEAP_BYTES = (size_t)64 << 20;
// The budgets script_eval and script_call hand out, SCRIPT_BUDGET_LOAD and
// SCRIPT_BUDGET_CALL unless a harness that runs many scripts lowers them.
extern long script_budget_load, script_budget_call;
// The wall-clock limits script_eval and script_call hand out,
// SCRIPT_LIMIT_LOAD_MS and SCRIPT_LIMIT_CALL_MS unless a harness lowers them.
extern int script_limit_load_ms, script_limit_call_ms;

struct script_host {
  duk_game_guard guard;  // the heap's user data: the budget the engine checks
  duk_context *ctx;      // owned; freed with duk_destroy_heap
  char error_text[SCRIPT_ERROR_BYTES];  // last failure, empty after a success
  int64_t deadline_ms;   // platform clock at which the current entry ends
  int slow_calls;        // callbacks timed out in a row
  int dropped;           // 1 once the callbacks are no longer called
};

// ---------------------------------------------------------------- engine wrapper

// A new host with its own heap (at most SCRIPT_HEAP_BYTES; the game's
// fatal handler: "javascript fatal: %s" and the orderly exit, status 1)
// and an empty error text; null when either allocation fails (nothing
// left allocated).
script_host *script_context_create();
// Destroys the heap (finalisers run under a budget), then frees the record.
void script_context_destroy(script_host *host);
// Runs source (eval, safe, no source or file name kept). 1 with the error
// text emptied, or 0 with it holding the engine's text of the error. The
// value the evaluation leaves is popped either way.
int script_eval(script_host *host, const char *source);
// Calls the function named by a dotted path ("qz.tic_handler_") with the
// string arguments that follow, ending with a null pointer. 1 when it ran
// and returned: *value (may be null) gets its result as a number truncated
// to an int (0 when not a number). 0 on any failure: "can't find %.800s"
// (the rest of the path from the segment whose parent is not an object),
// "%.800s is not a function" (the last segment), or the text of the error
// it threw, left in the error text; *value is then 0. The call's status and
// the function's value never share one number. The value stack is left as
// it was found.
int script_call(script_host *host, int *value, const char *path, ...);
const char *script_error_text(const script_host *host);
// Publishes natives: on a new object stored as the global name (a non-empty
// name) or on the global object (empty name); names[] ends with null. The
// target object stays on the value stack. Returns 1.
int script_register_object(script_host *host, const char *name, const char *const names[],
                           const duk_c_function functions[], const int nargs[]);
// Hands out a new budget before an entry into the engine: units of the
// instruction budget and ms of the platform clock from now.
void script_grant_budget(script_host *host, long units, int limit_ms);
// 1 when the last entry into the engine ran out of its budget or its time,
// or was stopped by a quit request.
int script_timed_out(const script_host *host);
// Charges work a native does for the script (steps of about one bytecode
// instruction each, such as objects looked at) to the budget of the heap
// the call runs in, so that natives which walk many objects cannot keep
// a script going past it. 1 while budget is left; 0 once it is spent, when
// the native should answer its failure without the work (the engine stops
// the script at its next check).
int script_charge(duk_context *ctx, int64_t steps);

// Array accessors for natives. The readers take elements 0..n-1 of the
// value at stack index arg (a missing or non-number element reads NaN; an
// argument that is no object reads all NaN). The writers store n values at
// 0..n-1 (the array grows as needed; an argument that is no object raises
// the engine's own error in the calling script). Ints are truncated
// numbers; out of the int range they read INT32_MIN.
void script_array_get_floats(duk_context *ctx, int arg, float *out, int n);
void script_array_put_floats(duk_context *ctx, int arg, const float *values, int n);
void script_array_get_doubles(duk_context *ctx, int arg, double *out, int n);
void script_array_put_doubles(duk_context *ctx, int arg, const double *values, int n);
void script_array_get_ints(duk_context *ctx, int arg, int32_t *out, int n);
void script_array_put_ints(duk_context *ctx, int arg, const int32_t *values, int n);
// Strings: each element is kept on the value stack (n values pushed) so the
// pointers stay valid until the native returns; a non-string reads "".
void script_array_get_strings(duk_context *ctx, int arg, const char **out, int n);
void script_array_put_strings(duk_context *ctx, int arg, const char *const *values, int n);

// A script number as an index: truncated toward zero; NaN or a value
// outside the int range gives INT32_MIN (which no range accepts).
int32_t script_number_to_index(double v);

// ---------------------------------------------------------------- track script

// Loads and starts the track script from the file (an "@" name): its own
// heap, the per-race seed from the gate-drop tic, the qz natives, the
// prelude and then the script; errors of the prelude or the script are
// printed as "javascript error: %.900s" and loading goes on. 1 when the file
// was read, 0 when it cannot be read or no heap can be made.
int script_load(const char *path);
// Frees every pose sequence and the current host; nothing without a script.
void script_unload();
// The callbacks: "qz.frame_handler_" once per drawn scene, "qz.tic_handler_"
// first in every race tic, both with the script tic count (current_tic -
// playback_delay, at least 0) as decimal text; "qz.script_message_handler_"
// with a received script message. Nothing without a script, once the
// callbacks are dropped or while the game quits. A failure stays in the
// error text only, except a run past the budget, which is printed; after
// SCRIPT_SLOW_CALLS_MAX of those in a row the callbacks are dropped with
// "Track script stopped: too slow" and the race goes on without them.
void script_frame();
void script_tic();
void script_message(const char *text);
// Prints "javascript error: %.900s" when the host's error text is not empty.
void script_report_error(const script_host *host);

// The current host (null while no script runs), the loading flag (1 while
// script_load runs the prelude and the script: only then may a script add
// billboards and statues) and the per-race seed 0..65535.
script_host *script_current();
int script_loading();
int32_t script_seed();
// The seed of a race whose gates drop at the tic: the RIPEMD-160 digest of
// "Gone in %d tics!" folded to 16 bits (even bytes XORed into the low byte,
// odd bytes into the high byte).
int32_t script_seed_for(int32_t gate_drop_tic);
