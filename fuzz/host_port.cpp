// The "host[:port]" split a server name goes through before its look-up,
// without the look-up. The first byte picks the host buffer's size (0..63),
// the next two the default port; the rest is the name. The host must be
// the name, or the name before its last ':' when the text after that reads
// as a decimal number, cut to the buffer and terminated inside it; the
// port is that number's low 16 bits, else the default.
#include "fuzz/fuzz_require.h"
#include "net/net_socket.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  const int32_t room = data[0] & 63;
  const int32_t default_port = data[1] | data[2] << 8 | (data[1] & 0x80) << 9;  // sometimes past 16 bits
  std::string name((const char *)data + 3, size - 3);
  name = name.c_str();  // the name ends at its first NUL
  // Exactly room bytes, so a write past them is a sanitizer report.
  std::vector<char> host(room > 0 ? room : 1, '\x7f');
  uint16_t port = 0xbeef;
  fuzz_require(net_resolve_split(name.c_str(), default_port, room > 0 ? host.data() : nullptr, room, &port) == 1);

  size_t host_length = name.size();
  uint16_t want_port = (uint16_t)(default_port & 0xffff);
  const size_t colon = name.rfind(':');
  if (colon != std::string::npos) {
    const char *after = name.c_str() + colon + 1;
    char *end = nullptr;
    long long v = strtoll(after, &end, 10);
    if (end != after && *end == 0) {
      host_length = colon;
      want_port = (uint16_t)((unsigned long long)v & 0xffff);
    }
  }
  fuzz_require(port == want_port);
  if (room > 0) {
    const size_t n = host_length < (size_t)room - 1 ? host_length : (size_t)room - 1;
    fuzz_require(memchr(host.data(), 0, room) == host.data() + n);
    fuzz_require(memcmp(host.data(), name.data(), n) == 0);
  }
  return 0;
}
