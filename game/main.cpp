// Torvale's entry: start-up in order, the frame loop, shutdown in order.
#include "game/version.h"
#include "platform/velk.h"

int main(int, char **) {
  velk_log("Torvale version %s\n", torvale_version());
  velk_log_close();
  return 0;
}
