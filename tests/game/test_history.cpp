// The state-history rings: storing in tic order, the bracket search, the
// field blenders and the interpolation step's fraction.
#include "game/history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Gives every byte the same value, so a test can recognise a stored frame by any one of its bytes.
bike_state_frame frame_with(uint8_t fill) {
  bike_state_frame f;
  memset(f.bytes, fill, sizeof f.bytes);
  return f;
}

class History : public ::testing::Test {
 protected:
  // The rings are global and outlive a test, so each test starts from emptied ones.
  void SetUp() override { state_history_reset(); }
  const state_history &ring(int32_t slot = 3) { return state_histories[slot]; }
  // Each frame is filled with the low byte of its tic, so frame and tic can be checked against
  // each other after a move. Tics from 256 up wrap: 400 fills with 144.
  void store(std::initializer_list<int32_t> tics, int32_t slot = 3) {
    for (int32_t t : tics) {
      bike_state_frame f = frame_with((uint8_t)t);
      add_state_to_history(slot, &f, t);
    }
  }
  // The ring's tics from the oldest to head.
  std::vector<int32_t> order(int32_t slot = 3) {
    // Walks from the entry after head, the oldest in a full ring, round to head itself. The mask
    // wraps negative indices and needs a power of two for the length: with 128 entries and head 3,
    // the first step gives -124 & 127 = 4. Entries with a negative tic are unused and are skipped.
    const state_history &h = ring(slot);
    std::vector<int32_t> out;
    for (int32_t n = HISTORY_LENGTH - 1; n >= 0; n--) {
      int32_t i = (h.head - n) & (HISTORY_LENGTH - 1);
      if (h.tics[i] >= 0)
        out.push_back(h.tics[i]);
    }
    return out;
  }
};

}  // namespace

TEST_F(History, StoresInTicOrderAndKeepsTheFirstFrameOfATic) {
  // Head advances before a frame is written, so after a reset the first frame lands at index 1 and
  // index 0 stays unused.
  store({10, 20, 30});
  EXPECT_EQ(ring().tics[0], -1);
  EXPECT_EQ(ring().tics[1], 10);
  EXPECT_EQ(ring().tics[2], 20);
  EXPECT_EQ(ring().tics[3], 30);
  EXPECT_EQ(ring().head, 3);
  EXPECT_EQ(ring().count, 3);
  bike_state_frame other = frame_with(99);
  add_state_to_history(3, &other, 20);
  EXPECT_EQ(ring().head, 3);
  EXPECT_EQ(ring().count, 3);
  EXPECT_EQ(ring().frames[2].bytes[0], 20) << "the first frame of tic 20 stays";

  // A late tic is inserted in order: 30 moves from index 3 to 4, head follows it, and 25 takes
  // index 3.
  store({25});
  EXPECT_EQ(order(), (std::vector<int32_t>{10, 20, 25, 30}));
  EXPECT_EQ(ring().tics[ring().head], 30);
  EXPECT_EQ(ring().frames[ring().head].bytes[0], 30) << "frames move with their tics";
  EXPECT_EQ(ring().frames[3].bytes[0], 25);
  EXPECT_EQ(order(4), std::vector<int32_t>{}) << "rings are per slot";
}

TEST_F(History, AFullRingLosesItsOldestAndDropsOlderFrames) {
  // Stores the tics 2 to 400 in steps of two. The last 128 of them remain, so the oldest is 2 * 73
  // = 146.
  for (int32_t t = 1; t <= 200; t++)
    store({t * 2});
  std::vector<int32_t> o = order();
  ASSERT_EQ(o.size(), 128u);
  EXPECT_EQ(o.front(), 146);
  EXPECT_EQ(o.back(), 400);
  EXPECT_EQ(ring().count, 128);
  store({100});  // older than all of it
  EXPECT_EQ(order().front(), 146);
  store({147});  // between the two oldest: the oldest goes
  o = order();
  EXPECT_EQ(o.size(), 128u);
  EXPECT_EQ(o[0], 147);
  EXPECT_EQ(o[1], 148);
  EXPECT_EQ(o.back(), 400);
}

TEST_F(History, SlotOutOfRangeStoresNothing) {
  bike_state_frame f = frame_with(1);
  add_state_to_history(-1, &f, 5);
  add_state_to_history(160, &f, 5);
  // Looks at every ring, so a write that strayed into another slot would show too.
  for (const state_history &h : state_histories)
    EXPECT_EQ(h.count, 0);
  int32_t lower, upper;
  EXPECT_EQ(history_find_bracket(160, 5, &lower, &upper), 0);
}

TEST_F(History, BracketsTheTicOrTheNearestPair) {
  int32_t lower = -5, upper = -5;
  EXPECT_EQ(history_find_bracket(3, 25, &lower, &upper), 0) << "empty ring";
  store({10, 20, 30});
  struct bracket_case {
    int32_t tic, lower_tic, upper_tic;
  } cases[] = {
      {25, 20, 30}, {30, 20, 30}, {35, 20, 30},  // past the newest: the extrapolation pair
      {5, 10, 20},  {10, 10, 20}, {-7, 10, 20},  // before the oldest
      {11, 10, 20},
  };
  // The search returns ring indices, not tics, so the tics are looked up through them. A tic equal
  // to the newest, 30, has it as the upper end, and one equal to the oldest, 10, has it as the
  // lower.
  for (const bracket_case &c : cases) {
    ASSERT_EQ(history_find_bracket(3, c.tic, &lower, &upper), 1) << c.tic;
    EXPECT_EQ(ring().tics[lower], c.lower_tic) << c.tic;
    EXPECT_EQ(ring().tics[upper], c.upper_tic) << c.tic;
  }
  store({50}, 7);
  for (int32_t t : {0, 50, 90}) {
    ASSERT_EQ(history_find_bracket(7, t, &lower, &upper), 1);
    EXPECT_EQ(lower, upper) << "a single frame: both ends are it";
    EXPECT_EQ(ring(7).tics[lower], 50);
  }
  // A full ring and a tic before all of it: the oldest pair.
  for (int32_t t = 1; t <= 128; t++)
    store({t * 10}, 9);
  // The 128 stores have brought head round to index 0, with the oldest frame at index 1. The
  // search must stop there and not wrap on to the newest.
  ASSERT_EQ(history_find_bracket(9, 3, &lower, &upper), 1);
  EXPECT_EQ(ring(9).tics[lower], 10);
  EXPECT_EQ(ring(9).tics[upper], 20);
}

// A full turn is 255 steps, so 0 and 255 are the same angle. From 250 to 9 is 9 - 250 + 255 = 14
// steps forward, half of it gives 257, which wraps to 2. The blend never takes the shorter way
// back: 100 towards 61 goes 216 steps forward and is at 208 halfway.
TEST(HistoryBlend, WheelAnglesTurnForwardAcrossTheWrap) {
  struct angle_case {
    uint8_t a, b, out;
  } cases[] = {
      {250, 9, 2}, {10, 200, 105}, {200, 11, 233}, {60, 100, 80}, {100, 61, 208}, {0, 255, 0}, {255, 0, 0},
  };
  for (const angle_case &c : cases) {
    uint8_t out = 77;
    state_lerp_angle8(&out, &c.a, &c.b, 0.5f);
    EXPECT_EQ(out, c.out) << (int)c.a << " towards " << (int)c.b;
  }
}

TEST(HistoryBlend, FieldsBlendClampAndRound) {
  // Multi-byte fields are stored low byte first; the 16-bit blend below uses the first two bytes
  // of the same arrays.
  uint8_t a[3] = {0, 0, 0}, b[3] = {0xff, 0xff, 0xff}, out[3];
  state_lerp_24(out, a, b, 0.5f);
  EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16, 8388608);  // 8388607.5 rounds up
  state_lerp_24(out, a, b, 3.0f);
  EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16, 16777215) << "clamped to the range";
  // Unclamped this would be 16777215 - 3 * 16777215, far below zero, and must stop at 0 rather
  // than wrap.
  state_lerp_24(out, b, a, 3.0f);
  EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16, 0);
  state_lerp_16(out, a, b, 0.25f);
  EXPECT_EQ(out[0] | out[1] << 8, 16384);  // 16383.75
  uint8_t x = 10, y = 20, o;
  state_lerp_8(&o, &x, &y, 0.5f);
  EXPECT_EQ(o, 15);
}

// A quaternion and its negative are the same rotation, but their plain average is zero and has no
// direction. The result may come out with either sign, hence the absolute values below.
TEST(HistoryBlend, OppositeQuaternionsBlendWithoutVanishing) {
  float q[4] = {0.6f, 0.8f, 0, 0};
  float minus_q[4] = {-0.6f, -0.8f, 0, 0};
  float a[4];
  memcpy(a, q, sizeof a);
  // The first argument is both the older end and the result, so the blend overwrites it.
  state_lerp_quat(a, minus_q, 0.5f);
  double n = 0;
  for (float c : a)
    n += (double)c * c;
  EXPECT_NEAR(n, 1.0, 1e-6);
  EXPECT_NEAR(std::fabs(a[0]), 0.6, 1e-6);
  EXPECT_NEAR(std::fabs(a[1]), 0.8, 1e-6);
  // A quarter turn about y halfway from the identity: an eighth turn.
  float id[4] = {1, 0, 0, 0}, turn[4] = {(float)std::sqrt(0.5), 0, (float)std::sqrt(0.5), 0};
  state_lerp_quat(id, turn, 0.5f);
  EXPECT_NEAR(id[0], std::cos(M_PI / 8), 1e-6);
  EXPECT_NEAR(id[2], std::sin(M_PI / 8), 1e-6);
}

TEST(HistoryBlend, PositionsExtrapolateWhileTheRestStopsAtTheNewerFrame) {
  bike_state_frame a = frame_with(0), b = frame_with(0);
  // Position x 100 -> 104 of 16777215; steering 10 -> 20; state byte kept.
  a.bytes[0] = 100;
  b.bytes[0] = 104;
  a.bytes[17] = 10;
  b.bytes[17] = 20;
  a.bytes[36] = 5;
  b.bytes[36] = 9;
  // Sets the lowest bit in the newer frame only, so that at a fraction of 1 it would reach the
  // output if the blend did not clear it.
  b.bytes[18] = 3;
  // Frame quaternions: the identity in both (w = 1 encodes as 65535).
  for (bike_state_frame *f : {&a, &b})
    for (int off : {9, 26}) {
      // Four 16-bit components, low byte first, with w in front. Left at zero they would all
      // decode to the bottom of the range, which is no unit quaternion.
      f->bytes[off] = 0xff;
      f->bytes[off + 1] = 0xff;
      for (int k = 2; k < 8; k += 2) {
        f->bytes[off + k] = 0xff;
        f->bytes[off + k + 1] = 0x7f;  // 32767: just under 0
      }
    }
  bike_state_frame out;
  // A fraction of 17 carries the position to 100 + 17 * 4 = 168, still within its low byte, while
  // steering stops at the newer frame's 20.
  state_blend_frame(&out, &a, &b, 17.0f);  // t = 200 over 100 -> 104, capped at 168
  EXPECT_EQ(out.bytes[0], 100 + 17 * 4);
  EXPECT_EQ(out.bytes[17], 20) << "other fields use min(f, 1)";
  EXPECT_EQ(out.bytes[36], 5) << "state byte of the older frame";
  EXPECT_EQ(out.bytes[18] & 1, 0) << "reserved bit cleared";
  state_blend_frame(&out, &a, &b, 0.5f);
  EXPECT_EQ(out.bytes[0], 102);
  EXPECT_EQ(out.bytes[17], 15);
}
