// Track scripts come with shared tracks: any text is run through the
// script host as a track load and a race run it. The source is loaded as
// a track's "frills.js" (its own heap, the qz natives, the prelude, the
// top level while objects may be added), then eight race tics run, each
// calling the script's tic callback first, with drawn frames and a script
// message between them. Two riders are on
// a small sloped ground (one simulated here, one replayed), with a gate
// statue that has a shape, a statue and a billboard of the track's own,
// textures, an animated texture, a model and a sound to name.
//
// After each input: every count within its limit (pose sequences and
// their bytes, the heap's bytes, statues, billboards and their sort keys,
// sound objects), every placed object and every body finite, pose buffers
// whole, nothing left loading, and no file made or changed outside the
// user folder. Everything the input made goes before the next one.
//
// Input: the script source; or, after a first byte of 1, a script made
// from the bytes: pairs of bytes pick where a call goes (top level, tic,
// frame or message handler) and which native it is, then one byte per
// argument picks a value from a table of odd and useful ones (numbers at
// and past every limit, "@" names of the world's files and unsafe ones,
// arrays, an array whose getter adds statues, a proxy) or an earlier
// call's result. Each call is caught on its own, so one that throws does
// not end the rest.
#include "bike/bike.h"
#include "bike/bike_presence.h"
#include "bike/sound_objects.h"
#include "core/app.h"
#include "core/file_index.h"
#include "fuzz/fuzz_tex.h"
#include "fuzz/fuzz_world.h"
#include "game/billboard.h"
#include "state/game_state.h"
#include "game/race_tic.h"
#include "game/script_api.h"
#include "game/script_host.h"
#include "game/statue.h"
#include "platform/velk.h"
#include "platform/velk_audio.h"
#include "render/model.h"
#include "terrain/sphere_set.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ftw.h>
#include <ode/ode.h>
#include <string>
#include <sys/stat.h>

namespace {

void require(bool ok, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at %s:%d\n", file, line);
  abort();
}

std::string scratch, user_folder, game_folder;
terrain_record ground;
int32_t lap_list[7] = {0, 100001, 2, 0, 1, 100002, 2};

// Every entry under root (not following links) with its size and change
// time, the user folder's left out.
std::string listing_text;
std::string listing(const std::string &root) {
  listing_text.clear();
  nftw(
      root.c_str(),
      [](const char *path, const struct stat *st, int, struct FTW *) {
        if (strncmp(path, user_folder.c_str(), user_folder.size()) == 0 &&
            (path[user_folder.size()] == 0 || path[user_folder.size()] == '/'))
          return 0;
        char line[64];
        snprintf(line, sizeof line, " %lld %lld.%09ld\n", (long long)st->st_size, (long long)st->st_ctim.tv_sec,
                 st->st_ctim.tv_nsec);
        listing_text += path;
        listing_text += line;
        return 0;
      },
      16, FTW_PHYS);
  return listing_text;
}
// The scratch tree (the game folder the search reads, and beside it) and
// the default data folder the archive came from.
std::string outside_before;
std::string outside_now() { return listing(scratch) + listing(TORVALE_GAME_DIR); }

// The track as a load leaves it: the gate (statue 0, shaped), then the
// track's own statue and billboard (script index 0 of each) after three
// particle billboards.
void build_track() {
  game_state_record &g = game_state;
  arr_init(&g.statues, sizeof(statue));
  arr_init(&g.billboards, sizeof(billboard));
  arr_init(&g.billboard_keys, 4);
  require(statue_add(60, 0, 30, 0, nullptr, nullptr, "@startgate.shp") == 0);
  g.first_script_statue = 1;
  require(statue_add(20, 1, 20, 0.5f, nullptr, nullptr, nullptr) == 1);
  for (int i = 0; i < 3; i++)
    billboard_add(0, 0, 0, 1, 1, nullptr);
  g.first_script_billboard = 3;
  billboard_add(10, 2, 10, 3, 1, nullptr);
}

void free_track() {
  game_state_record &g = game_state;
  for (int32_t i = 0; i < g.statues.count; i++)
    statue_release(statue_at(i));
  arr_free(&g.statues);
  arr_free(&g.billboards);
  arr_free(&g.billboard_keys);
}

void start_race() {
  game_state_record &g = game_state;
  g.current_tic = 1788;
  g.gate_drop_tic = 1792;
  g.playback_delay = 0;
  memcpy(g.lap_gates, lap_list, sizeof lap_list);
  g.first_lap_length = 3;
  g.normal_lap_length = 4;
  g.race_laps = g.final_lap = 3;
  g.race_tics = 0;
  static char names[2][8] = {"Ann", "Bo"};
  for (int slot = 0; slot < 2; slot++) {
    bike_record *b = bike_create("cr125", slot, slot == 0, slot ? "12" : "7", nullptr, nullptr, nullptr, nullptr);
    require(b != nullptr);
    bike_translate(b, 30.0f + 10 * slot, 12, 40);
    g.bikes[slot] = b;
    g.slot_status[slot] = slot == 0 ? SLOT_LOCAL : SLOT_REPLAYED;
    rider_names[slot] = names[slot];
  }
  g.running_count = 2;
  g.running_order[0] = {1, 2, 1700};
  g.running_order[1] = {0, 1, 1650};
  g.camera = {{32, 10, 50}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

void end_race() {
  for (int slot = 0; slot < 2; slot++) {
    bike_free(game_state.bikes[slot]);
    game_state.bikes[slot] = nullptr;
    rider_names[slot] = nullptr;
  }
  game_state.running_count = 0;
  if (game_state.contact_group)
    dJointGroupEmpty(game_state.contact_group);
}

// The values a made call's arguments are picked from; r holds the last
// results, so indexes a native handed out can be passed back.
const char *const value_table =
    "function ramp(n, b) { var a = []; for (var i = 0; i < n; i++) a.push(b + i * 0.5); return a; }\n"
    "var grower = []; Object.defineProperty(grower, 0, {get: function () {\n"
    "  qz.add_statue(1, 0, 1, 0, '', '', ''); qz.create_pose_sequence(2, 2); return 1; }});\n"
    "var proxy = new Proxy([], {get: function (t, k) { return k == 'length' ? 9 : 0.25; }});\n"
    "var A = [undefined, null, NaN, Infinity, -Infinity, 1e300, -1e300, 4294967296, -2147483649, 2147483647,\n"
    "  -2147483648, 0.5, -0.5, 0, 1, 2, 3, -1, -2, 4, 31, 32, 33, 1023, 1024, 65535, 65536, 65537, 3.4e38,\n"
    "  'text', '', 'null', '@c.png', '!@c.png', '#ff8000#@colors/white.png', '#ff80zz#@c.png', '@anim.seq',\n"
    "  '@a.ppm', '@b.z7', '@loop', '@startgate.zm', '!@startgate.zm', '@startgate.shp', '@bell.raw',\n"
    "  '@../game/c.png', '@/etc/passwd', '/etc/passwd', 'c:x.png', '@fuzztrack/frills.js', {}, [], [1, 2, 3],\n"
    "  ramp(9, 0), ramp(288, 1), grower, proxy, function () {}, true, 'x'.repeat ? 'x'.repeat(5000) : 'x'];\n"
    "var r = [0, 1, 2, 3, 4, 5, 6, 7];\n";
const int value_count = 59;  // entries of A

// The script the bytes after the first make.
std::string made_source(const uint8_t *data, size_t size) {
  std::string part[4];  // top level, tic, frame, message handler
  size_t i = 0;
  while (i + 2 <= size) {
    int where = data[i] & 3, keep = (data[i] >> 2) & 7;
    int native = data[i + 1] % SCRIPT_API_COUNT;
    i += 2;
    int nargs = script_api_nargs[native];
    std::string call = "try { r[" + std::to_string(keep) + "] = qz." + script_api_names[native] + "(";
    for (int a = 0; a < nargs && i < size; a++, i++) {
      int pick = data[i];
      call += a ? ", " : "";
      call += pick < value_count ? "A[" + std::to_string(pick) + "]" : "r[" + std::to_string(pick & 7) + "]";
    }
    part[where] += call + "); } catch (e) {}\n";
  }
  return std::string(value_table) + part[0] + "qz.tic_handler = function (s) {\n" + part[1] +
         "};\nqz.frame_handler = function (s) {\n" + part[2] + "};\nqz.script_message_handler = function (m) {\n" +
         part[3] + "};\n";
}

bool finite3(const float *v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
bool finite_body(dBodyID body) {
  const dReal *p = dBodyGetPosition(body), *v = dBodyGetLinearVel(body), *w = dBodyGetAngularVel(body);
  for (int k = 0; k < 3; k++)
    if (!std::isfinite(p[k]) || !std::isfinite(v[k]) || !std::isfinite(w[k]))
      return false;
  return true;
}

void check_state() {
  const game_state_record &g = game_state;
  require(!script_loading());
  require(script_pose_count() >= 0 && script_pose_count() <= SCRIPT_POSE_SEQUENCES);
  require(script_pose_bytes() <= SCRIPT_POSE_BUDGET_BYTES);
  if (script_host *host = script_current())
    require(host->guard.heap_bytes <= SCRIPT_HEAP_BYTES);
  require(g.statues.count - g.first_script_statue <= SCRIPT_MAX_STATUES);
  require(g.billboards.count - g.first_script_billboard <= SCRIPT_MAX_BILLBOARDS);
  require(g.billboard_keys.count == 2 * g.billboards.count);
  require(sound_object_count >= 0 && sound_object_count <= SOUND_OBJECT_MAX);
  for (int32_t i = 0; i < g.statues.count; i++) {
    const statue *s = statue_at(i);
    require(s && finite3(&s->x) && std::isfinite(s->height));
    require(s->pose_bones >= 0 && s->pose_bones <= STATUE_MAX_BONES);
    require((s->pose_bones > 0) == (s->pose_a != nullptr) && (s->pose_a != nullptr) == (s->pose_b != nullptr) &&
            (s->pose_b != nullptr) == (s->pose_rotations != nullptr));
    if (s->pose_bones > 0) {
      fuzz_check_block(s->pose_a, (size_t)s->pose_bones * 3 * sizeof(float));
      fuzz_check_block(s->pose_rotations, (size_t)s->pose_bones * 9 * sizeof(float));
    }
    if (i >= 2)
      require(s->shape == nullptr);  // script statues never collide
  }
  for (int32_t i = 0; i < g.billboards.count; i++) {
    const billboard *b = billboard_at(i);
    require(b && finite3(&b->x) && std::isfinite(b->size) && std::isfinite(b->aspect));
  }
  for (int slot = 0; slot < 2; slot++)
    for (dBodyID body : g.bikes[slot]->bodies)
      require(finite_body(body));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_tex::setup();  // the stand-in GL and small textures, "@anim.seq" among them
  scratch = fuzz_scratch::root();
  game_folder = scratch + "/game";
  user_folder = scratch + "/user";
  // The default data's shapes and models beside them.
  std::error_code error;
  std::filesystem::copy_file(std::string(TORVALE_GAME_DIR) + "/zzzz.dpk", game_folder + "/zzzz.dpk", error);
  require(!error);
  std::string bell;
  for (int i = 0; i < 64; i++)
    bell += (char)(i * 37), bell += (char)(i * 11);
  fuzz_scratch::write_file(game_folder + "/bell.raw", bell);
  require(file_index_build() != nullptr);
  setenv("VELK_OPTIONS", "[sound-channels:16]", 1);
  velk_options_reset();
  velk_audio *audio = velk_audio_open_readback(nullptr, 88320, 690);
  require(audio != nullptr);
  app_set_audio(audio);

  fuzz_world::physics();
  require(terrain_grid_create(&ground, 5, 2.0f));  // 64 ft a side
  for (int z = 0; z < ground.side; z++)
    for (int x = 0; x < ground.side; x++)
      ground.heights[z * ground.side + x] = (float)x * 0.25f + (float)((x * 7 + z * 3) % 5) * 0.1f;
  for (int i = 0; i < (1 << ground.bits) * (1 << ground.bits); i++)
    ground.tile_map[i] = (uint8_t)(i % 3);
  ground.pyr_level_count = 3;
  game_state.terrain = &ground;
  // Short budgets keep an endless loop to a few million instructions.
  script_budget_load = 16;
  script_budget_call = 4;
  fuzz_scratch::write_file(user_folder + "/Torvale/fuzztrack/frills.js", "");
  outside_before = outside_now();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string source;
  if (size > 0 && data[0] == 1)
    source = made_source(data + 1, size - 1);
  else if (memchr(data, 0, size))
    return 0;  // a NUL would end the text: the loader reads it as a string
  else
    source.assign((const char *)data, size);
  fuzz_scratch::write_file(user_folder + "/Torvale/fuzztrack/frills.js", source);
  build_track();
  start_race();
  if (script_load("@fuzztrack/frills.js")) {
    check_state();
    for (int tic = 0; tic < 8; tic++) {
      race_tic();  // the script's tic callback first
      if (tic % 3 == 1)
        script_frame();
      if (tic == 4)
        script_message("17 gate down");
      check_state();
    }
  }
  script_unload();
  require(script_current() == nullptr && script_pose_count() == 0);
  end_race();
  free_track();
  sound_objects_clear();
  model_flush(1);
  fuzz_tex::finish();
  for (int32_t &f : ground.pyr_flags)
    f = 0;
  require(outside_now() == outside_before);
  return 0;
}
