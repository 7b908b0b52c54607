// Allocation with optional tracking of every live block.
#include "core/mem.h"

#include "core/app.h"
#include "platform/velk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum { TRACK_UNDECIDED = -1, TRACK_OFF = 0, TRACK_ON = 1 };
// The table is a debugging aid, sized for the largest track loads seen;
// past it the program runs on untracked.
static const int TRACK_MAX = 1048576;

static int track_switch = TRACK_UNDECIDED;
// Parallel arrays in recording order: frees are mostly of recent blocks,
// so the search runs from the newest entry.
static void *track_ptr[TRACK_MAX];
static int32_t track_serial[TRACK_MAX];
static size_t track_size[TRACK_MAX];
static int track_count;
static int32_t track_next_serial;

static int tracking_on() {
  if (track_switch == TRACK_UNDECIDED) {
    const char *value = getenv("QZ_CHECK_ALLOC");
    track_switch = value && atoi(value) > 0 ? TRACK_ON : TRACK_OFF;
  }
  return track_switch == TRACK_ON;
}

int mem_tracking() { return tracking_on(); }

int mem_tracked_count() { return track_count; }

static void track_record(void *block, size_t size) {
  if (track_count >= TRACK_MAX) {
    fprintf(stderr, "Too many allocations to check!\n");
    track_switch = TRACK_OFF;
    return;
  }
  track_ptr[track_count] = block;
  track_serial[track_count] = track_next_serial++;
  track_size[track_count] = size;
  track_count++;
}

// The newest entry of the block, or -1 (after the message) when it was
// never recorded.
static int track_find(void *block) {
  int i = track_count - 1;
  while (i >= 0 && track_ptr[i] != block)
    i--;
  if (i < 0)
    fprintf(stderr, "Allocation not found for %p!\n", block);
  return i;
}

// Removes entry i, closing the gap so the entries keep recording order.
static void track_remove_at(int i) {
  int later = track_count - 1 - i;
  memmove(&track_ptr[i], &track_ptr[i + 1], (size_t)later * sizeof track_ptr[0]);
  memmove(&track_serial[i], &track_serial[i + 1], (size_t)later * sizeof track_serial[0]);
  memmove(&track_size[i], &track_size[i + 1], (size_t)later * sizeof track_size[0]);
  track_count--;
}

int mem_size_mul(size_t a, size_t b, size_t *out) {
  if (__builtin_mul_overflow(a, b, out))
    return 0;
  return 1;
}

int mem_size_add(size_t a, size_t b, size_t *out) {
  if (__builtin_add_overflow(a, b, out))
    return 0;
  return 1;
}

void *mem_alloc(size_t size) {
  int on = tracking_on();
  void *block = malloc(size);
  if (block && on)
    track_record(block, size);
  return block;
}

void *mem_calloc(size_t count, size_t size) {
  size_t bytes;
  if (!mem_size_mul(count, size, &bytes))
    return nullptr;
  int on = tracking_on();
  void *block = calloc(count, size);
  if (block && on)
    track_record(block, bytes);
  return block;
}

void *mem_realloc(void *block, size_t size) {
  int on = tracking_on();
  // Found before the resize: afterwards the old block may be gone.
  int entry = on && block ? track_find(block) : -1;
  void *grown = realloc(block, size);
  // A failed resize leaves the old block live and owned by the caller, so
  // its entry stays.
  if (!grown && size)
    return nullptr;
  if (entry >= 0)
    track_remove_at(entry);
  if (grown && tracking_on())
    track_record(grown, size);
  return grown;
}

void mem_free(void *block) {
  if (!block)
    return;
  if (tracking_on()) {
    int entry = track_find(block);
    if (entry < 0)
      return;
    memset(block, 0, track_size[entry]);
    track_remove_at(entry);
  }
  free(block);
}

void *mem_alloc_or_die(size_t size) {
  void *block = mem_alloc(size);
  if (!block)
    fatal_out_of_memory();
  return block;
}

void fatal_exit(const char *text) {
  app_close_audio();
  velk_context *window = app_window();
  if (window) {
    app_set_window(nullptr);
    velk_destroy_gl_window(window);
  }
  velk_message_box("Error", "%s", text ? text : "");
  exit(1);
}

void fatal_out_of_memory() { fatal_exit("Out of virtual memory"); }

void mem_report_leaks() {
  for (int i = 0; i < track_count; i++)
    fprintf(stderr, "%p:%d\n", track_ptr[i], (int)track_serial[i]);
}
