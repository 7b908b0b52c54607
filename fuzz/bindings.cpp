// One binding value as the settings file holds it ("(k)name", a bare name,
// "(zero,one)axis"), then the binding's value for fuzzed axis readings.
// Input: four readings (4 bytes each, any float bits), then the value
// text. Every value is finite and in 0..1, also with the two ends made
// equal (then 0), and the parse keeps exactly one of key and axis.
#include "core/text.h"
#include "frontend/config.h"
#include "fuzz/fuzz_require.h"
#include "state/control_bindings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

static void require_values(const control_binding &b, const float *readings) {
  for (int i = 0; i < 4; i++)
    for (float r : {readings[i], -readings[i], b.axis_zero, b.axis_one, 0.0f, 1.0f, -1.0f}) {
      const float v = control_binding_axis_value(&b, r);
      fuzz_require(std::isfinite(v) && v >= 0.0f && v <= 1.0f);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 16)
    return 0;
  float readings[4];
  memcpy(readings, data, sizeof readings);
  const std::string value((const char *)data + 16, size - 16);
  control_binding b = {};
  b.axis_zero = b.axis_one = NAN;  // the parse must set both
  config_parse_binding(&b, value.c_str());
  fuzz_require((b.key_name != nullptr) != (b.axis_name != nullptr));
  fuzz_require(b.event_code == 0 && b.axis_handle == nullptr);
  fuzz_require(!b.key_name || (b.axis_zero == 0.0f && b.axis_one == 1.0f));
  require_values(b, readings);
  for (int i = 0; i < 4; i++)
    if (std::isfinite(readings[i])) {
      b.axis_zero = b.axis_one = readings[i];
      require_values(b, readings);
      fuzz_require(control_binding_axis_value(&b, readings[i]) == 0.0f);
    }
  string_intern_reset_for_tests();
  return 0;
}
