// Threads and mutexes on POSIX threads.
#include "platform/velk.h"

#include <cstdlib>
#include <pthread.h>

struct velk_thread {
  pthread_t id;
  void (*fn)(void *);
  void *arg;
};

struct velk_mutex {
  pthread_mutex_t m;
};

static void *thread_main(void *p) {
  velk_thread *t = (velk_thread *)p;
  t->fn(t->arg);
  return nullptr;
}

velk_thread *velk_thread_start(void (*fn)(void *), void *arg) {
  velk_thread *t = (velk_thread *)calloc(1, sizeof *t);
  if (!t)
    return nullptr;
  t->fn = fn;
  t->arg = arg;
  if (pthread_create(&t->id, nullptr, thread_main, t) != 0) {
    free(t);
    return nullptr;
  }
  return t;
}

void velk_thread_join(velk_thread *t) {
  if (!t)
    return;
  pthread_join(t->id, nullptr);
  free(t);
}

// Recursive: a window without a message thread handles its system events
// inside the event read, on the very thread that may hold the frame mutex
// from velk_begin_frame to velk_swap, and a size change then takes it again.
velk_mutex *velk_mutex_create() {
  velk_mutex *m = (velk_mutex *)calloc(1, sizeof *m);
  if (!m)
    return nullptr;
  pthread_mutexattr_t attr;
  int ok = pthread_mutexattr_init(&attr) == 0;
  if (ok) {
    ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 && pthread_mutex_init(&m->m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
  }
  if (!ok) {
    free(m);
    return nullptr;
  }
  return m;
}

void velk_mutex_destroy(velk_mutex *m) {
  if (!m)
    return;
  pthread_mutex_destroy(&m->m);
  free(m);
}

void velk_mutex_lock(velk_mutex *m) { pthread_mutex_lock(&m->m); }
void velk_mutex_unlock(velk_mutex *m) { pthread_mutex_unlock(&m->m); }
