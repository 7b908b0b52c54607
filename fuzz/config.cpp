// The settings file "@config" read from memory, line by line, as start-up
// reads it: lines up to and past 1023 bytes, "=" anywhere, key and axis
// bindings, the setup keys and stability. After the read every slider lies
// in its range and is finite, no binding's value is NaN, and writing the
// settings, reading that file back and writing again gives the same bytes.
// The files live in a scratch user folder; every input starts from the
// defaults (the file the first call wrote) and the interned texts are
// emptied between inputs.
#include "core/stream.h"
#include "core/text.h"
#include "frontend/config.h"
#include "frontend/control_bindings.h"
#include "frontend/setup.h"
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_settings.h"
#include "state/control_bindings.h"
#include "state/settings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

static std::string saved_config() {
  fuzz_require(config_save() == 1);
  return fuzz_scratch::read_named("@config");
}

static void read_text(const std::string &text) {
  stream *s = stream_open_memory(text.data(), text.size());
  fuzz_require(s != nullptr);
  config_read(s);
  stream_close(s);
}

// Bindings back to the defaults and no interned text left; then the
// defaults' file.
static void start_from(const std::string &defaults) {
  control_bindings_reset();
  setting_track_folder = "rabbithill";
  string_intern_reset_for_tests();
  read_text(defaults);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string defaults;
  if (defaults.empty()) {
    fuzz_scratch::start_once("config");
    setup_records_init();
    defaults = saved_config();
  }
  start_from(defaults);
  read_text(std::string((const char *)data, size));

  fuzz_settings::require_sliders_in_range();
  fuzz_settings::require_setup_choices_in_range();
  for (const control_binding &b : control_bindings) {
    fuzz_require(!(b.key_name && b.axis_name));
    for (float r : {-1.0f, -0.5f, 0.0f, 0.25f, 1.0f, b.axis_zero, b.axis_one}) {
      const float v = control_binding_axis_value(&b, r);
      fuzz_require(std::isfinite(v) && v >= 0.0f && v <= 1.0f);
    }
  }

  const std::string first = saved_config();
  fuzz_require(config_load() == 1);
  const std::string second = saved_config();
  if (first != second) {
    fprintf(stderr, "first write:\n%s\nsecond write:\n%s\n", first.c_str(), second.c_str());
    fuzz_require(false);
  }
  start_from(defaults);
  return 0;
}
