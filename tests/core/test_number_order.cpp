// smaller_number and larger_number answer as fmin and fmax do.
#include "core/number_order.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NumberOrder, AnswersAsFminAndFmax) {
  const float inf = INFINITY, nan = NAN;
  const float values[] = {-inf, -3.5f, -1e-30f, 0.0f, 2.0f, 2.0f, 1e30f, inf, nan};
  for (float a : values)
    for (float b : values) {
      float lo = smaller_number(a, b), hi = larger_number(a, b);
      float flo = std::fmin(a, b), fhi = std::fmax(a, b);
      if (std::isnan(flo))
        EXPECT_TRUE(std::isnan(lo)) << a << " " << b;
      else
        EXPECT_EQ(lo, flo) << a << " " << b;
      if (std::isnan(fhi))
        EXPECT_TRUE(std::isnan(hi)) << a << " " << b;
      else
        EXPECT_EQ(hi, fhi) << a << " " << b;
    }
  // A NaN gives way to the number on either side.
  EXPECT_EQ(smaller_number(nan, 1.5f), 1.5f);
  EXPECT_EQ(larger_number(-2.0f, nan), -2.0f);
}

}  // namespace
