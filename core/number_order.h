// fmin and fmax without the library call (the compiler does not inline
// them unless NaNs and signed zeros are waived): a NaN gives way to a
// number, as there. Of two equal numbers either may come back, so +0 and
// -0 are not told apart: for values that are only compared.
#pragma once

#include <cmath>

// The smaller of a and b; the other one when one is NaN.
inline float smaller_number(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : a < b ? a : b; }
// The larger of a and b; the other one when one is NaN.
inline float larger_number(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : a > b ? a : b; }
