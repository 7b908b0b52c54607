// A bike setup file ("@setups/<name>") read line by line as "readsetup"
// reads it: each "key=value" line, its line end dropped, into
// setup_read_pair, then the stability's assists. Input: 4 bytes of a
// stability to apply afterwards (any int), then the file. After the read
// every slider is finite and in its range, every choice inside its list;
// stability_apply of any number gives a level in 0..4 with the assists in
// range; writing the setup, reading that file back and writing again gives
// the same bytes. Each input starts from the defaults (the setup the first
// call wrote), in a scratch user folder.
#include "core/stream.h"
#include "frontend/console_commands.h"
#include "frontend/setup.h"
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_settings.h"
#include "state/setup_records.h"

#include <cstdint>
#include <cstring>
#include <string>

static int write_setup(stream *s, void *) {
  setup_write(s);
  return 1;
}

static std::string written_setup() {
  fuzz_require(stream_save_replacing("@setups/fuzz", write_setup, nullptr) == 1);
  return fuzz_scratch::read_named("@setups/fuzz");
}

// What "readsetup" does with the file, the texture lists aside.
static void read_setup(const std::string &text) {
  stream *s = stream_open_memory(text.data(), text.size());
  fuzz_require(s != nullptr);
  for (char *pending : setup_pending_textures)
    pending[0] = 0;
  console_read_setup_lines(s);
  stream_close(s);
  setup_select_pending_textures();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string defaults;
  if (defaults.empty()) {
    fuzz_scratch::start_once("setups");
    setup_records_init();
    defaults = written_setup();
  }
  if (size < 4)
    return 0;
  int32_t stability;
  memcpy(&stability, data, 4);
  read_setup(defaults);
  read_setup(std::string((const char *)data + 4, size - 4));
  fuzz_settings::require_sliders_in_range();
  fuzz_settings::require_setup_choices_in_range();
  fuzz_require(strlen(setup_name.buffer) <= (size_t)setup_name.capacity);
  fuzz_require(strlen(setup_number.buffer) <= (size_t)setup_number.capacity);

  const std::string first = written_setup();
  read_setup(defaults);
  read_setup(first);
  const std::string second = written_setup();
  if (first != second) {
    fprintf(stderr, "first write:\n%s\nsecond write:\n%s\n", first.c_str(), second.c_str());
    fuzz_require(false);
  }

  const int level = stability_apply(stability);
  fuzz_require(level >= 0 && level <= 4);
  fuzz_settings::require_sliders_in_range();
  return 0;
}
