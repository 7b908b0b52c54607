// Console lines with the file commands, in a scratch user folder: the
// input's first byte picks the command ("readsetup", "writesetup",
// "readkeys", "writekeys", "namedemo", "sendfile", "savetrackinfo",
// "saveframetimes" or "messagelines"), the text up to the first line feed
// is its argument, and the rest is the file "in" the reading commands find
// in "@setups/" and "@keycam/". No track is loaded and no window is open.
// After each line no file outside the user folder appeared or changed (a
// sentinel beside it stays as it was), the shown message lines stay in
// 0..1000, every camera key read is finite and every setup value in its
// range.
#include "core/console.h"
#include "core/console_globals.h"
#include "core/paths.h"
#include "frontend/console_line.h"
#include "frontend/setup.h"
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_settings.h"
#include "game/cameras.h"
#include "state/game_state.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <ftw.h>
#include <iterator>
#include <set>
#include <string>

namespace {

std::string user_folder, sentinel;
std::set<std::string> outside;  // every path outside the user folder

// The walk skips the user folder's own tree: inputs fill it with files,
// and walking them every input would slow the run more and more.
int list_outside(const char *path, const struct stat *, int, struct FTW *) {
  const std::string p = path;
  if (p == user_folder)
    return FTW_SKIP_SUBTREE;
  outside.insert(p);
  return FTW_CONTINUE;
}

std::set<std::string> paths_outside() {
  outside.clear();
  nftw(fuzz_scratch::root().c_str(), list_outside, 16, FTW_PHYS | FTW_ACTIONRETVAL);
  return outside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::set<std::string> before;
  if (user_folder.empty()) {
    fuzz_scratch::start_once("console_line");
    user_folder = fuzz_scratch::root() + "/user/Torvale";
    sentinel = fuzz_scratch::root() + "/sentinel";
    fuzz_scratch::write_file(sentinel, "beside the user folder");
    fuzz_scratch::write_file(user_folder + "/setups/in", "");
    search_folders_free();
    setup_records_init();
    before = paths_outside();
  }
  if (size < 1)
    return 0;
  static const char *const commands[] = {"readsetup", "writesetup", "readkeys", "writekeys", "namedemo",
                                         "sendfile", "savetrackinfo", "saveframetimes", "messagelines"};
  const std::string rest((const char *)data + 1, size - 1);
  const size_t feed = rest.find('\n');
  std::string argument = rest.substr(0, feed);
  argument = argument.c_str();
  const std::string file = feed == std::string::npos ? "" : rest.substr(feed + 1);
  fuzz_scratch::write_file(user_folder + "/setups/in", file);
  fuzz_scratch::write_file(user_folder + "/keycam/in", file);
  static char track[] = "scratchtrack";
  game_state.track_folder = data[0] & 0x80 ? track : nullptr;
  console_clear();
  camera_keys.count = 0;
  const std::string line = std::string("/") + commands[(data[0] & 0x7f) % 9] + " " + argument;
  console_line(line.c_str());

  const int32_t shown = console_message_limit();
  fuzz_require(shown >= 0 && shown <= 1000);
  const camera_key *k = (const camera_key *)camera_keys.data;
  for (int32_t i = 0; i < camera_keys.count; i++)
    for (float v : {k[i].x, k[i].y, k[i].z, k[i].qx, k[i].qy, k[i].qz, k[i].qw, k[i].fov})
      fuzz_require(std::isfinite(v));
  fuzz_settings::require_sliders_in_range();
  std::ifstream kept(sentinel, std::ios::binary);
  const std::string kept_bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  fuzz_require(kept_bytes == "beside the user folder");
  fuzz_require(paths_outside() == before);
  game_state.track_folder = nullptr;
  message_lines = 5;
  return 0;
}
