// Small services every subsystem uses: growable arrays, formatted text,
// interned strings, string tests, command-line option matching, a sleep in
// seconds and a vector normalisation. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- arrays

// Elements lie contiguously in insertion order; users index data directly
// and remove by moving the later elements down. The capacity starts at 16
// elements and doubles.
struct growable_array {
  void *data;  // owned, from mem_alloc
  int32_t capacity;
  int32_t count;
  int32_t elem_size;  // bytes
};

// Makes the array ready: element size set, 16 elements of room, count 0.
// 1, or 0 (array left empty with null data) when memory runs out or the
// element size is not positive.
int arr_init(growable_array *array, int32_t elem_size);
// Appends a copy of the element (zero bytes for null); 1, or 0 when the
// array had to grow and could not (the array is then unchanged). An array
// with no room at all (after arr_detach) starts again at 16 elements.
int arr_append(growable_array *array, const void *element);
// Inserts a copy of the element (zero bytes for null) at index, moving the
// elements from index on up by one; index equal to count appends. 1, or 0
// when index is outside 0..count or the array could not grow (the array is
// then unchanged).
int arr_insert(growable_array *array, const void *element, int32_t index);
// Pointer to element i (no range check: callers index within count).
void *arr_at(growable_array *array, int32_t i);
// The data trimmed to count elements (untrimmed when trimming fails); the
// array is left with null data, capacity 0 and count 0; the caller owns
// the block.
void *arr_detach(growable_array *array);
// Frees the data and leaves the array empty with capacity 0.
void arr_free(growable_array *array);

// ---------------------------------------------------------------- text

// printf into buffer of size bytes, always NUL-terminated (cut when it does
// not fit); the number of characters written, the NUL not counted.
int string_format(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
// scanf from a string; the number of assigned conversions or EOF.
int string_scan(const char *text, const char *format, ...) __attribute__((format(scanf, 2, 3)));
// printf to an open runtime file (messages on standard error).
int file_printf(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// 1 when text ends with suffix byte for byte; an empty suffix matches.
// Copies text into buffer of size bytes up to its first control character
// (below 0x20, or 0x7f), cut to fit and NUL-terminated: a name or number a
// player could type, whatever line it came from.
void string_copy_printable(char *buffer, size_t size, const char *text);

int string_ends_with(const char *text, const char *suffix);
// 1 when line, after leading white space, begins with word followed by
// white space or the end of the line.
int string_match_word(const char *line, const char *word);
// The one stored copy of text (pointer identity = byte equality). Copies are
// never freed. Ends the program when memory runs out.
const char *string_intern(const char *text);
// How many copies string_intern holds.
int32_t string_intern_count();
// Frees every copy and empties the table, for tests and fuzzing only: no
// pointer string_intern returned may be used afterwards.
void string_intern_reset_for_tests();
// How much of a line from a file a message quotes, and the buffer that
// holds the quote at its longest (every byte escaped, and the NUL).
enum { STRING_QUOTE_CHARS = 80, STRING_QUOTE_BYTES = 4 * STRING_QUOTE_CHARS + 1 };
// Text from a file made fit to quote in a message (the console, the log,
// standard output): its first limit bytes (at most STRING_QUOTE_CHARS),
// each byte outside printable ASCII (below 0x20, 0x7f and up) written as
// \xNN. Returns out.
const char *string_quote(const char *text, char (&out)[STRING_QUOTE_BYTES], int limit = STRING_QUOTE_CHARS);

// ---------------------------------------------------------------- options

// Position in the argument vector after the program name.
struct arg_cursor {
  int32_t remaining;
  char **next;
  int32_t ended;  // set once "--" has been met
};

// Takes "--name value" or "--name=value" (the value null when "--name" is
// the last argument); 1 when consumed. "--" ends option matching: it is
// consumed and every later call returns 0. A null value place behaves as
// args_take_flag.
int args_take_option(arg_cursor *cursor, const char *name, const char **value);
// Takes the next argument when it equals name exactly; 1 when consumed.
int args_take_flag(arg_cursor *cursor, const char *name);

// ---------------------------------------------------------------- misc

// Sleeps through velk_sleep: whole seconds and the truncated microseconds.
void sleep_seconds(double seconds);
// Scales (v[0], v[1], v[2]) to unit length in place; the length must not
// be zero.
void vec3_normalize(float *v);
