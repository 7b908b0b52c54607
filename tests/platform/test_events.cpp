// The event ring: time order, arrival order on equal stamps, the full ring,
// the "before" read; the clock's order rule and sleeps.
#include "platform/velk.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Clock, EarlierFollowsSecondsThenMicroseconds) {
  struct { int32_t s1, u1, s2, u2; int earlier; } cases[] = {
      {1, 0, 2, 0, 1}, {2, 0, 1, 0, 0}, {5, 5000, 5, 5000, 0}, {5, 4000, 5, 5000, 1},
      {4, 999000, 5, 0, 1}, {5, 0, 4, 999000, 0}, {-1, 0, 0, 0, 1},
  };
  for (auto &c : cases)
    EXPECT_EQ(velk_time_earlier(c.s1, c.u1, c.s2, c.u2), c.earlier) << c.s1 << "," << c.u1 << " vs " << c.s2 << "," << c.u2;
}

TEST(Clock, MillisecondStampsAndSleepLength) {
  int32_t s, u;
  velk_time_now(&s, &u);
  EXPECT_EQ(u % 1000, 0);
  EXPECT_GE(u, 0);
  EXPECT_LT(u, 1000000);
  int64_t t0 = velk_time_ms();
  velk_sleep(0, 2500);
  int64_t waited = velk_time_ms() - t0;
  // At least 2.5 ms as far as a millisecond clock can tell.
  EXPECT_GE(waited, 2);
  velk_sleep(0, 0);
}

static velk_event_ring fresh_ring() {
  velk_event_ring r{};
  return r;
}

TEST(Ring, PressAndReleaseAndTimeOrder) {
  velk_event_ring r = fresh_ring();
  velk_event_push(&r, 0x1000 + 0x2D, 1, 10, 0);
  velk_event_push(&r, 0x1000 + 0x2D, 0, 10, 5000);
  EXPECT_EQ(r.codes[1] & VELK_RELEASE_BIT, VELK_RELEASE_BIT);
  // A late arrival stamped earlier is read first; equal stamps keep order.
  velk_event_push(&r, 0x2000, 1, 10, 2000);
  velk_event_push(&r, 0x2001, 1, 10, 2000);
  uint32_t code;
  int pressed;
  int32_t s, u;
  std::vector<uint32_t> order;
  std::vector<int> presses;
  while (velk_event_take(&r, &code, &pressed, &s, &u)) {
    order.push_back(code);
    presses.push_back(pressed);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{0x102D, 0x2000, 0x2001, 0x102D}));
  EXPECT_EQ(presses, (std::vector<int>{1, 1, 1, 0}));
}

TEST(Ring, FullRingDropsTheNewest) {
  velk_event_ring r = fresh_ring();
  for (int i = 0; i < 256; i++)
    velk_event_push(&r, (uint32_t)i, 1, 100, i * 1000);
  velk_event_push(&r, 0x999, 1, 1, 0);  // earliest of all, still dropped
  EXPECT_EQ(r.count, 256);
  uint32_t code;
  int pressed;
  ASSERT_TRUE(velk_event_take_untimed(&r, &code, &pressed));
  EXPECT_EQ(code, 0u);
  // Wrap around the end of the arrays keeps order.
  velk_event_push(&r, 0x500, 1, 200, 0);
  int n = 1;
  uint32_t last = 0;
  while (velk_event_take_untimed(&r, &code, &pressed)) {
    n++;
    last = code;
  }
  EXPECT_EQ(n, 257);
  EXPECT_EQ(last, 0x500u);
}

TEST(Ring, TakeBeforeLeavesLaterEvents) {
  velk_event_ring r = fresh_ring();
  velk_event_push(&r, 0x1001, 1, 50, 500000);
  uint32_t code;
  int pressed;
  EXPECT_FALSE(velk_event_take_before(&r, &code, &pressed, 50, 499000));
  EXPECT_EQ(r.count, 1);
  EXPECT_TRUE(velk_event_take_before(&r, &code, &pressed, 50, 500000));
  EXPECT_EQ(code, 0x1001u);
  EXPECT_FALSE(velk_event_take_before(&r, &code, &pressed, 99, 0));
}
