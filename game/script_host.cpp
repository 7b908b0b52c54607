/*
 * Runs a track's JavaScript in a Duktape heap of its own and passes game events to it. Loading
 * builds the heap, registers the natives, evaluates the prelude and then the track's source; after
 * that, frames, tics and messages go through run_callback to script_call, which finds the handler
 * by its dotted path and calls it. An entry into the engine is preceded by script_grant_budget,
 * whose counters and deadline the engine's guard and out_of_time then check. The guard sits inside
 * the host record, so heap and record must be freed together, heap first.
 */
#include "game/script_host.h"

#include "core/console.h"
#include "core/loading.h"
#include "core/mem.h"
#include "core/ripemd160.h"
#include "core/startup.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/game_state.h"
#include "game/script_api.h"
#include "platform/velk.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// The load pair serves script_eval alone; calls, error texts and the creation and destruction of a
// heap take the call pair.
long script_budget_load = SCRIPT_BUDGET_LOAD, script_budget_call = SCRIPT_BUDGET_CALL;
int script_limit_load_ms = SCRIPT_LIMIT_LOAD_MS, script_limit_call_ms = SCRIPT_LIMIT_CALL_MS;

static script_host *current_host;
static int loading_flag;
static int32_t race_seed;

script_host *script_current() { return current_host; }
int script_loading() { return loading_flag; }
int32_t script_seed() { return race_seed; }

// ---------------------------------------------------------------- engine wrapper

// A fatal engine error leaves no way back into the heap: say so and leave
// the way every other fatal fault does.
static void script_fatal(void *udata, const char *msg) {
  (void)udata;
  char text[1024];
  string_format(text, sizeof text, "javascript fatal: %s", msg ? msg : "");
  velk_log("%s\n", text);
  fatal_exit(text);
}

static void set_error(script_host *host, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void set_error(script_host *host, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(host->error_text, sizeof host->error_text, format, args);
  va_end(args);
}

// 1 once the game is quitting (a signal or the close box).
static int quitting() {
  // A signal is copied into quit_requested, so signals and the close box end up in one flag that
  // stays set.
  if (startup_quit_signalled())
    quit_requested = 1;
  return quit_requested != 0;
}

// The engine asks this at every check of its budget. While the track's
// script loads, the loading screen keeps turning and a close box counts.
static int out_of_time(duk_game_guard *guard) {
  script_host *host = (script_host *)guard;  // the guard is the first member
  if (loading_flag && loading_busy_tick())
    quit_requested = 1;
  return quitting() || velk_time_ms() >= host->deadline_ms;
}

// Clears the timeout count along with the rest, so script_timed_out has to be asked before the
// next grant.
void script_grant_budget(script_host *host, long units, int limit_ms) {
  host->guard.interrupts_left = units;
  host->guard.timeouts = 0;
  host->guard.native_steps = 0;
  host->guard.work = 0;
  host->guard.expired = 0;
  host->deadline_ms = velk_time_ms() + limit_ms;
}

// The error text from the value on top of the stack (left there). Making
// the text may run the script's own toString: that is an entry of its own.
static void set_error_from_top(script_host *host) {
  // The grant below zeroes the count, which would make the failed run look as if it had kept its
  // time. The old count is added back at the end, together with any timeout of toString itself.
  long timeouts = host->guard.timeouts;
  script_grant_budget(host, script_budget_call, script_limit_call_ms);
  // Converts the value in place, and the text belongs to that stack slot, so it is copied into the
  // host before the caller pops it.
  const char *text = duk_safe_to_string(host->ctx, -1);
  set_error(host, "%.1023s", text ? text : "");
  host->guard.timeouts += timeouts;
}

int script_timed_out(const script_host *host) { return host->guard.timeouts > 0; }

// Steps gather in native_steps until they fill whole units, and the rest is carried to the next
// charge. From an empty count, 600000 steps make 2 units of 262144 and leave 75712, so a budget of
// 64 falls to 62.
int script_charge(duk_context *ctx, int64_t steps) {
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  duk_game_guard *guard = (duk_game_guard *)functions.udata;
  // The user data is the guard handed to duk_create_heap; a heap without one has no budget to
  // charge.
  if (!guard)
    return 1;
  // One budget unit is one interrupt period of the engine.
  const long period = 256L * 1024L;
  // Zero or negative steps add nothing, so a charge can't give budget back.
  guard->native_steps += steps > 0 ? (long)std::min<int64_t>(steps, (int64_t)1 << 40) : 0;
  long units = guard->native_steps / period;
  guard->native_steps %= period;
  guard->interrupts_left = guard->interrupts_left > units ? guard->interrupts_left - units : 0;
  return guard->interrupts_left > 0;
}

script_host *script_context_create() {
  // The record stays outside the game's tracked allocator: the engine's
  // heap is the system allocator's too, and they live and die together.
  script_host *host = (script_host *)calloc(1, sizeof(script_host));
  if (!host)
    return nullptr;
  // Set before the heap is made, because the engine's allocator already works with this guard
  // while duk_create_heap runs.
  host->guard.heap_limit = SCRIPT_HEAP_BYTES;
  host->ctx = duk_create_heap(duk_game_alloc, duk_game_realloc, duk_game_free, &host->guard, script_fatal);
  if (!host->ctx) {
    free(host);
    return nullptr;
  }
  host->guard.out_of_time = out_of_time;
  script_grant_budget(host, script_budget_call, script_limit_call_ms);
  return host;
}

void script_context_destroy(script_host *host) {
  if (!host)
    return;
  script_grant_budget(host, script_budget_call, script_limit_call_ms);
  duk_destroy_heap(host->ctx);
  // The record goes last: the allocator's guard lies in it and is still in use while the heap is
  // torn down.
  free(host);
}

int script_eval(script_host *host, const char *source) {
  script_grant_budget(host, script_budget_load, script_limit_load_ms);
  int ok = duk_peval_string(host->ctx, source ? source : "") == 0;
  if (ok)
    host->error_text[0] = 0;
  else
    set_error_from_top(host);
  // One value lies here in both cases: the result, or the error that has become its text.
  duk_pop(host->ctx);
  return ok;
}

const char *script_error_text(const script_host *host) { return host->error_text; }

// The walk along a dotted path runs protected: a getter on the way is
// script code and may throw.
struct path_walk {
  // Both pointers below point into this string, so it must outlive the walk; at most one of them
  // is set.
  const char *path;
  const char *missing;  // the rest of the path whose parent is no object
  const char *last;     // the last segment, when it is no function
};

// Keeps a single value on the stack, the object reached so far. For "qz.tic_handler_" it reads
// "qz" from the global object, then "tic_handler_" from that, and leaves the function as the
// result.
static duk_ret_t walk_path(duk_context *ctx, void *udata) {
  path_walk *walk = (path_walk *)udata;
  duk_push_global_object(ctx);
  const char *segment = walk->path;
  for (;;) {
    const char *dot = strchr(segment, '.');
    size_t length = dot ? (size_t)(dot - segment) : strlen(segment);
    // Checked before the property read, since reading from undefined would throw the engine's own
    // error instead of yielding the "can't find" text. A segment may have at most 1023 characters.
    if (length + 1 > SCRIPT_PATH_SEGMENT_BYTES || !duk_is_object(ctx, -1)) {
      walk->missing = segment;
      duk_pop(ctx);
      duk_push_undefined(ctx);
      return 1;
    }
    duk_get_prop_lstring(ctx, -1, segment, length);
    // Puts the parent on top so that the pop removes it and keeps the property.
    duk_swap_top(ctx, -2);
    duk_pop(ctx);
    if (!dot)
      break;
    segment = dot + 1;
  }
  if (!duk_is_function(ctx, -1))
    walk->last = segment;
  return 1;
}

int script_call(script_host *host, int *value, const char *path, ...) {
  duk_context *ctx = host->ctx;
  if (value)
    *value = 0;
  // One budget covers both the walk along the path and the call itself.
  script_grant_budget(host, script_budget_call, script_limit_call_ms);
  path_walk walk = {path ? path : "", nullptr, nullptr};
  if (duk_safe_call(ctx, walk_path, &walk, 0, 1) != DUK_EXEC_SUCCESS) {
    set_error_from_top(host);
    duk_pop(ctx);
    return 0;
  }
  if (walk.missing) {
    set_error(host, "can't find %.800s", walk.missing);
    duk_pop(ctx);
    return 0;
  }
  if (walk.last) {
    set_error(host, "%.800s is not a function", walk.last);
    duk_pop(ctx);
    return 0;
  }
  int nargs = 0;
  va_list args;
  va_start(args, path);
  // A null ends the list, so an argument that may be null has to be replaced by the caller, or it
  // cuts off those after it.
  for (const char *arg; (arg = va_arg(args, const char *)) != nullptr; nargs++)
    duk_push_string(ctx, arg);
  va_end(args);
  int ok = duk_pcall(ctx, nargs) == DUK_EXEC_SUCCESS;
  if (ok) {
    host->error_text[0] = 0;
    // Reads the number without converting, so no valueOf of the script runs here; a string such as
    // "5" gives 0.
    double result = duk_get_number_default(ctx, -1, 0);
    if (value)
      *value = std::isnan(result) ? 0 : script_number_to_index(result);
  } else {
    set_error_from_top(host);
  }
  duk_pop(ctx);
  return ok;
}

int script_register_object(script_host *host, const char *name, const char *const names[],
                           const duk_c_function functions[], const int nargs[]) {
  duk_context *ctx = host->ctx;
  if (name && name[0]) {
    duk_push_object(ctx);
    // duk_put_global_string consumes one reference; the copy stays as the target for the natives
    // and is left for the caller to pop.
    duk_dup_top(ctx);
    duk_put_global_string(ctx, name);
  } else {
    duk_push_global_object(ctx);
  }
  // Only names is tested for its end, so functions and nargs need an entry for each name.
  for (int i = 0; names[i]; i++) {
    duk_push_c_function(ctx, functions[i], nargs[i]);
    duk_put_prop_string(ctx, -2, names[i]);
  }
  return 1;
}

int32_t script_number_to_index(double v) {
  // The bounds lie just outside the int range because the cast truncates: -2147483648.5 still
  // gives -2147483648. NaN fails both comparisons, and the negation sends it to INT32_MIN.
  if (!(v > -2147483649.0 && v < 2147483648.0))
    return INT32_MIN;
  return (int32_t)v;
}

// ---------------------------------------------------------------- array accessors

static float number_to_float(double v) { return (float)v; }
static double number_to_double(double v) { return v; }

template <typename T, T (*convert)(double)>
static void get_numbers(duk_context *ctx, int arg, T *out, int n) {
  // Made absolute first, since the pushes below would shift what a negative index refers to.
  arg = duk_normalize_index(ctx, arg);
  int is_object = duk_is_object(ctx, arg);
  for (int i = 0; i < n; i++) {
    out[i] = convert(NAN);
    if (!is_object)
      continue;
    // The element may be a getter that throws; the error then leaves the native with out only
    // partly filled.
    duk_get_prop_index(ctx, arg, (duk_uarridx_t)i);
    out[i] = convert(duk_get_number(ctx, -1));
    duk_pop(ctx);
  }
}

template <typename T>
static void put_numbers(duk_context *ctx, int arg, const T *values, int n) {
  arg = duk_normalize_index(ctx, arg);
  for (int i = 0; i < n; i++) {
    duk_push_number(ctx, (double)values[i]);
    duk_put_prop_index(ctx, arg, (duk_uarridx_t)i);
  }
}

void script_array_get_floats(duk_context *ctx, int arg, float *out, int n) {
  get_numbers<float, number_to_float>(ctx, arg, out, n);
}
void script_array_get_doubles(duk_context *ctx, int arg, double *out, int n) {
  get_numbers<double, number_to_double>(ctx, arg, out, n);
}
void script_array_get_ints(duk_context *ctx, int arg, int32_t *out, int n) {
  get_numbers<int32_t, script_number_to_index>(ctx, arg, out, n);
}
void script_array_put_floats(duk_context *ctx, int arg, const float *values, int n) {
  put_numbers(ctx, arg, values, n);
}
void script_array_put_doubles(duk_context *ctx, int arg, const double *values, int n) {
  put_numbers(ctx, arg, values, n);
}
void script_array_put_ints(duk_context *ctx, int arg, const int32_t *values, int n) {
  put_numbers(ctx, arg, values, n);
}

// Callers find n more values on the stack afterwards, so their own indices counted from the top no
// longer fit.
void script_array_get_strings(duk_context *ctx, int arg, const char **out, int n) {
  arg = duk_normalize_index(ctx, arg);
  int is_object = duk_is_object(ctx, arg);
  for (int i = 0; i < n; i++) {
    if (is_object)
      duk_get_prop_index(ctx, arg, (duk_uarridx_t)i);
    else
      duk_push_undefined(ctx);
    out[i] = duk_get_string_default(ctx, -1, "");
  }
}

void script_array_put_strings(duk_context *ctx, int arg, const char *const *values, int n) {
  arg = duk_normalize_index(ctx, arg);
  for (int i = 0; i < n; i++) {
    // duk_push_string would turn a null pointer into a JavaScript null rather than a string.
    duk_push_string(ctx, values[i] ? values[i] : "");
    duk_put_prop_index(ctx, arg, (duk_uarridx_t)i);
  }
}

// ---------------------------------------------------------------- track script

int32_t script_seed_for(int32_t gate_drop_tic) {
  char text[64];
  int length = string_format(text, sizeof text, "Gone in %d tics!", (int)gate_drop_tic);
  ripemd160_context digest;
  ripemd160_init(&digest);
  ripemd160_update(&digest, text, (size_t)length);
  ripemd160_final(&digest);
  int32_t seed = 0;
  // Digest bytes 12, 34, 56 (hex) would give 12 ^ 56 = 44 in the low byte and 34 in the high byte,
  // so 3444. No bit above the 16th is touched, which keeps the seed in 0..65535.
  for (int k = 0; k < RIPEMD160_DIGEST_BYTES; k++)
    seed ^= (int32_t)digest.digest[k] << (k & 1 ? 8 : 0);
  return seed;
}

void script_report_error(const script_host *host) {
  if (!host || !host->error_text[0])
    return;
  char text[1024];
  // The cut at 900 characters leaves room for the prefix and the newline in the 1024 bytes.
  string_format(text, sizeof text, "javascript error: %.900s\n", host->error_text);
  console_print(text);
}

int script_load(const char *path) {
  // Comes before the file is read, so a failed load leaves no script running rather than the
  // previous one.
  script_unload();
  char *source = file_to_string(path);
  if (!source)
    return 0;
  script_host *host = script_context_create();
  if (!host) {
    mem_free(source);
    return 0;
  }
  loading_flag = 1;
  race_seed = script_seed_for(game_state.gate_drop_tic);
  script_register_object(host, "qz", script_api_names, script_api_functions, script_api_nargs);
  // Drops the qz object that the registration left on the stack; the global still holds it.
  duk_pop(host->ctx);
  script_pose_free_all();
  if (!script_eval(host, script_prelude) && !quitting())
    script_report_error(host);
  // Set only now, so script_current gives null to natives the prelude calls and this host to those
  // the track's script calls.
  current_host = host;
  // After an error the host stays current, so handlers that were set before the failing statement
  // are still called.
  if (!script_eval(host, source) && !quitting())
    script_report_error(host);
  mem_free(source);
  loading_flag = 0;
  return 1;
}

void script_unload() {
  script_pose_free_all();
  if (!current_host)
    return;
  script_host *host = current_host;
  // Cleared before the heap goes, so a native called from a finaliser doesn't find a host that is
  // being destroyed.
  current_host = nullptr;
  script_context_destroy(host);
}

// Runs one callback with one argument. Only a run past the budget is
// printed: it cost the game a visible stall, while an ordinary failure
// would repeat every tic. A stop by a quit request is no fault of the
// script's.
static void run_callback(const char *path, const char *arg) {
  script_host *host = current_host;
  if (!host || host->dropped || quitting())
    return;
  // An ordinary failure resets the count just as a success does. Frame, tic and message callbacks
  // share it: two overruns and then one call in time start it again at 0.
  if (script_call(host, nullptr, path, arg, (const char *)nullptr) || !script_timed_out(host)) {
    host->slow_calls = 0;
    return;
  }
  // A quit that arrived during the call also counts as a timeout in the guard, so it is sorted out
  // before anything is printed or counted.
  if (quitting())
    return;
  script_report_error(host);
  if (++host->slow_calls >= SCRIPT_SLOW_CALLS_MAX) {
    // Stays set for the life of this host; the next load starts with a fresh, zeroed record. The
    // heap itself remains until the unload.
    host->dropped = 1;
    console_print("Track script stopped: too slow\n");
  }
}

static void run_tic_callback(const char *path) {
  // With current_tic 130 and a delay of 100 the script sees "30"; during the delay it sees "0".
  int32_t tics = game_state.current_tic - game_state.playback_delay;
  char text[16];
  string_format(text, sizeof text, "%d", tics > 0 ? (int)tics : 0);
  run_callback(path, text);
}

void script_frame() { run_tic_callback("qz.frame_handler_"); }
void script_tic() { run_tic_callback("qz.tic_handler_"); }
// A null text would end the argument list in script_call, and the handler would run without its
// argument.
void script_message(const char *text) { run_callback("qz.script_message_handler_", text ? text : ""); }
