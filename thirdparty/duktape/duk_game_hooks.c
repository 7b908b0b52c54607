/* The game's hooks called by its Duktape build (see duk_game_hooks.h). */
#include "duk_game_hooks.h"

#include <stdio.h>
#include <stdlib.h>

int duk_game_timeout_check(void *udata) {
  duk_game_guard *guard = (duk_game_guard *)udata;
  if (!guard)
    return 0;
  if (guard->interrupts_left > 0) {
    guard->interrupts_left--;
    return 0;
  }
  guard->timeouts++;
  return 1;
}

void duk_game_default_fatal(void *udata, const char *msg) {
  (void)udata;
  fprintf(stderr, "javascript fatal: %s\n", msg ? msg : "");
  fflush(stderr);
  exit(1);
}
