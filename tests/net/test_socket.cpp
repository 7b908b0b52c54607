// The socket layer: the name split (no look-up), the error names, an empty
// receive, and one datagram over loopback.
#include "net/net_socket.h"
#include "platform/velk_net.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

TEST(NetResolve, SplitsAtTheLastColonAndKeepsTheLowPortBits) {
  struct split_case {
    const char *name, *host;
    int port;
  };
  const split_case cases[] = {
      {"h:19801", "h", 19801},         // host and port
      {"h", "h", 19800},               // the default port
      {"h:abc", "h:abc", 19800},       // not a number: all of it is the host
      {"a:b:19801", "a:b", 19801},     // cut at the second colon
      {"h:85536", "h", 20000},         // the low 16 bits
      {"h:", "h:", 19800},             // nothing to read
      {"h:12x", "h:12x", 19800},       // a number must be all of the text
      {"[::1]:19802", "[::1]", 19802},
  };
  for (const split_case &c : cases) {
    char host[64];
    uint16_t port = 0;
    ASSERT_EQ(net_resolve_split(c.name, 19800, host, sizeof host, &port), 1) << c.name;
    EXPECT_STREQ(host, c.host) << c.name;
    EXPECT_EQ(port, c.port) << c.name;
  }
}

TEST(NetResolve, FillsAnIpv4RecordWithThePortInNetworkOrder) {
  net_address a;
  ASSERT_EQ(net_resolve(&a, "127.0.0.1:19801", 19800), 1);
  EXPECT_EQ(a.length, 16);
  uint16_t family;
  memcpy(&family, a.address, 2);
  EXPECT_EQ(family, 2);
  EXPECT_EQ(a.address[2], 19801 >> 8);
  EXPECT_EQ(a.address[3], 19801 & 0xff);
  EXPECT_EQ(a.address[4], 127);
  EXPECT_EQ(a.address[7], 1);
  EXPECT_EQ(net_address_port(&a), 19801);
  EXPECT_EQ(net_started, 1);
}

TEST(NetResolve, AFailedLookUpSetsNoErrorText) {
  net_address a;
  net_last_error = "stale";
  // An empty host fails without asking a name server.
  EXPECT_EQ(net_resolve(&a, ":19801", 19800), 0);
  EXPECT_EQ(net_last_error, nullptr);
}

TEST(NetErrors, SystemCodesMapOntoTheSocketLibraryNames) {
  struct error_case {
    int code;
    const char *name;  // null: no error worth reporting
  };
  const error_case cases[] = {
      {EAGAIN, nullptr},
      {EWOULDBLOCK, nullptr},
      {EINTR, nullptr},
      {ECONNREFUSED, "WSAECONNREFUSED"},
      {ECONNRESET, "WSAECONNRESET"},
      {EBADF, "WSAEBADF"},
      {EMSGSIZE, "WSAEMSGSIZE"},
      {EHOSTUNREACH, "WSAEHOSTUNREACH"},
      {ENOMEM, "WSA_NOT_ENOUGH_MEMORY"},
      {EPIPE, "32"},  // no name: its number
      {9999, "9999"},
  };
  for (const error_case &c : cases) {
    const char *text = net_error_text(c.code);
    if (!c.name)
      EXPECT_EQ(text, nullptr) << c.code;
    else
      EXPECT_STREQ(text, c.name) << c.code;
  }
}

TEST(NetSocket, AnEmptyReceiveIsMinusOneWithNoErrorText) {
  int s = net_open_udp();
  ASSERT_GE(s, 0);
  uint8_t buffer[64];
  net_address from;
  net_last_error = "stale";
  EXPECT_EQ(net_receive(s, buffer, sizeof buffer, &from), -1);
  EXPECT_EQ(net_last_error, nullptr);
  net_close(s);
}

TEST(NetSocket, ADatagramCrossesLoopbackWithItsSender) {
  int a = net_open_udp(), b = net_open_udp();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  ASSERT_EQ(velk_udp_bind(b, loopback, 0), 1);
  net_address to;
  net_address_ipv4(&to, loopback, (uint16_t)velk_udp_local_port(b));
  ASSERT_EQ(net_send(a, "hello", 5, &to), 5);
  ASSERT_EQ(velk_udp_wait(b, 1000), 1);
  char buffer[16] = {};
  net_address from;
  ASSERT_EQ(net_receive(b, buffer, sizeof buffer, &from), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(from.address[4], 127);
  EXPECT_NE(net_address_port(&from), 0);
  // The same host on another port is another sender.
  net_address other = from;
  other.address[3] ^= 1;
  EXPECT_EQ(net_address_equal(&from, &from), 1);
  EXPECT_EQ(net_address_equal(&from, &other), 0);
  net_close(a);
  net_close(b);
}
