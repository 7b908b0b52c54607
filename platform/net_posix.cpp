// Datagram sockets on BSD sockets: getaddrinfo for look-ups, O_NONBLOCK
// sockets, errno as the error code.
#include "platform/velk_net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// errno of the last failure here: later library calls (the log, stdio)
// may overwrite errno itself before the caller asks.
static int last_error;

// address is written only on success. A failed look-up returns 0 without touching last_error,
// since getaddrinfo reports failures through its own codes.
int velk_resolve_ipv4(const char *host, uint8_t address[4]) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may list the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
    return 0;
  int ok = 0;
  for (addrinfo *a = found; a; a = a->ai_next)
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      memcpy(address, &((const sockaddr_in *)a->ai_addr)->sin_addr, 4);
      ok = 1;
      break;
    }
  freeaddrinfo(found);
  return ok;
}

int velk_udp_open() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    last_error = errno;
    return -1;
  }
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
    // Saved before close, which may set errno itself.
    last_error = errno;
    close(s);
    return -1;
  }
  return s;
}

void velk_udp_close(int socket) {
  if (socket >= 0)
    close(socket);
}

int velk_udp_bind(int socket, const uint8_t address[4], uint16_t port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  // Stored unchanged, so port must already be in network byte order; velk_udp_local_port returns
  // host order.
  a.sin_port = port;
  memcpy(&a.sin_addr, address, 4);
  if (bind(socket, (const sockaddr *)&a, sizeof a) < 0) {
    last_error = errno;
    return 0;
  }
  return 1;
}

int velk_udp_send(int socket, const void *data, int32_t length, const void *address, int32_t address_length) {
  sockaddr_storage to;
  if (address_length < 0 || address_length > (int32_t)sizeof to || length < 0) {
    last_error = EINVAL;
    return -1;
  }
  memset(&to, 0, sizeof to);
  // The copy gives sendto a properly aligned address whatever the caller's buffer; the length
  // check above keeps it within bounds.
  memcpy(&to, address, (size_t)address_length);
  ssize_t n = sendto(socket, data, (size_t)length, 0, (const sockaddr *)&to, (socklen_t)address_length);
  if (n < 0) {
    last_error = errno;
    return -1;
  }
  return (int)n;
}

int velk_udp_receive(int socket, void *buffer, int32_t capacity, void *address, int32_t *address_length) {
  sockaddr_storage from;
  socklen_t from_length = sizeof from;
  memset(&from, 0, sizeof from);
  // The socket never blocks: with nothing queued this fails with EAGAIN or EWOULDBLOCK. A result
  // of 0 is an empty datagram, and one longer than capacity loses its tail.
  ssize_t n = recvfrom(socket, buffer, capacity > 0 ? (size_t)capacity : 0, 0, (sockaddr *)&from, &from_length);
  if (n < 0) {
    last_error = errno;
    return -1;
  }
  // address_length carries the room in and the bytes copied out: room for 8 with a 16-byte sender
  // address copies and reports 8.
  int32_t room = *address_length;
  int32_t used = (int32_t)from_length < room ? (int32_t)from_length : room;
  if (used > 0)
    memcpy(address, &from, (size_t)used);
  *address_length = used;
  return (int)n;
}

int velk_udp_local_port(int socket) {
  sockaddr_in a;
  socklen_t n = sizeof a;
  if (getsockname(socket, (sockaddr *)&a, &n) < 0 || a.sin_family != AF_INET)
    return 0;
  return ntohs(a.sin_port);
}

int velk_udp_wait(int socket, int32_t timeout_ms) {
  pollfd p = {socket, POLLIN, 0};
  // A timeout of 0 only checks and a negative one waits without limit; time-outs and poll failures
  // both give 0.
  return poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN);
}

// Successful calls don't clear this, so it means something only right after a call that recorded a
// failure.
int velk_net_error() { return last_error; }
