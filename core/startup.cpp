#include "core/startup.h"

#include "core/file_index.h"
#include "core/paths.h"
#include "core/ripemd160.h"
#include "game_data_digest.h"
#include "platform/velk.h"

#include <cstdio>
#include <cstring>

const char *game_data_expected_digest() { return GAME_DATA_DIGEST; }

int game_data_digest_matches(const char *path, const char *expected_hex) {
  // Regular files only, as every stream opens them: a pipe of that name
  // would block start-up in its open.
  FILE *f = fopen_regular(path, "");
  if (!f)
    return 0;
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  unsigned char block[256];
  size_t done = 0, n;
  while (done < GAME_DATA_CHECKED_BYTES && (n = fread(block, 1, sizeof block, f)) > 0) {
    ripemd160_update(&ctx, block, n);
    done += n;
  }
  fclose(f);
  ripemd160_final(&ctx);
  return ripemd160_hex_equals(expected_hex, ctx.digest);
}

// The log takes the first message of the run that begins "VELK_LOGFILE="
// as the name of its file. A path too long for the message is not cut
// into the name of some other file: the log then follows VELK_LOGFILE
// alone.
static void name_log_file(const char *user_folder) {
  if (strlen("VELK_LOGFILE=") + strlen(user_folder) + strlen("lastlog.txt") <= 1023)
    velk_log("VELK_LOGFILE=%slastlog.txt", user_folder);
}

int check_game_data() {
  const char *user = search_user_folder();
  if (user) {
    if (strlen(user) < 1024)
      make_parent_dirs(user);
    name_log_file(user);
  }
  for (int i = 0; const char *folder = search_folder(i); i++) {
    char path[1024];
    int n = snprintf(path, sizeof path, "%s%s", folder, GAME_DATA_ARCHIVE);
    // A mismatch in one folder moves on: an old archive in the user folder
    // must not hide the good one in the game-data folder.
    if (n > 0 && (size_t)n < sizeof path && game_data_digest_matches(path, GAME_DATA_DIGEST))
      return 1;
  }
  return 0;
}

int tune_working_set_range(uint64_t total, uint32_t *low, uint32_t *high) {
  const uint64_t mib = 1048576;
  if (total < 64 * mib)
    return 0;
  uint64_t r = (total < 2048 * mib ? total : 2048 * mib) - 32 * mib;
  *low = (uint32_t)(r < 1024 * mib ? r : 1024 * mib);
  *high = (uint32_t)r;
  return 1;
}

void tune_process_memory() {
  uint32_t low, high;
  if (!tune_working_set_range(startup_physical_memory(), &low, &high)) {
    velk_log("Working set left alone - less than 64 MB physical memory\n");
    return;
  }
  velk_log("Setting working set range to %u - %u\n", low, high);
  // Linux has no working-set limits to request, so there is no result of
  // such a request to log either; only the priority is changed.
  if (startup_raise_priority())
    velk_log("Priority successfully set to high\n");
  else
    velk_log("Priority set failed\n");
}

void files_shutdown() {
  search_folders_free();
  file_index_free();
}
