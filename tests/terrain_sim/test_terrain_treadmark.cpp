// Tread marks behind a wheel, the rectangle packer and the tread-mark
// slots, with images made in memory (no files, no GL).
#include "terrain_fixture.h"

#include "core/console.h"
#include "core/mem.h"
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A tile-0 terrain of extent 256 whose first tread types are given.
terrain_ptr tread_terrain(std::vector<treadmark_type> types) {
  terrain_ptr t = terrain_flat(6, 2.0f);
  EXPECT_TRUE(t);
  t->tile_count = 1;
  // Far above what these tests lay, so the limit plays no part unless a test lowers it.
  t->settings.treadmark_limit = 100000;
  for (size_t i = 0; i < types.size(); i++)
    t->treadmark_types[0][i] = types[i];
  return t;
}

// A valid tread type with thresholds of 0 and front -1, which matches wheels passed with front 0
// as well as 1. Tests change only the fields they are about.
treadmark_type tread(float spacing, float slip = 0, float speed = 0, int front = -1) {
  treadmark_type m = {};
  m.size = 1.0f;
  m.aspect = 0.5f;
  m.spacing = spacing;
  m.offset = 0.25f;
  m.slip_threshold = slip;
  m.speed_threshold = speed;
  m.front = front;
  m.tread_valid = 1;
  // Eight different coordinates, 0 to 0.875, so that a swapped or skipped one shows up in the
  // decal.
  for (int i = 0; i < 8; i++)
    m.tread_uv[i] = 0.125f * (float)i;
  return m;
}

// The decal list holds raw data, hence the cast. The index must be below decal_list.count; nothing
// here checks it.
const decal &decal_n(const terrain_record *t, int i) { return ((const decal *)t->decal_list.data)[i]; }

// A wheel rolling straight at constant speed lays a mark every spacing,
// each pointing back along the travel (angle atan2(-ux, -uz)).
TEST(TerrainTreadmark, StraightRunMarksEverySpacing) {
  // The directions have length 1, so step is the distance per tic. Each step is shorter than the
  // spacing, so a mark needs several calls and the distance has to build up in last.
  struct run_case {
    float dir_x, dir_z, step, spacing;
  } runs[] = {{1, 0, 0.35f, 6}, {0, 1, 0.5f, 4}, {0.6f, -0.8f, 0.27f, 5}, {-1, 0, 1.1f, 2.5f}};
  for (const auto &r : runs) {
    SCOPED_TRACE(r.spacing);
    terrain_ptr t = tread_terrain({tread(r.spacing)});
    // Three different ids, so a decal that took the texture of the wrong atlas would be noticed.
    t->treadmark_colour_atlas = 11;
    t->treadmark_normal_atlas = 12;
    t->treadmark_specular_atlas = 13;
    float start[3] = {128, 3, 128};
    float last[3] = {start[0], start[1], start[2]};
    int laid = 0;
    const int tics = 200;
    for (int i = 1; i <= tics; i++) {
      // Computed from the start each time, not added up, so rounding errors do not grow over the
      // 200 tics.
      float wheel[3] = {start[0] + r.dir_x * r.step * i, 1.0f, start[2] + r.dir_z * r.step * i};
      laid += terrain_place_treadmark(t.get(), last, wheel, 1.0f, 10.0f, 1);
    }
    float travelled = r.step * tics;
    // The first run covers 0.35 * 200 = 70, and 70 / 6 gives 11 marks. The second covers 100 with
    // spacing 4, exactly 25; the small addition keeps rounding from turning that into 24.
    EXPECT_EQ(laid, (int)std::floor(travelled / r.spacing + 1e-4f));
    // Stops the test on a mismatch, as the loop below reads that many decals.
    ASSERT_EQ(t->decal_list.count, laid);
    EXPECT_EQ(t->treadmark_count, laid);
    EXPECT_EQ(t->overlay_pending, laid);
    float angle = std::atan2(-r.dir_x, -r.dir_z);
    for (int k = 0; k < laid; k++) {
      const decal &d = decal_n(t.get(), k);
      // A mark sits in the middle of its stretch, moved back by the offset of 0.25. With spacing 6
      // the first lies 3 - 0.25 = 2.75 from the start and the next 6 further on.
      float along = r.spacing * (float)k + 0.5f * r.spacing - 0.25f;
      EXPECT_NEAR(d.x, start[0] + along * r.dir_x, 2e-3f) << k;
      EXPECT_NEAR(d.z, start[2] + along * r.dir_z, 2e-3f) << k;
      EXPECT_NEAR(d.angle, angle, 1e-4f);
      // The direction is stored as sine and cosine too, and both must agree with the angle.
      EXPECT_NEAR(d.sine, -r.dir_x, 1e-4f);
      EXPECT_NEAR(d.cosine, -r.dir_z, 1e-4f);
      EXPECT_EQ(d.size, 1.0f);
      EXPECT_EQ(d.aspect, 0.5f);
      EXPECT_EQ(d.colour_texture, 11u);
      EXPECT_EQ(d.specular_texture, 13u);
      EXPECT_EQ(d.uv[5], 0.625f);
    }
    // last started at height 3 and the wheel is at 1, yet 0 is left here: height takes no part in
    // the distance.
    EXPECT_EQ(last[1], 0.0f);
    // last moves on by whole spacings and not to the wheel, so the remainder counts towards the
    // next mark. In the first run it ends at 66 of the 70 travelled.
    EXPECT_NEAR(last[0], start[0] + r.spacing * laid * r.dir_x, 2e-3f);
  }
}

// One call per row, from x = 100. last ends in one of three ways: it stays while the travel is
// below every spacing, it moves by the spacing of the type laid, or it jumps to the wheel when the
// distance was enough but no type matched.
TEST(TerrainTreadmark, RulesOfPlacement) {
  struct rule_case {
    const char *what;
    std::vector<treadmark_type> types;
    float move;  // along x
    float slip, speed;
    int front;
    int laid;
    float last_x_after;  // from 100
    float decal_size;    // of the mark laid
  };
  treadmark_type big = tread(6), small_slip = tread(2, 3), wheel1 = tread(2, 0, 0, 1), tiny = tread(0.0f),
                 fast = tread(2, 0, -5), after_invalid = tread(2);
  // Each type gets its own size, which the decal copies, so the size tells which type laid the
  // mark.
  small_slip.size = 2;
  wheel1.size = 3;
  fast.size = 4;
  after_invalid.size = 5;
  treadmark_type invalid = tread(2);
  // Comes before a type that would match; nothing may be laid, because the search stops here.
  invalid.tread_valid = 0;
  const std::vector<rule_case> cases = {
      {"less than every spacing: last stays", {big}, 5.9f, 0, 0, 1, 0, 100, 0},
      {"further than every spacing without a match: last jumps to the wheel", {small_slip}, 9, 1, 0, 1, 0, 109, 0},
      {"slip at the threshold passes", {small_slip}, 3, 3, 0, 1, 1, 102, 2},
      {"negative speed threshold wants speed below it", {fast}, 3, 0, 6, 1, 0, 103, 0},
      {"negative speed threshold passes below", {fast}, 3, 0, 4, 1, 1, 102, 4},
      {"front flag must match", {wheel1}, 3, 0, 0, 0, 0, 103, 0},
      {"front flag matching", {wheel1}, 3, 0, 0, 1, 1, 102, 3},
      {"first type taken wins", {small_slip, wheel1}, 3, 5, 0, 1, 1, 102, 2},
      {"a zero spacing is skipped, not the end of the list", {tiny, wheel1}, 3, 0, 0, 1, 1, 102, 3},
      {"the list ends at the first invalid type", {invalid, after_invalid}, 3, 0, 0, 1, 0, 103, 0},
      {"no travel, no mark", {tiny}, 0, 0, 0, 1, 0, 100, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    terrain_ptr t = tread_terrain(c.types);
    float last[3] = {100, 0, 100};
    float wheel[3] = {100 + c.move, 0, 100};
    EXPECT_EQ(terrain_place_treadmark(t.get(), last, wheel, c.slip, c.speed, c.front), c.laid);
    // With a move of 3 and spacing 2, a laid mark leaves last at 102, and a refused one leaves it
    // at 103.
    EXPECT_FLOAT_EQ(last[0], c.last_x_after);
    EXPECT_EQ(t->decal_list.count, c.laid);
    // Rows without a mark have no decal to read, and their decal_size of 0 is only a filler.
    if (c.laid) {
      EXPECT_EQ(decal_n(t.get(), 0).size, c.decal_size);
    }
    // Zero travel and zero spacing are both among the rows, and dividing by either would give a
    // position that is not finite.
    for (int i = 0; i < t->decal_list.count; i++)
      EXPECT_TRUE(std::isfinite(decal_n(t.get(), i).x));
  }
}

// The default settings lay marks up to the default limit of 100000.
TEST(TerrainTreadmark, DefaultSettingsAllowTheDefaultLimit) {
  // Spacing and step are both 0.5, so each of the 100 calls lays exactly one mark.
  terrain_ptr t = tread_terrain({tread(0.5f)});
  t->settings = terrain_settings_defaults();
  EXPECT_EQ(t->settings.treadmark_limit, 100000);
  float last[3] = {10, 0, 10};
  int laid = 0;
  for (int i = 1; i <= 100; i++) {
    float wheel[3] = {10.0f + 0.5f * i, 0, 10};
    laid += terrain_place_treadmark(t.get(), last, wheel, 0, 0, 0);
  }
  EXPECT_EQ(laid, 100);
  // Sets the counter directly instead of laying 100001 marks. The wheel below moves two spacings,
  // so only the limit can be the reason that nothing is laid.
  t->treadmark_count = 100001;
  float wheel[3] = {last[0] + 1, 0, 10};
  EXPECT_EQ(terrain_place_treadmark(t.get(), last, wheel, 0, 0, 0), 0);
}

TEST(TerrainTreadmark, LimitAndBadPositions) {
  // The wheel travels 20 with spacing 1, enough for 20 marks if there were no limit.
  terrain_ptr t = tread_terrain({tread(1)});
  t->settings.treadmark_limit = 3;
  float last[3] = {10, 0, 10};
  int laid = 0;
  for (int i = 1; i <= 40; i++) {
    float wheel[3] = {10.0f + 0.5f * i, 0, 10};
    laid += terrain_place_treadmark(t.get(), last, wheel, 0, 0, 0);
  }
  // The count is compared before a mark is laid: with limit 3, counts 0 to 3 still pass, and 4
  // does not.
  EXPECT_EQ(laid, 4);  // marks stop once the count exceeds the limit
  // A NaN wheel lays nothing and keeps last; a NaN last restarts at the wheel.
  t->settings.treadmark_limit = 100;
  // The limit was raised above the four marks already laid, so a result of 0 here comes from the
  // NaN and not from the count.
  float nan_wheel[3] = {NAN, 0, 10};
  float keep[3] = {10, 0, 10};
  EXPECT_EQ(terrain_place_treadmark(t.get(), keep, nan_wheel, 0, 0, 0), 0);
  EXPECT_EQ(keep[0], 10.0f);
  float lost[3] = {NAN, 0, NAN};
  float wheel[3] = {20, 5, 30};
  EXPECT_EQ(terrain_place_treadmark(t.get(), lost, wheel, 0, 0, 0), 0);
  EXPECT_EQ(lost[0], 20.0f);
  EXPECT_EQ(lost[2], 30.0f);
}

// ---------------------------------------------------------------- packing

bool overlaps(atlas_place a, atlas_size sa, atlas_place b, atlas_size sb) {
  // The right and bottom edges are not part of a rectangle, so neighbours that only touch do not
  // overlap.
  return a.x < b.x + sb.w && b.x < a.x + sa.w && a.y < b.y + sb.h && b.y < a.y + sa.h;
}

// The footprint of a packed rectangle: shorter side along x.
atlas_size footprint(atlas_size s) { return {std::min(s.w, s.h), std::max(s.w, s.h)}; }

TEST(TerrainAtlas, PackedRectanglesAreInsideAndDisjoint) {
  // A fixed seed, and mt19937 gives the same numbers on every platform, so a failing round can be
  // repeated.
  std::mt19937 rng(4242);
  for (int round = 0; round < 300; round++) {
    // Between 1 and 256 rectangles; 256 is the most that atlas_pack takes.
    int count = 1 + (int)(rng() % 256);
    int mode = round % 3;  // powers of two, any sizes, a mix
    std::vector<atlas_size> sizes(count);
    for (auto &s : sizes) {
      // Pick 0 gives a power of two from 1 to 128, anything else a side from 1 to 200. In mode 2
      // each side picks for itself, so one rectangle can mix both kinds.
      auto side = [&](int pick) { return pick == 0 ? 1 << (rng() % 8) : 1 + (int)(rng() % 200); };
      s = {side(mode == 2 ? (int)(rng() % 2) : mode), side(mode == 2 ? (int)(rng() % 2) : mode)};
    }
    // Starts at -1, so a place that the packer failed to write fails the checks for 0 or more.
    std::vector<atlas_place> places(count, atlas_place{-1, -1});
    atlas_size atlas = {0, 0};
    ASSERT_TRUE(atlas_pack(sizes.data(), places.data(), &atlas, count));
    for (int i = 0; i < count; i++) {
      // The packer turns wide rectangles upright, so the bounds have to be checked with the turned
      // size and not the one passed in.
      atlas_size f = footprint(sizes[i]);
      ASSERT_GE(places[i].x, 0);
      ASSERT_GE(places[i].y, 0);
      ASSERT_LE(places[i].x + f.w, atlas.w) << "round " << round << " rect " << i;
      ASSERT_LE(places[i].y + f.h, atlas.h);
      // Each pair is compared once, with the later rectangle against those before it.
      for (int j = 0; j < i; j++)
        ASSERT_FALSE(overlaps(places[i], f, places[j], footprint(sizes[j])))
            << "round " << round << ": " << i << " and " << j;
    }
  }
}

TEST(TerrainAtlas, PackLimitsAndSmallCases) {
  std::vector<atlas_size> sizes(257, atlas_size{4, 4});
  std::vector<atlas_place> places(257, atlas_place{-7, -7});
  atlas_size atlas = {-1, -1};
  EXPECT_FALSE(atlas_pack(sizes.data(), places.data(), &atlas, 257));
  // One rectangle over the maximum is refused before any place is written: the -7 is still there.
  EXPECT_EQ(places[0].x, -7);
  // Three equal squares of 3 fill Morton cells of 4 in order.
  atlas_size three[3] = {{3, 3}, {3, 3}, {3, 3}};
  atlas_place at[3];
  ASSERT_TRUE(atlas_pack(three, at, &atlas, 3));
  // A side of 3 needs a cell of 4. The cells are taken along x first and then y: (0,0), (4,0),
  // (0,4). The fourth stays empty, but the atlas still measures 8 x 8.
  EXPECT_EQ(at[0].x, 0);
  EXPECT_EQ(at[0].y, 0);
  EXPECT_EQ(at[1].x, 4);
  EXPECT_EQ(at[1].y, 0);
  EXPECT_EQ(at[2].x, 0);
  EXPECT_EQ(at[2].y, 4);
  EXPECT_EQ(atlas.w, 8);
  EXPECT_EQ(atlas.h, 8);
  // Narrow rectangles share a cell side by side.
  atlas_size strips[2] = {{2, 8}, {8, 3}};
  ASSERT_TRUE(atlas_pack(strips, at, &atlas, 2));
  // Places come back in the order of the input although the packer sorts. The second strip, turned
  // to 3 x 8, lies at x 0, and the first, 2 wide, follows directly at x 3.
  EXPECT_EQ(at[1].x, 0);  // the wider short side sorts first
  EXPECT_EQ(at[0].x, 3);
  EXPECT_EQ(at[0].y, 0);
  // A side of 0 makes the whole call fail.
  atlas_size zero[1] = {{0, 5}};
  EXPECT_FALSE(atlas_pack(zero, at, &atlas, 1));
}

TEST(TerrainAtlas, BlitTurnsWideImagesAndCoordinatesFollow) {
  // A 3 x 2 image (wider than high) is stored turned: 2 wide, 3 high.
  atlas_size sizes[1] = {{3, 2}};
  atlas_place places[1] = {{1, 1}};
  atlas_size atlas = {4, 4};
  // Four bytes per pixel. The output starts at 0, so pixels written outside the slot can be seen.
  std::vector<uint8_t> src(3 * 2 * 4), out(4 * 4 * 4, 0);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++)
      src[(r * 3 + c) * 4] = (uint8_t)(10 * r + c + 1);
  uint8_t *images[1] = {src.data()};
  atlas_blit(sizes, places, atlas, 1, out.data(), images);
  auto at = [&](int x, int y) { return out[(y * 4 + x) * 4]; };
  // Source column c is atlas row 1 + c; source row h - 1 - k is column 1 + k.
  for (int c = 0; c < 3; c++) {
    // The lower source row, 11 12 13, runs down atlas column 1, and the upper row, 1 2 3, runs
    // down column 2.
    EXPECT_EQ(at(1, 1 + c), 10 * 1 + c + 1);
    EXPECT_EQ(at(2, 1 + c), 10 * 0 + c + 1);
  }
  // The slot covers x 1 to 2 and y 1 to 3, so these two corners of the atlas must stay untouched.
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(3, 3), 0);
  // Corner 0 (source u 0, v 0) sits at atlas (x + h, y); corner 2 at (x, y + w).
  float uv[8];
  // The width and height used here are those of the source, not turned: corner 0 is at x = 1 + 2
  // and y = 1, which in an atlas of 4 gives 3/4 and 1/4.
  atlas_slot_uv(sizes[0], places[0], atlas, uv);
  const float want[8] = {3 / 4.f, 1 / 4.f, 3 / 4.f, 4 / 4.f, 1 / 4.f, 4 / 4.f, 1 / 4.f, 1 / 4.f};
  for (int i = 0; i < 8; i++)
    EXPECT_FLOAT_EQ(uv[i], want[i]) << i;
  // An upright image is copied row for row.
  atlas_size up[1] = {{2, 3}};
  std::vector<uint8_t> out2(4 * 4 * 4, 0), src2(2 * 3 * 4);
  for (int i = 0; i < 6; i++)
    src2[i * 4] = (uint8_t)(i + 1);
  uint8_t *images2[1] = {src2.data()};
  atlas_blit(up, places, atlas, 1, out2.data(), images2);
  // The first source pixel lands on the slot's corner (1,1) and the sixth on (2,3), with no turn.
  EXPECT_EQ(out2[(1 * 4 + 1) * 4], 1);
  EXPECT_EQ(out2[(3 * 4 + 2) * 4], 6);
}

TEST(TerrainAtlas, ResampleRgba) {
  // Equal sizes keep the image; none becomes transparent black.
  uint8_t *img = (uint8_t *)mem_alloc(2 * 2 * 4);
  const uint8_t px[16] = {0, 0, 0, 255, 100, 0, 0, 255, 0, 200, 0, 255, 100, 200, 0, 255};
  memcpy(img, px, 16);
  uint8_t *same = img;
  ASSERT_TRUE(image_resample_rgba(&img, 2, 2, 2, 2));
  // With equal sizes the block itself must be kept, not replaced by an equal copy.
  EXPECT_EQ(img, same);
  ASSERT_TRUE(image_resample_rgba(&img, 2, 2, 4, 1));
  // Row: sx = (X + 0.5) / 2 - 0.5 -> -0.25, 0.25, 0.75, 1.25; y at 0.5 between rows.
  const int red[4] = {0, 25, 75, 100};
  for (int x = 0; x < 4; x++) {
    EXPECT_NEAR(img[x * 4], red[x], 1) << x;
    EXPECT_EQ(img[x * 4 + 1], 100);
    EXPECT_EQ(img[x * 4 + 3], 255);
  }
  mem_free(img);
  uint8_t *none = nullptr;
  // With a null image the source size of 0 x 0 is not used, and a new block of 3 * 2 * 4 = 24
  // bytes is made, which the caller frees.
  ASSERT_TRUE(image_resample_rgba(&none, 0, 0, 3, 2));
  ASSERT_NE(none, nullptr);
  for (int i = 0; i < 24; i++)
    EXPECT_EQ(none[i], 0);
  mem_free(none);
}

// ---------------------------------------------------------------- slots

// Images the fake loader knows: name -> size and colour.
std::map<std::string, std::pair<int, int>> known_images;

// Stands in for the image loader. An unknown name returns 0 and leaves the outputs alone; a known
// one hands over a mem_alloc block of four bytes per pixel.
int fake_load(const char *name, uint8_t **pixels, int *w, int *h) {
  auto it = known_images.find(name);
  if (it == known_images.end())
    return 0;
  *w = it->second.first;
  *h = it->second.second;
  *pixels = (uint8_t *)mem_alloc((size_t)*w * *h * 4);
  // Every byte is 200, alpha included, so a loaded image is easily told from the transparent black
  // put in for a missing one.
  memset(*pixels, 200, (size_t)*w * *h * 4);
  return 1;
}

// Copies a name into a tracked block. The terrain's tread names are released by the code under
// test, so a string literal can't be put there.
char *owned(const char *s) {
  char *p = (char *)mem_alloc(strlen(s) + 1);
  strcpy(p, s);
  return p;
}

TEST(TerrainTreadmark, TypesNamingOneImageShareASlot) {
  // knobby.png has a normal image but no specular one, and wide.png has a specular image but no
  // normal one, so both kinds of gap occur.
  known_images = {{"knobby.png", {16, 32}}, {"knobby_tnorm.png", {16, 32}}, {"wide.png", {32, 8}},
                  {"wide_tspec.png", {64, 8}}};
  terrain_ptr t = terrain_flat(3, 1.0f);
  t->tile_count = 3;
  const char *names[3][3] = {{"knobby.png", "wide.png", nullptr}, {"knobby.png", "missing.png", nullptr},
                             {"wide.png", "knobby.png", "noext"}};
  for (int tile = 0; tile < 3; tile++)
    for (int i = 0; i < 3; i++)
      if (names[tile][i]) {
        t->treadmark_types[tile][i] = tread(2);
        t->treadmark_types[tile][i].tread_texture_name = owned(names[tile][i]);
      }
  treadmark_slots slots;
  ASSERT_TRUE(treadmark_slots_make(t.get(), fake_load, &slots));
  ASSERT_EQ(slots.count, 2);  // knobby and wide; missing and noext load nothing
  // Slots follow the sorted names: knobby.png, then wide.png.
  EXPECT_EQ(slots.sizes[0].w, 16);
  EXPECT_EQ(slots.sizes[0].h, 32);
  // wide.png is 32 x 8 and its specular image 64 x 8, so the slot is 64 x 8.
  EXPECT_EQ(slots.sizes[1].w, 64);  // the largest of its three images
  EXPECT_EQ(slots.sizes[1].h, 8);
  EXPECT_NE(slots.images[0][0], nullptr);
  EXPECT_NE(slots.images[0][1], nullptr);
  ASSERT_NE(slots.images[0][2], nullptr);  // missing specular: transparent black
  // Byte 3 is the alpha of the first pixel. It would be 200 if the loader had filled it.
  EXPECT_EQ(slots.images[0][2][3], 0);
  // Copies the eight coordinates so that two types can be compared as a whole. tread() had filled
  // them with other values, so the zeros expected below must have been written by
  // treadmark_slots_make.
  auto uv_of = [&](int tile, int i) { return std::vector<float>(t->treadmark_types[tile][i].tread_uv, t->treadmark_types[tile][i].tread_uv + 8); };
  EXPECT_EQ(uv_of(0, 0), uv_of(1, 0));
  EXPECT_EQ(uv_of(0, 0), uv_of(2, 1));
  EXPECT_EQ(uv_of(0, 1), uv_of(2, 0));
  EXPECT_NE(uv_of(0, 0), uv_of(0, 1));
  EXPECT_EQ(uv_of(1, 1), std::vector<float>(8, 0.0f));
  EXPECT_EQ(uv_of(2, 2), std::vector<float>(8, 0.0f));
  std::vector<float> expect(8);
  // Works the coordinates out again from the slot's size and place, which ties the values in the
  // types to the packed layout.
  atlas_slot_uv(slots.sizes[1], slots.places[1], slots.atlas, expect.data());
  EXPECT_EQ(uv_of(0, 1), expect);
  for (int tile = 0; tile < 3; tile++)
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(t->treadmark_types[tile][i].tread_texture_name, nullptr);
  treadmark_slots_free(&slots);
}

// With the verbose level set, each image looked for is logged as found or
// not. The log file is named once per process, before its first line, so
// the check runs in a fresh process of its own.
void verbose_slots_log_check(const std::string &log) {
  // Has to come before anything that might log, since the file name is settled with the first
  // line.
  setenv("VELK_LOGFILE", log.c_str(), 1);
  known_images = {{"mark.png", {4, 4}}, {"mark_tspec.png", {4, 4}}};
  terrain_ptr t = terrain_flat(3, 1.0f);
  t->tile_count = 1;
  t->settings.verbose = 1;
  t->treadmark_types[0][0] = tread(2);
  t->treadmark_types[0][0].tread_texture_name = owned("mark.png");
  treadmark_slots slots;
  int made = treadmark_slots_make(t.get(), fake_load, &slots);
  treadmark_slots_free(&slots);
  // Closes the log before it is read back, so that no lines are still waiting in a buffer.
  velk_log_close();
  std::ifstream f(log);
  std::stringstream text;
  text << f.rdbuf();
  int found = 0;
  for (const char *line : {"treadmark mark.png colors found\n", "treadmark mark.png normals not found\n",
                           "treadmark mark.png specs found\n"})
    found += text.str().find(line) != std::string::npos;
  fprintf(stderr, "%s", text.str().c_str());
  // The exit code is the only result the parent test sees: 0 needs both the slots and all three
  // lines.
  exit(made && found == 3 ? 0 : 1);
}

TEST(TerrainTreadmark, VerboseLogsEveryImageLookedFor) {
  // In this style the child starts the test binary anew instead of only forking, which gives the
  // fresh process that the log name needs.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string log = "/tmp/torvale_treadmark_log_" + std::to_string(getpid()) + ".txt";
  EXPECT_EXIT(verbose_slots_log_check(log), ::testing::ExitedWithCode(0), "");
  remove(log.c_str());
}

TEST(TerrainTreadmark, MoreThan256ImagesKeepTheFirst) {
  known_images.clear();
  terrain_ptr t = terrain_flat(3, 1.0f);
  t->tile_count = 40;
  for (int tile = 0; tile < 40; tile++)
    for (int i = 0; i < 8; i++) {
      char name[32];
      // Three digits with leading zeros make the order by name the same as the order by number, so
      // it is known which images are kept. 40 tiles of 8 types give 320 names, 64 more than fit.
      snprintf(name, sizeof name, "t%03d.png", tile * 8 + i);
      known_images[name] = {4, 4};
      t->treadmark_types[tile][i] = tread(2);
      t->treadmark_types[tile][i].tread_texture_name = owned(name);
    }
  int mark = console_lines.write_index;
  treadmark_slots slots;
  ASSERT_TRUE(treadmark_slots_make(t.get(), fake_load, &slots));
  EXPECT_EQ(slots.count, 256);
  ASSERT_NE(mark, console_lines.write_index);
  EXPECT_STREQ(console_lines.lines[mark], "Too many tread mark images: 64 not used");
  // t000 .. t255 have places; the rest have coordinates 0.
  EXPECT_NE(std::vector<float>(t->treadmark_types[31][7].tread_uv, t->treadmark_types[31][7].tread_uv + 8),
            std::vector<float>(8, 0.0f));
  for (int tile = 32; tile < 40; tile++)
    for (int i = 0; i < 8; i++)
      for (int k = 0; k < 8; k++)
        EXPECT_EQ(t->treadmark_types[tile][i].tread_uv[k], 0.0f);
  treadmark_slots_free(&slots);
}

TEST(TerrainTreadmark, NoNamesNoAtlas) {
  terrain_ptr t = terrain_flat(3, 1.0f);
  t->tile_count = 2;
  // The type is valid but names no image, so there is nothing to load and no atlas is made.
  t->treadmark_types[0][0] = tread(2);
  treadmark_slots slots;
  EXPECT_FALSE(treadmark_slots_make(t.get(), fake_load, &slots));
  EXPECT_EQ(slots.count, 0);
  // tread() had set this coordinate to 0.125, so the 0 shows that coordinates are cleared even
  // when the call fails.
  EXPECT_EQ(t->treadmark_types[0][0].tread_uv[1], 0.0f);
}

}  // namespace
