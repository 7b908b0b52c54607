// Growable arrays, formatted text, interned strings and option matching.
#include "core/text.h"

#include "core/mem.h"
#include "platform/velk.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>

static const int32_t ARRAY_FIRST_CAPACITY = 16;

// Zero elem_size marks the table as not yet set up. Each element is a char pointer to a copy the
// table owns.
static growable_array interned;

// ---------------------------------------------------------------- arrays

// Resizes the data to capacity elements; 0 (array unchanged) when the byte
// count overflows or memory runs out.
static int arr_resize(growable_array *array, int32_t capacity) {
  size_t bytes;
  // The sign tests come first because a negative count cast to size_t would become a huge value.
  if (capacity <= 0 || array->elem_size <= 0 || !mem_size_mul((size_t)capacity, (size_t)array->elem_size, &bytes))
    return 0;
  // The result goes into a local so that on failure the array still owns its old block.
  void *data = mem_realloc(array->data, bytes);
  if (!data)
    return 0;
  array->data = data;
  array->capacity = capacity;
  return 1;
}

int arr_init(growable_array *array, int32_t elem_size) {
  array->data = nullptr;
  array->capacity = 0;
  array->count = 0;
  array->elem_size = elem_size;
  // On failure elem_size stays set, so a later arr_append can try the allocation again.
  return arr_resize(array, ARRAY_FIRST_CAPACITY);
}

// The element must not point into this array's own data, since growing can move the block before
// the copy is made.
int arr_append(growable_array *array, const void *element) {
  if (array->count >= array->capacity) {
    // The doubled count must stay a valid 32-bit element count.
    if (array->count > INT32_MAX / 2)
      return 0;
    int32_t capacity = array->count ? array->count * 2 : ARRAY_FIRST_CAPACITY;
    if (!arr_resize(array, capacity))
      return 0;
  }
  char *slot = (char *)arr_at(array, array->count);
  if (element)
    memcpy(slot, element, (size_t)array->elem_size);
  else
    memset(slot, 0, (size_t)array->elem_size);
  array->count++;
  return 1;
}

int arr_insert(growable_array *array, const void *element, int32_t index) {
  if (index < 0 || index > array->count)
    return 0;
  // Growing first, by one zeroed slot, means a failure returns before any element has moved.
  if (!arr_append(array, nullptr))
    return 0;
  char *slot = (char *)arr_at(array, index);
  size_t size = (size_t)array->elem_size;
  // The count already includes the new slot: inserting at 2 into five elements gives 6 - 1 - 2 = 3
  // to move. The ranges overlap, hence memmove.
  memmove(slot + size, slot, (size_t)(array->count - 1 - index) * size);
  if (element)
    memcpy(slot, element, size);
  else
    memset(slot, 0, size);
  return 1;
}

void *arr_at(growable_array *array, int32_t i) { return (char *)array->data + (size_t)i * (size_t)array->elem_size; }

void *arr_detach(growable_array *array) {
  void *data = array->data;
  size_t bytes = (size_t)array->count * (size_t)array->elem_size;
  // With count 0 nothing is trimmed, and the caller receives the whole block, if there is one.
  if (data && bytes) {
    void *trimmed = mem_realloc(data, bytes);
    if (trimmed)
      data = trimmed;
  }
  // The element size is kept, so the array can be appended to again without arr_init.
  array->data = nullptr;
  array->capacity = 0;
  array->count = 0;
  return data;
}

void arr_free(growable_array *array) {
  mem_free(array->data);
  array->data = nullptr;
  array->capacity = 0;
  array->count = 0;
}

// ---------------------------------------------------------------- text

int string_format(char *buffer, size_t size, const char *format, ...) {
  if (!size)
    return 0;
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buffer, size, format, ap);
  va_end(ap);
  if (n < 0) {
    buffer[0] = 0;
    return 0;
  }
  // vsnprintf returns the length the full text needs: 11 characters into a buffer of 8 give 7
  // here.
  return (size_t)n < size ? n : (int)(size - 1);
}

int string_scan(const char *text, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vsscanf(text, format, ap);
  va_end(ap);
  return n;
}

int file_printf(FILE *file, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(file, format, ap);
  va_end(ap);
  return n;
}

void string_copy_printable(char *buffer, size_t size, const char *text) {
  if (size == 0)
    return;
  size_t n = 0;
  // The NUL is below 0x20, so this test also ends the loop at the end of text. The unsigned cast
  // lets bytes from 0x80 up through.
  while (n + 1 < size && (unsigned char)text[n] >= 0x20 && text[n] != 0x7f) {
    buffer[n] = text[n];
    n++;
  }
  buffer[n] = 0;
}

int string_ends_with(const char *text, const char *suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  // The length test must come first, or the pointer would start before text.
  return n >= m && !memcmp(text + n - m, suffix, m);
}

int string_match_word(const char *line, const char *word) {
  while (isspace((unsigned char)*line))
    line++;
  size_t n = strlen(word);
  if (strncmp(line, word, n))
    return 0;
  // The word "map" matches "map e1" but not "maps", where line[3] is 's'.
  return line[n] == 0 || isspace((unsigned char)line[n]);
}

const char *string_quote(const char *text, char (&out)[STRING_QUOTE_BYTES], int limit) {
  static const char hex[] = "0123456789abcdef";
  size_t at = 0;
  // This cap keeps the longest result within out: 80 * 4 + 1 = 321 bytes. A null text or a limit
  // of 0 or less gives an empty string.
  limit = limit < STRING_QUOTE_CHARS ? limit : STRING_QUOTE_CHARS;
  for (int i = 0; text && text[i] && i < limit; i++) {
    unsigned char c = (unsigned char)text[i];
    if (c >= 0x20 && c < 0x7f) {
      out[at++] = (char)c;
      continue;
    }
    // Byte 0x1b becomes \x1b, from hex[1] and hex[11]. A backslash in the text is printable and is
    // copied unescaped.
    out[at++] = '\\';
    out[at++] = 'x';
    out[at++] = hex[c >> 4];
    out[at++] = hex[c & 15];
  }
  out[at] = 0;
  return out;
}

const char *string_intern(const char *text) {
  if (!interned.elem_size && !arr_init(&interned, (int32_t)sizeof(char *)))
    interned.elem_size = (int32_t)sizeof(char *);
  char **stored = (char **)interned.data;
  // A linear search, so each call costs more as the table grows.
  for (int32_t i = 0; i < interned.count; i++)
    if (!strcmp(stored[i], text))
      return stored[i];
  size_t n = strlen(text) + 1;
  char *copy = (char *)mem_alloc_or_die(n);
  memcpy(copy, text, n);
  // When only the table cannot grow the copy is still good; a later call
  // just makes another.
  arr_append(&interned, &copy);
  return copy;
}

int32_t string_intern_count() { return interned.count; }

void string_intern_reset_for_tests() {
  char **stored = (char **)interned.data;
  for (int32_t i = 0; i < interned.count; i++)
    mem_free(stored[i]);
  arr_free(&interned);
  // arr_free keeps the element size; clearing it makes the next string_intern set the table up
  // again.
  interned.elem_size = 0;
}

// ---------------------------------------------------------------- options

static void args_consume(arg_cursor *cursor) {
  // Callers check that remaining is above 0 first.
  cursor->next++;
  cursor->remaining--;
}

int args_take_option(arg_cursor *cursor, const char *name, const char **value) {
  if (!value)
    return args_take_flag(cursor, name);
  if (cursor->remaining <= 0 || cursor->ended)
    return 0;
  const char *arg = cursor->next[0];
  if (!strcmp(arg, "--")) {
    // The arguments after "--" stay at next, unmatched.
    cursor->ended = 1;
    args_consume(cursor);
    return 0;
  }
  size_t n = strlen(name);
  if (!strcmp(arg, name)) {
    args_consume(cursor);
    *value = nullptr;
    // The following argument is taken as the value whatever it looks like, even with leading
    // dashes.
    if (cursor->remaining > 0) {
      *value = cursor->next[0];
      args_consume(cursor);
    }
    return 1;
  }
  // For "--size", the argument "--size=12" has '=' at index 6 and the value points at "12" inside
  // it; "--sizes=12" does not match.
  if (!strncmp(arg, name, n) && arg[n] == '=') {
    *value = arg + n + 1;
    args_consume(cursor);
    return 1;
  }
  return 0;
}

int args_take_flag(arg_cursor *cursor, const char *name) {
  if (cursor->remaining <= 0 || cursor->ended || strcmp(cursor->next[0], name))
    return 0;
  args_consume(cursor);
  return 1;
}

// ---------------------------------------------------------------- misc

void sleep_seconds(double seconds) {
  double whole = floor(seconds);
  // 1.25 seconds becomes 1 and 250000.
  velk_sleep((int32_t)whole, (int32_t)((seconds - whole) * 1000000.0));
}

void vec3_normalize(float *v) {
  float sum = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
  // For (3, 4, 0) the sum is 25 and the factor 0.2, giving (0.6, 0.8, 0).
  float factor = (float)(1.0 / sqrt((double)sum));
  v[0] *= factor;
  v[1] *= factor;
  v[2] *= factor;
}
