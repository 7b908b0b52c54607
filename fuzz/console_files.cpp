// The files the console reads back: a camera key file ("/readkeys") and a
// setup file ("/readsetup"), both from the user folder of a scratch tree.
// The input is the file. Afterwards every key read is inside the key
// bounds with a unit quaternion, no more keys were read than the file has lines, and the key path
// gives a finite pose with a unit rotation and a field of view of a real
// projection at tics before, between and after the keys; every setup value
// stays within its setting's range and a setup written out holds its 58
// lines.
#include "core/console.h"
#include "core/paths.h"
#include "core/stream.h"
#include "frontend/console_line.h"
#include "frontend/setup.h"
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"
#include "game/cameras.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

std::string user_folder;

void start() {
  if (!user_folder.empty())
    return;
  fuzz_scratch::start_once("console_files");
  user_folder = fuzz_scratch::root() + "/user/Torvale";
  search_folders_free();
  setup_records_init();
  widget_choice_select(&setup_bike, "yz250f(2017)");
}

int count_lines(const std::string &text) {
  return (int)std::count(text.begin(), text.end(), '\n') + 1;
}

int setup_lines_written() {
  if (!console_line("/writesetup out"))
    return -1;
  stream *s = stream_open("@setups/out", "rb");
  if (!s)
    return -1;
  int n = 0;
  char line[4096];
  while (stream_read_line(s, line, sizeof line))
    n += strchr(line, '\n') != nullptr;
  stream_close(s);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  std::string text((const char *)data, size);
  fuzz_scratch::write_file(user_folder + "/keycam/in", text);
  fuzz_scratch::write_file(user_folder + "/setups/in", text);
  console_clear();

  camera_keys.count = 0;
  fuzz_require(console_line("/readkeys in") == 1);
  fuzz_require(camera_keys.count >= 0 && camera_keys.count <= count_lines(text));
  const camera_key *k = (const camera_key *)camera_keys.data;
  int32_t lowest = 0, highest = 0;
  for (int32_t i = 0; i < camera_keys.count; i++) {
    for (float v : {k[i].x, k[i].y, k[i].z})
      fuzz_require(std::fabs(v) <= 1e7f);
    double n = 0;
    for (float v : {k[i].qx, k[i].qy, k[i].qz, k[i].qw})
      n += (double)v * v;
    fuzz_require(std::fabs(std::sqrt(n) - 1) <= 0.0011);
    fuzz_require(k[i].fov >= 1 && k[i].fov <= 179);
    lowest = std::min(lowest, k[i].tic);
    highest = std::max(highest, k[i].tic);
  }
  auto tic_near = [](int64_t t) { return (int32_t)std::clamp<int64_t>(t, INT32_MIN, INT32_MAX); };
  const int32_t tics[] = {INT32_MIN, tic_near(lowest - 1LL), lowest, tic_near(((int64_t)lowest + highest) / 2),
                          highest, tic_near(highest + 1LL), INT32_MAX};
  for (int32_t tic : tics) {
    camera_pose pose;
    if (!keycam_pose(tic, &pose)) {
      fuzz_require(camera_keys.count == 0);
      continue;
    }
    for (float v : pose.position)
      fuzz_require(std::isfinite(v));
    for (float v : pose.rotation)
      fuzz_require(std::isfinite(v) && std::fabs(v) <= 1.01f);  // unit to the keys' four decimals
    fuzz_require(pose.fov >= 1 && pose.fov <= 179);
  }

  fuzz_require(console_line("/readsetup in") == 1);
  for (const widget_slider *s : stability_assists)
    fuzz_require(s->value >= s->min && s->value <= s->max);
  for (const widget_slider *s : {&setup_stability, &setup_brake_torque, &setup_fork_spring_rate,
                                 &setup_rider_mass_distribution, &setup_max_dab_speed})
    fuzz_require(s->value >= s->min && s->value <= s->max);
  fuzz_require(setup_bike.index >= 0 && setup_bike.index < setup_bike.count);
  fuzz_require(setup_lines_written() == SETUP_KEY_COUNT);
  return 0;
}
