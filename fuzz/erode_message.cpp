// Erosion messages as they arrive from the race server (reliable message
// kind 27) or a demo (record type 5): decoded into the queue and applied
// to a small bumpy ground. The queue may only grow by the samples the
// length holds, every decoded event must lie within the decodable range,
// and the ground must stay finite.
#include "core/stream.h"
#include "state/game_state.h"
#include "terrain/erode_queue.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static terrain_record ground;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!terrain_grid_create(&ground, 4, 2.0f))
    abort();
  static const char tiles[] = "erode_limit 0 1 1\nerode_limit 1 0.5 0.5\naddtile\nerode_displacement 40\naddtile\n";
  stream *s = stream_open_memory(tiles, sizeof tiles - 1);
  tile_texture_names names;
  memset(&names, 0, sizeof names);
  if (!s || !tileinfo_read(&ground, s, nullptr, &names))
    abort();
  tile_texture_names_free(&names);
  stream_close(s);
  for (int i = 0; i < (1 << 8); i++)
    ground.tile_map[i] = (uint8_t)(i & 1);
  game_state.terrain = &ground;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!game_state.terrain)
    LLVMFuzzerInitialize(nullptr, nullptr);
  for (int i = 0; i < ground.side * ground.side; i++)
    ground.heights[i] = ground.heights_loaded[i] = (float)((i * 7) % 5) * 0.1f;
  erode_queue_reset();
  int32_t length = size > 100000 ? 100000 : (int32_t)size;
  erode_receive(data, length);
  int32_t expect = length < 17 || data[0] != 1 ? 0 : 1 + (length - 17) / 4;
  if (erode_queue.count != expect)
    abort();
  // Steps decode to at most 2048 + 1/16 each way from the first position.
  float reach = ground.extent + 2049.0f * (float)(expect > 0 ? expect : 1);
  for (int32_t i = 0; i < erode_queue.count; i++) {
    const erode_event &e = erode_queue.events[i];
    if (!(std::fabs(e.x) <= reach && std::fabs(e.z) <= reach) || e.count < 0 || e.count > 15 ||
        !(std::fabs(e.force_x) <= 1 && std::fabs(e.force_z) <= 1))
      abort();
  }
  game_state.current_tic = data[0];
  const float viewer[3] = {32, 0, 32};
  for (int frame = 0; frame < 64 && erode_queue.count > 0; frame++)
    erode_process(size & 1 ? viewer : nullptr, 25.0f);
  for (int i = 0; i < ground.side * ground.side; i++)
    if (!std::isfinite(ground.heights[i]))
      abort();
  return 0;
}
