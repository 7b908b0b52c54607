// Erosion: message coding against a message built by hand, per-wheel
// sampling and batching, the queue's decoding, budget and viewer deferral,
// and what processing does to the ground.
#include "terrain/erode_message.h"
#include "terrain/erode_queue.h"
#include "terrain/erode_sample.h"
#include "terrain/terrain.h"

#include "core/console.h"
#include "core/stream.h"
#include "state/game_state.h"
#include "physics_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

terrain_record ground;
std::vector<std::string> sent;

void capture(const uint8_t *message, int32_t length) { sent.emplace_back((const char *)message, (size_t)length); }

void set_tiles(const std::string &text) { fixture::read_tiles(&ground, text); }

class Erosion : public fixture::physics {
 protected:
  void make_ground(int bits, float spacing) {
    tile_tread_names_free(&ground);
    terrain_grid_free(&ground);
    ASSERT_EQ(terrain_grid_create(&ground, bits, spacing), 1);
    set_tiles("addtile\n");
    game_state.terrain = &ground;
  }
  void SetUp() override {
    fixture::physics::SetUp();
    make_ground(4, 2.0f);  // 64 ft square
    erode_queue_reset();
    erode_network_sink = capture;
    sent.clear();
    game_state.current_tic = 1000;
  }
  void TearDown() override {
    erode_network_sink = nullptr;
    game_state.terrain = nullptr;
    erode_queue_reset();
    tile_tread_names_free(&ground);
    terrain_grid_free(&ground);
    fixture::physics::TearDown();
  }
  double height_sum() const { return fixture::height_sum(ground); }
};

// ---------------------------------------------------------------- codes

TEST(ErodeCodes, Table) {
  EXPECT_EQ(erode_code_position(64.0f, 64.0f), 16777215u);
  EXPECT_EQ(erode_code_position(-3.0f, 64.0f), 0u);
  EXPECT_EQ(erode_code_position(100.0f, 64.0f), 16777215u);
  EXPECT_NEAR(erode_decode_position(erode_code_position(12.345f, 64.0f), 64.0f), 12.345f, 64.0f / 16777215);
  EXPECT_EQ(erode_code_box_min(-2000.0f), 0);
  EXPECT_EQ(erode_code_box_max(-2000.0f), 0);
  EXPECT_EQ(erode_code_box_max(1024.0f), 65535);
  // The 1/16 widening holds the true box.
  for (float v : {-1000.0f, -3.3f, 0.0f, 0.01f, 7.5f, 1000.0f}) {
    EXPECT_LE(erode_decode_box(erode_code_box_min(v)), v);
    EXPECT_GE(erode_decode_box(erode_code_box_max(v)), v);
  }
  // Forces: q / 32 - 1 approximates f; codes stay within 6 bits.
  for (float f : {-1.0f, -0.5f, 0.0f, 0.3f, 1.0f, 5.0f})
    EXPECT_NEAR(erode_decode_force(erode_code_force(f)), std::fmin(f, 1.0f), 1.0f / 32 + 1e-6);
  EXPECT_EQ(erode_code_force(1.0f), 63);
  EXPECT_EQ(erode_code_force(-1.0f), 0);
  // An empty box codes every step 0 instead of 0/0.
  EXPECT_EQ(erode_code_step(5.0f, 2.0f, 2.0f), 0);
  EXPECT_EQ(erode_code_step(NAN, 0.0f, 1.0f), 0);
}

// The message, byte by byte from the rules, for three samples.
std::string hand_message(float extent, const float xs[3], const float zs[3], const int fx[3], const int fz[3],
                         const int counts[3], float box[4], int codes[2][2]) {
  std::string m(25, '\0');
  m[0] = 1;
  float smallest[2] = {std::fmin(xs[1] - xs[0], xs[2] - xs[1]), std::fmin(zs[1] - zs[0], zs[2] - zs[1])};
  float largest[2] = {std::fmax(xs[1] - xs[0], xs[2] - xs[1]), std::fmax(zs[1] - zs[0], zs[2] - zs[1])};
  int box_codes[4];
  for (int k = 0; k < 2; k++) {
    box_codes[k] = (int)std::floor((smallest[k] - 1.0 / 16 + 1024) * 65535 / 2048 + 0.5);
    box_codes[2 + k] = (int)std::floor((largest[k] + 1.0 / 16 + 1024) * 65535 / 2048 + 0.5);
  }
  for (int k = 0; k < 4; k++) {
    m[1 + 2 * k] = (char)(box_codes[k] & 255);
    m[2 + 2 * k] = (char)(box_codes[k] >> 8);
    box[k] = (float)(box_codes[k] / 65535.0 * 2048 - 1024);
  }
  int px = (int)std::floor(xs[0] / extent * 16777215 + 0.5), pz = (int)std::floor(zs[0] / extent * 16777215 + 0.5);
  for (int k = 0; k < 3; k++) {
    m[9 + k] = (char)((px >> (8 * k)) & 255);
    m[12 + k] = (char)((pz >> (8 * k)) & 255);
  }
  auto force_bytes = [&](int at, int i) {
    m[at] = (char)((fx[i] << 2) | (counts[i] & 3));
    m[at + 1] = (char)((fz[i] << 2) | (counts[i] >> 2));
  };
  force_bytes(15, 0);
  double run[2] = {px / 16777215.0 * extent, pz / 16777215.0 * extent};
  const float *pos[2] = {xs, zs};
  for (int i = 1; i < 3; i++) {
    for (int k = 0; k < 2; k++) {
      double s = box[k], r = box[2 + k] - box[k], d = pos[k][i] - run[k];
      int c = d < s ? 0 : (int)std::floor((std::fmin(d, box[2 + k]) - s) * 255 / r + 0.5);
      m[17 + 4 * (i - 1) + k] = (char)c;
      codes[i - 1][k] = c;
      run[k] += c / 255.0 * r + s;
    }
    force_bytes(19 + 4 * (i - 1), i);
  }
  return m;
}

TEST_F(Erosion, AHandBuiltMessageDecodes) {
  const float xs[3] = {10.0f, 10.7f, 11.5f}, zs[3] = {20.0f, 20.3f, 19.9f};
  const int fx[3] = {63, 0, 40}, fz[3] = {32, 10, 5}, counts[3] = {15, 1, 6};
  float box[4];
  int codes[2][2];
  std::string m = hand_message(ground.extent, xs, zs, fx, fz, counts, box, codes);
  erode_receive((const uint8_t *)m.data(), (int32_t)m.size());
  ASSERT_EQ(erode_queue.count, 3);
  float rx = box[2] - box[0], rz = box[3] - box[1];
  for (int i = 0; i < 3; i++) {
    const erode_event &e = erode_queue.events[i];
    float tol_x = i ? rx / 510 + 1e-5f : ground.extent / 16777215, tol_z = i ? rz / 510 + 1e-5f : tol_x;
    EXPECT_NEAR(e.x, xs[i], tol_x) << i;
    EXPECT_NEAR(e.z, zs[i], tol_z) << i;
    EXPECT_EQ(e.count, counts[i]) << i;
    EXPECT_FLOAT_EQ(e.force_x, fx[i] / 64.0f * 2 - 1) << i;
    EXPECT_FLOAT_EQ(e.force_z, fz[i] / 64.0f * 2 - 1) << i;
  }
  // The encoder makes the same bytes from the same samples and box.
  erode_sample samples[3];
  for (int i = 0; i < 3; i++)
    samples[i] = {xs[i], zs[i], erode_decode_force((uint8_t)fx[i]), erode_decode_force((uint8_t)fz[i]), counts[i]};
  float true_box[4];
  true_box[0] = std::fmin(xs[1] - xs[0], xs[2] - xs[1]);
  true_box[1] = std::fmin(zs[1] - zs[0], zs[2] - zs[1]);
  true_box[2] = std::fmax(xs[1] - xs[0], xs[2] - xs[1]);
  true_box[3] = std::fmax(zs[1] - zs[0], zs[2] - zs[1]);
  uint8_t out[ERODE_MESSAGE_MAX];
  ASSERT_EQ(erode_message_encode(samples, 3, true_box, ground.extent, out), 25);
  EXPECT_EQ(std::string((const char *)out, 25), m);
}

TEST_F(Erosion, ShortForeignAndLongMessages) {
  std::string m(22, '\0');
  m[0] = 1;
  erode_receive((const uint8_t *)m.data(), 16);
  EXPECT_EQ(erode_queue.count, 0);
  m[0] = 2;
  erode_receive((const uint8_t *)m.data(), 22);
  EXPECT_EQ(erode_queue.count, 0);
  m[0] = 1;
  erode_receive((const uint8_t *)m.data(), 22);  // 17 + 4 + one stray byte
  EXPECT_EQ(erode_queue.count, 2);
  erode_receive(nullptr, 40);
  EXPECT_EQ(erode_queue.count, 2);
  // From outside a message may be longer than any batch: all its samples.
  std::string big(17 + 4 * 200, '\0');
  big[0] = 1;
  erode_receive((const uint8_t *)big.data(), (int32_t)big.size());
  EXPECT_EQ(erode_queue.count, 2 + 201);
}

TEST_F(Erosion, TheFullQueueDropsAndSaysSoOnce) {
  auto full_lines = [] {
    int n = 0;
    for (int i = 0; i < CONSOLE_LINE_COUNT; i++)
      n += strstr(console_lines.lines[i], "Erode queue full!") != nullptr;
    return n;
  };
  console_clear();
  erode_queue.queue_full_reported = 0;
  std::string m(17 + 4 * 63, '\0');
  m[0] = 1;
  for (int i = 0; i < ERODE_QUEUE_SIZE / 64; i++)
    erode_receive((const uint8_t *)m.data(), (int32_t)m.size());
  EXPECT_EQ(erode_queue.count, ERODE_QUEUE_SIZE);
  EXPECT_EQ(full_lines(), 0);
  erode_receive((const uint8_t *)m.data(), 17);  // the 131073rd
  EXPECT_EQ(erode_queue.count, ERODE_QUEUE_SIZE);
  EXPECT_EQ(full_lines(), 1);
  erode_receive((const uint8_t *)m.data(), (int32_t)m.size());
  EXPECT_EQ(full_lines(), 1);
  erode_queue_reset();
  EXPECT_EQ(erode_queue.queue_full_reported, 1);
}

// ---------------------------------------------------------------- sampling

// A wheel on flat ground pushed by the ground with force (gx, 500, gz) while
// its body moves at v along x; the contact point is moved by hand.
struct sampler {
  bike_wheel_contact contact;
  wheel_erode we;
  sampler(dBodyID body, float v, float gx, float gz) {
    memset(&contact, 0, sizeof contact);
    contact.body = body;
    dBodySetLinearVel(body, v, 0, 0);
    contact.depth = 0.1f;
    contact.feedback.f1[0] = gx;
    contact.feedback.f1[1] = 500;
    contact.feedback.f1[2] = gz;
    erode_batch_reset(&we);
  }
  void tic(float x, float z, int front = 0) {
    contact.point[0] = x;
    contact.point[2] = z;
    wheel_erode_update(&we, &contact, front);
    game_state.current_tic++;
  }
};

TEST_F(Erosion, AWheelOnTheSpotClosesFifteenTicSamples) {
  sampler s(body_at(0, 0, 0), 20, 200, 0);
  for (int t = 0; t < 15; t++)
    s.tic(30, 30.0f + 0.01f * t);
  EXPECT_EQ(s.we.sample_count, 0);
  EXPECT_EQ(s.we.pending, 15);
  s.tic(30, 30.2f);
  ASSERT_EQ(s.we.sample_count, 1);
  EXPECT_EQ(s.we.samples[0].count, 15);
  EXPECT_NEAR(s.we.samples[0].z, 30.07f, 1e-4);
  EXPECT_NEAR(s.we.samples[0].force_x, 1.0f, 1e-6);  // 200 >= erode_upper: length 1
  for (int t = 0; t < 15; t++)
    s.tic(30, 30.2f);
  ASSERT_EQ(s.we.sample_count, 2);
  EXPECT_EQ(s.we.samples[1].count, 15);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Erosion, FastTravelClosesEveryTicAndCarriesTheRest) {
  sampler s(body_at(0, 0, 0), 20, 200, 0);
  s.tic(1, 30);
  EXPECT_EQ(s.we.travel, 0.0f);
  const float expect[] = {0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f};
  for (int t = 0; t < 6; t++) {
    s.tic(1 + 1.5f * (t + 1), 30);
    EXPECT_EQ(s.we.sample_count, t + 1);
    EXPECT_EQ(s.we.samples[t].count, 1);
    EXPECT_FLOAT_EQ(s.we.travel, expect[t]) << t;
  }
}

TEST_F(Erosion, SixtyFifthSampleStartsTheNextBatch) {
  make_ground(6, 2.0f);  // 256 ft, room for 100 units of travel
  sampler s(body_at(0, 0, 0), 20, 200, 0);
  for (int t = 0; t <= 65; t++)
    s.tic(1 + 1.5f * t, 30);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 269u);
  ASSERT_EQ(s.we.sample_count, 1);
  EXPECT_FLOAT_EQ(s.we.samples[0].x, 1 + 1.5f * 64);
  // The message decodes to the 64 samples, each within r/510 of its place.
  erode_event ev[64];
  ASSERT_EQ(erode_message_decode((const uint8_t *)sent[0].data(), 269, ground.extent, ev, 64), 64);
  for (int i = 0; i < 64; i++) {
    EXPECT_NEAR(ev[i].x, 1 + 1.5f * i, 0.02f) << i;
    EXPECT_NEAR(ev[i].z, 30, 0.001f) << i;
    EXPECT_EQ(ev[i].count, 1);
  }
}

TEST_F(Erosion, IdleWheelSendsAfterSixtyFourTics) {
  sampler s(body_at(0, 0, 0), 20, 200, 0);
  s.tic(10, 10);
  s.tic(12, 10);  // one sample closed, one pending
  ASSERT_EQ(s.we.sample_count, 1);
  s.contact.depth = 0;  // off the ground
  for (int t = 0; t < 64; t++)
    s.tic(0, 0);
  EXPECT_TRUE(sent.empty());
  s.tic(0, 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 21u);  // both samples
  EXPECT_EQ(s.we.sample_count, 0);
  EXPECT_EQ(s.we.pending, 0);
  // A lone sample goes as 17 bytes.
  s.contact.depth = 0.1f;
  s.tic(20, 20);
  s.tic(22, 20);
  s.contact.depth = 0;
  for (int t = 0; t < 70; t++)
    s.tic(0, 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].size(), 21u);
  s.contact.depth = 0.1f;
  s.tic(30, 30);
  s.tic(30.1f, 30);
  erode_add_sample(&s.we);
  erode_send_batch(&s.we);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].size(), 17u);
}

TEST_F(Erosion, LongStepsSplitTheBatch) {
  make_ground(9, 4.0f);  // 4096 ft: room for steps past the codes' range
  sampler s(body_at(0, 0, 0), 20, 200, 0);
  // A range past 64 units (a rider put back to the start), then a first
  // step past 1024 units.
  const float path[] = {10, 12, 14, 100, 102, 104, 2000, 2002};
  for (float x : path)
    s.tic(x, 50);
  erode_add_sample(&s.we);
  erode_send_batch(&s.we);
  // Batches 10 12 14 | 100 102 104 | 2000 2002: the step of 86 widens the
  // range past 64, the step of 1896 is past the codes' range.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].size(), 25u);
  EXPECT_EQ(sent[1].size(), 25u);
  std::vector<float> xs;
  for (const std::string &m : sent) {
    erode_event ev[64];
    int n = erode_message_decode((const uint8_t *)m.data(), (int32_t)m.size(), ground.extent, ev, 64);
    for (int i = 0; i < n; i++) {
      ASSERT_TRUE(std::isfinite(ev[i].x) && std::isfinite(ev[i].z));
      xs.push_back(ev[i].x);
      EXPECT_NEAR(ev[i].force_x, 0.96875f, 1e-6);  // the force travels with the moved sample
    }
  }
  ASSERT_EQ(xs.size(), 8u);
  const float expect[] = {10, 12, 14, 100, 102, 104, 2000, 2002};
  for (int i = 0; i < 8; i++)
    EXPECT_NEAR(xs[i], expect[i], 0.5f) << i;
}

// A first step past 1024 units, at the second sample: the step box is
// still a point there, so only the step's own length can split the batch.
// The lone first sample goes alone and the far one starts the next batch,
// each decoding where it was taken (along x and along z).
TEST_F(Erosion, AFarSecondSampleStartsTheNextBatch) {
  make_ground(9, 4.0f);  // 4096 ft
  struct far_case {
    float x[3], z[3];
  } cases[] = {{{10, 1500, 1502}, {50, 50, 50}}, {{50, 50, 50}, {10, 1300, 1301}}};
  for (const far_case &c : cases) {
    sent.clear();
    sampler s(body_at(0, 0, 0), 20, 200, 0);
    for (int i = 0; i < 3; i++)
      s.tic(c.x[i], c.z[i]);
    erode_add_sample(&s.we);
    erode_send_batch(&s.we);
    ASSERT_EQ(sent.size(), 2u) << c.x[1] << " " << c.z[1];
    EXPECT_EQ(sent[0].size(), 17u) << "the first sample alone";
    std::vector<std::array<float, 2>> at;
    for (const std::string &m : sent) {
      erode_event ev[64];
      int n = erode_message_decode((const uint8_t *)m.data(), (int32_t)m.size(), ground.extent, ev, 64);
      for (int i = 0; i < n; i++)
        at.push_back({ev[i].x, ev[i].z});
    }
    ASSERT_EQ(at.size(), 3u);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(at[i][0], c.x[i], 0.5f) << i;
      EXPECT_NEAR(at[i][1], c.z[i], 0.5f) << i;
    }
  }
}

TEST_F(Erosion, AWheelAtRestOrWithoutForceTakesNoSample) {
  sampler still(body_at(0, 0, 0), 0, 200, 0);
  for (int t = 0; t < 20; t++)
    still.tic(30, 30);
  EXPECT_EQ(still.we.pending, 0);
  for (float v : tire_debug_values)
    EXPECT_EQ(v, 0.0f);
  sampler weak(body_at(0, 0, 0), 20, 40, 0);  // below erode_lower
  weak.tic(30, 30);
  EXPECT_EQ(weak.we.pending, 0);
  sampler slow(body_at(0, 0, 0), 9, 200, 0);  // below erode_off_speed
  slow.tic(30, 30);
  EXPECT_EQ(slow.we.pending, 0);
  // Just above erode_lower the sub-sample force is about 0.125 long.
  sampler faint(body_at(0, 0, 0), 20, 51, 0);
  faint.tic(30, 30);
  ASSERT_EQ(faint.we.pending, 1);
  EXPECT_NEAR(faint.we.accumulator[2], 0.125f + 0.875f / 100, 1e-5);
  char text[256];
  tire_debug_text(text, sizeof text);
  EXPECT_STREQ(text, "speed=20.00\nslip=0.00\nfx=-0.00\nfz=-51.00\npfx=-0.00\npfz=-51.00\n");
  tire_debug_text(text, 7);
  EXPECT_STREQ(text, "speed=");
}

TEST_F(Erosion, ZeroSpansAreSteps) {
  set_tiles("erode_off_speed 10\nerode_on_speed 10\nerode_lower 50\nerode_upper 50\n"
            "erode_slip_lower 2\nerode_slip_upper 2\naddtile\n");
  sampler fast(body_at(0, 0, 0), 12, 60, 0);
  fast.tic(30, 30);
  ASSERT_EQ(fast.we.pending, 1);
  EXPECT_FLOAT_EQ(fast.we.accumulator[2], 1.0f);
  sampler slow(body_at(0, 0, 0), 8, 60, 0);
  slow.tic(30, 30);
  EXPECT_EQ(slow.we.pending, 0);
  // Slip at the step: the full slip scale 1.5 (60 x 1.5 = 90 > 50).
  sampler slip(body_at(0, 0, 0), 12, 40, 0);
  slip.contact.point_velocity[0] = 3;
  slip.tic(30, 30);
  EXPECT_EQ(slip.we.pending, 1);
  EXPECT_TRUE(std::isfinite(slip.we.accumulator[2]));
}

// ---------------------------------------------------------------- processing

void queue_events(int n, float x, float z, float fx, float fz, int count = 4) {
  for (int i = 0; i < n; i++) {
    erode_queue.events[(erode_queue.head + erode_queue.count) % ERODE_QUEUE_SIZE] = {x, z, fx, fz, count};
    erode_queue.count++;
  }
}

TEST_F(Erosion, BudgetGrowsWithTheBacklog) {
  const struct {
    int queued, done;
  } cases[] = {{100, 4}, {10000, 19 + 28 + 4}, {3, 3}, {8192 + 640, 17 + 10 + 4}};
  for (const auto &c : cases) {
    erode_queue_reset();
    queue_events(c.queued, 32, 32, 0.5f, 0);
    erode_process(nullptr, 1.0f);
    EXPECT_EQ(erode_queue.count, c.queued - c.done) << c.queued;
  }
}

TEST_F(Erosion, InteriorEventsKeepTheHeightSum) {
  double before = height_sum();
  queue_events(4, 32, 32, 0.9f, 0.3f);
  queue_events(4, 30, 35, -0.5f, 0.2f, 15);
  queue_events(4, 33, 29, 0, 0, 9);  // force (0, 0): the dirt stays put
  while (erode_queue.count)
    erode_process(nullptr, 100.0f);
  double moved = 0;
  for (int i = 0; i < ground.side * ground.side; i++)
    moved += std::fabs(ground.heights[i]);
  ASSERT_GT(moved, 0.1);
  EXPECT_NEAR(height_sum(), before, 1e-3 * moved / 2);
  for (int i = 0; i < ground.side * ground.side; i++)
    ASSERT_TRUE(std::isfinite(ground.heights[i]));
  EXPECT_GT(ground.change_count, 1);
}

TEST_F(Erosion, LimitsScaleTheDigByDepthBelowTheLoadedSurface) {
  set_tiles("erode_limit 0 1 1\nerode_limit 2 0 0\nerode_displacement 30\naddtile\n");
  // The event sits on grid point (16, 16); its force pushes the dirt 30 ft
  // away, out of the dig's reach. Rate 2048 makes r = 1.
  const int centre = 16 * ground.side + 16;
  const float depth_below[] = {0, 1, 2, 3};
  const float scale[] = {1, 0.5f, 0, 0};
  for (int k = 0; k < 4; k++) {
    for (int i = 0; i < ground.side * ground.side; i++) {
      ground.heights[i] = 0;
      ground.heights_loaded[i] = depth_below[k];
    }
    queue_events(1, 32, 32, 1, 0, 2);
    erode_process(nullptr, 2048.0f);
    // Main dig count x a x erode_depth and inner dig erode_inner_depth x b.
    EXPECT_NEAR(ground.heights[centre], -(2 * scale[k] * 1 + 0.125f * scale[k]), 1e-5) << k;
  }
}

TEST_F(Erosion, SlopesOutsideTheLimitsChangeNothingButAreConsumed) {
  // The deposit point, 2 ft along -x on column 15, lies 1.5 higher:
  // slope 0.75 > erode_max_slope 0.5.
  for (int j = 0; j < ground.side; j++)
    for (int i = 0; i < ground.side; i++)
      ground.heights[j * ground.side + i] = i <= 15 ? 1.5f : 0;
  std::vector<float> copy(ground.heights, ground.heights + ground.side * ground.side);
  queue_events(1, 32, 32, 1, 0);
  erode_process(nullptr, 100.0f);
  EXPECT_EQ(erode_queue.count, 0);
  EXPECT_EQ(std::vector<float>(ground.heights, ground.heights + ground.side * ground.side), copy);
}

TEST_F(Erosion, EventsNearTheViewerWait) {
  const float viewer[3] = {32, 0, 37};  // 5 units from the event
  queue_events(3, 32, 32, 0.5f, 0);
  game_state.current_tic = 5000;
  erode_process(viewer, 10.0f);
  EXPECT_EQ(erode_queue.count, 3);
  EXPECT_EQ(erode_queue.erode_deadline, 5256);
  game_state.current_tic = 5256;
  erode_process(viewer, 10.0f);
  EXPECT_EQ(erode_queue.count, 3);  // not yet past the deadline
  game_state.current_tic = 5257;
  erode_process(viewer, 10.0f);  // past it: the viewer is ignored
  EXPECT_EQ(erode_queue.count, 0);
  EXPECT_EQ(erode_queue.erode_deadline, ERODE_NO_DEADLINE);
  // A far viewer holds nothing up; a backlog past 8192 overrides a near one.
  const float far[3] = {0, 0, 0};
  queue_events(2, 32, 32, 0.5f, 0);
  erode_process(far, 10.0f);
  EXPECT_EQ(erode_queue.count, 0);
  queue_events(8193, 32, 32, 0.5f, 0);
  erode_process(viewer, 10.0f);
  EXPECT_EQ(erode_queue.count, 8193 - (16 + 0 + 4));
}

TEST_F(Erosion, OfflineMessagesGoStraightToTheQueue) {
  erode_network_sink = nullptr;
  sampler s(body_at(0, 0, 0), 20, 200, 0);
  s.tic(10, 10);
  s.tic(12, 10);
  erode_add_sample(&s.we);
  erode_send_batch(&s.we);
  EXPECT_EQ(erode_queue.count, 2);
  EXPECT_NEAR(erode_queue.events[1].x, 12, 0.01f);
}

}  // namespace
