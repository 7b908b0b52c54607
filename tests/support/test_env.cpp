// Linked into every test executable: tests never open a real sound device
// and never wait on a message box that nobody will click.
#include <cstdlib>

namespace {
struct test_environment {
  test_environment() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("TORVALE_NO_MESSAGE_BOX", "1", 1);
  }
} environment_for_tests;
}  // namespace
