// The erosion queue and its budgeted processing.
#include "terrain/erode_queue.h"

#include "core/console.h"
#include "core/mem.h"
#include "state/game_state.h"
#include "terrain/terrain.h"

#include <cmath>

// The ring itself stays zero-initialised storage; only the small record
// carries the start values.
static erode_event queue_events[ERODE_QUEUE_SIZE];
erode_queue_record erode_queue = {queue_events, 0, 0, ERODE_NO_DEADLINE, 0};
erode_message_sink erode_network_sink;

void erode_forward(const uint8_t *message, int32_t length) {
  if (erode_network_sink)
    erode_network_sink(message, length);
  else
    erode_receive(message, length);
}

void erode_queue_reset() {
  erode_queue.head = 0;
  erode_queue.count = 0;
  erode_queue.erode_deadline = ERODE_NO_DEADLINE;
}

static void queue_event(const erode_event &e) {
  erode_queue_record &q = erode_queue;
  if (q.count >= ERODE_QUEUE_SIZE) {
    if (!q.queue_full_reported) {
      console_print("Erode queue full!");
      q.queue_full_reported = 1;
    }
    return;
  }
  q.events[(q.head + q.count) % ERODE_QUEUE_SIZE] = e;
  q.count++;
}

int32_t erode_receive(const uint8_t *message, int32_t length) {
  const terrain_record *t = game_state.terrain;
  if (!t || !message || length < ERODE_MESSAGE_MIN || message[0] != ERODE_MESSAGE_TYPE)
    return 0;
  // Our own batches hold at most 64 samples; a longer message (from
  // outside) is decoded whole into a block of its own.
  erode_event local[ERODE_BATCH_MAX];
  int32_t total = 1 + (length - ERODE_MESSAGE_MIN) / 4;
  erode_event *events = local;
  if (total > ERODE_BATCH_MAX) {
    events = (erode_event *)mem_calloc((size_t)total, sizeof(erode_event));
    if (!events)
      return 0;
  }
  int32_t n = erode_message_decode(message, length, t->extent, events, total);
  for (int32_t i = 0; i < n; i++)
    queue_event(events[i]);
  if (events != local)
    mem_free(events);
  return n > 0 ? n : 0;
}

// Height of the surface as loaded, by the same triangle rule as the
// current one: the query reads the record's heights, so point it at the
// loaded copy for the call (main thread only, nothing runs between).
static float loaded_height_at(terrain_record *t, float x, float z) {
  float *current = t->heights;
  t->heights = t->heights_loaded;
  float h = terrain_height_at(t, x, z);
  t->heights = current;
  return h;
}

// Depth and inner scales of a tile's limits at a depth below the loaded
// surface, interpolated between its limit entries.
static void limit_scales(const tile_erode_params &P, float depth, float *a, float *b) {
  int k = P.erode_limit_count;
  if (k < 1) {
    // A tile never added (its tables unset): the one default limit.
    *a = *b = 1.0f;
    return;
  }
  if (k > TILE_ERODE_LIMITS)
    k = TILE_ERODE_LIMITS;
  const float *L = P.erode_limit_depth;
  float q = 0.0f;
  if (k > 1 && depth >= L[0]) {
    q = (float)(k - 1);
    for (int l = 1; l < k; l++)
      if (depth < L[l]) {
        float span = L[l] - L[l - 1];
        q = (float)(l - 1) + (span > 0.0f ? (depth - L[l - 1]) / span : 0.0f);
        break;
      }
  }
  int i = (int)std::floor(q);
  i = i > k - 1 ? k - 1 : i < 0 ? 0 : i;
  int j = i + 1 > k - 1 ? k - 1 : i + 1;
  float t = q - std::floor(q);
  const float *A = P.erode_limit_depth_scale, *B = P.erode_limit_inner_scale;
  *a = A[i] + (A[j] - A[i]) * t;
  *b = B[i] + (B[j] - B[i]) * t;
}

static void apply_event(terrain_record *t, const erode_event &e, const tile_erode_params &P, float r0) {
  float g = (float)std::sqrt((double)(e.force_x * e.force_x + e.force_z * e.force_z));
  float w = 0.0f, dx = e.x, dz = e.z;
  // A decoded force below the shortest a sample carries (0, 0 from outside)
  // has no direction: the dirt stays where it was dug.
  if (g >= 0.125f) {
    w = std::fmin(std::fmax((g - 0.125f) * 1.1428572f, 0.0f), 1.0f) * P.erode_displacement;
    dx = e.x - e.force_x / g * w;
    dz = e.z - e.force_z / g * w;
  }
  float u = terrain_height_at(t, e.x, e.z), hd = terrain_height_at(t, dx, dz);
  float s = hd - u;
  if (s > P.erode_max_slope * w || s < P.erode_min_slope * w)
    return;
  float r = r0;
  if (s < 0.0f && w > 0.0f)
    r = (float)(r0 + (double)r0 * P.erode_downhill_scale * (u - hd) / w);
  float a, b;
  limit_scales(P, loaded_height_at(t, e.x, e.z) - u, &a, &b);
  float dug = terrain_bump(t, e.x, e.z, P.erode_radius, -((float)e.count * a * P.erode_depth * r));
  float inner = terrain_bump(t, e.x, e.z, P.erode_inner_radius, -(r * P.erode_inner_depth * b));
  terrain_deposit(t, dx, dz, P.erode_radius, -(dug + inner));
}

void erode_process(const float *viewer, float rate) {
  terrain_record *t = game_state.terrain;
  erode_queue_record &q = erode_queue;
  if (!t || !t->heights)
    return;
  int32_t tic = game_state.current_tic;
  if (tic > q.erode_deadline || q.count > 8192) {
    q.erode_deadline = ERODE_NO_DEADLINE;
    viewer = nullptr;
  }
  int32_t budget = q.count / 512 + (q.count > 8192 ? (q.count - 8192) / 64 : 0) + 4;
  float r0 = rate / 2048.0f;
  for (; budget > 0 && q.count > 0; budget--) {
    const erode_event &e = q.events[q.head];
    if (viewer) {
      float ex = e.x - viewer[0], ez = e.z - viewer[2];
      if (ex * ex + ez * ez < 100.0f) {
        int32_t limit = tic > ERODE_NO_DEADLINE - 256 ? ERODE_NO_DEADLINE : tic + 256;
        if (limit < q.erode_deadline)
          q.erode_deadline = limit;
        return;
      }
    }
    erode_event event = e;
    const tile_erode_params &P = t->erode_params[terrain_tile_at(t, event.x, event.z)];
    q.head = (q.head + 1) % ERODE_QUEUE_SIZE;
    q.count--;
    apply_event(t, event, P, r0);
    q.erode_deadline = ERODE_NO_DEADLINE;
  }
}
