// The timestamped event ring and the game's event reads.
#include "platform/velk_internal.h"

// Keeps input events in a fixed ring ordered by time stamp and hands them to the game oldest
// first. Each entry holds its code and press state in one word, with VELK_RELEASE_BIT set for a
// release. The ring functions take no lock themselves; the posts and reads that go through a
// velk_context hold its event_mutex around them. A read pumps the window, tries the ring, and
// polls the devices only if nothing was taken, then tries once more.
void velk_event_push(velk_event_ring *r, uint32_t code, int pressed, int32_t seconds, int32_t microseconds) {
  // A full ring drops the new event, even if its stamp is earlier than those queued.
  if (r->count >= VELK_EVENT_RING)
    return;
  int at = (r->read + r->count) % VELK_EVENT_RING;
  r->codes[at] = pressed ? code & ~VELK_RELEASE_BIT : code | VELK_RELEASE_BIT;
  r->seconds[at] = seconds;
  r->microseconds[at] = microseconds;
  r->count++;
  // Keep time order: a late arrival stamped earlier moves back past the
  // later ones; equal stamps keep arrival order.
  while (at != r->read) {
    // Adding the ring size first keeps the remainder from going negative when the slot is 0.
    int prev = (at + VELK_EVENT_RING - 1) % VELK_EVENT_RING;
    // With stamps 10 and 20 queued, an arrival at 15 swaps with 20 and stops at 10.
    if (!velk_time_earlier(r->seconds[at], r->microseconds[at], r->seconds[prev], r->microseconds[prev]))
      break;
    uint32_t c = r->codes[at];
    int32_t s = r->seconds[at], u = r->microseconds[at];
    r->codes[at] = r->codes[prev];
    r->seconds[at] = r->seconds[prev];
    r->microseconds[at] = r->microseconds[prev];
    r->codes[prev] = c;
    r->seconds[prev] = s;
    r->microseconds[prev] = u;
    at = prev;
  }
}

void velk_event_push_now(velk_event_ring *r, uint32_t code, int pressed) {
  int32_t s, u;
  velk_time_now(&s, &u);
  velk_event_push(r, code, pressed, s, u);
}

int velk_event_take(velk_event_ring *r, uint32_t *code, int *pressed, int32_t *seconds, int32_t *microseconds) {
  if (r->count <= 0)
    return 0;
  uint32_t c = r->codes[r->read];
  *code = c & ~VELK_RELEASE_BIT;
  *pressed = (c & VELK_RELEASE_BIT) ? 0 : 1;
  if (seconds)
    *seconds = r->seconds[r->read];
  if (microseconds)
    *microseconds = r->microseconds[r->read];
  r->read = (r->read + 1) % VELK_EVENT_RING;
  r->count--;
  return 1;
}

// Looks only at the oldest entry, which is enough because the ring is in time order. An event
// stamped exactly at the limit is still taken; a later one stays queued.
int velk_event_take_before(velk_event_ring *r, uint32_t *code, int *pressed, int32_t seconds, int32_t microseconds) {
  if (r->count <= 0)
    return 0;
  if (velk_time_earlier(seconds, microseconds, r->seconds[r->read], r->microseconds[r->read]))
    return 0;
  return velk_event_take(r, code, pressed, nullptr, nullptr);
}

int velk_event_take_untimed(velk_event_ring *r, uint32_t *code, int *pressed) {
  return velk_event_take(r, code, pressed, nullptr, nullptr);
}

// Takes event_mutex, which try_take also holds, so a caller must not already hold it unless the
// mutex is recursive.
void velk_event_post(velk_context *ctx, uint32_t code, int pressed, int32_t seconds, int32_t microseconds) {
  velk_mutex_lock(ctx->event_mutex);
  velk_event_push(&ctx->ring, code, pressed, seconds, microseconds);
  velk_mutex_unlock(ctx->event_mutex);
}

void velk_event_post_now(velk_context *ctx, uint32_t code, int pressed) {
  int32_t s, u;
  velk_time_now(&s, &u);
  velk_event_post(ctx, code, pressed, s, u);
}

void velk_poll_devices(velk_device *dev) {
  for (; dev; dev = dev->next)
    if (dev->polling && dev->poll)
      dev->poll(dev);
}

// The three reads share these steps and differ only in the take.
enum { TAKE_BEFORE, TAKE_TIMED, TAKE_PLAIN };

// For TAKE_BEFORE, s and u carry the limit in and must not be null; for the other kinds they
// receive the event's stamp.
static int try_take(velk_context *ctx, int kind, uint32_t *code, int *pressed, int32_t *s, int32_t *u) {
  velk_mutex_lock(ctx->event_mutex);
  int got = kind == TAKE_BEFORE ? velk_event_take_before(&ctx->ring, code, pressed, *s, *u)
                                : velk_event_take(&ctx->ring, code, pressed, s, u);
  velk_mutex_unlock(ctx->event_mutex);
  return got;
}

static int next_event(velk_context *ctx, int kind, uint32_t *code, int *pressed, int32_t *s, int32_t *u) {
  if (!ctx)
    return 0;
  // SDL keeps the window and its events on the main thread, so every read
  // first turns what the system has queued into events here.
  velk_pump_window(ctx);
  if (try_take(ctx, kind, code, pressed, s, u))
    return 1;
  // The mutex is free here, so a device's poll can post events through velk_event_post. The limit
  // in s and u is unchanged by the first try, so the second applies the same one.
  velk_poll_devices(ctx->devices);
  return try_take(ctx, kind, code, pressed, s, u);
}

int velk_next_event_before(velk_context *ctx, uint32_t *code, int *pressed, int32_t seconds, int32_t microseconds) {
  return next_event(ctx, TAKE_BEFORE, code, pressed, &seconds, &microseconds);
}

int velk_next_event_timed(velk_context *ctx, uint32_t *code, int *pressed, int32_t *seconds, int32_t *microseconds) {
  return next_event(ctx, TAKE_TIMED, code, pressed, seconds, microseconds);
}

int velk_next_event(velk_context *ctx, uint32_t *code, int *pressed) {
  // These receive the stamp and are dropped.
  int32_t s, u;
  return next_event(ctx, TAKE_PLAIN, code, pressed, &s, &u);
}
