// The socket layer over the platform's datagram sockets. The error names
// are those callers print and logs have always shown (the Winsock names);
// system error numbers are mapped onto them.
#include "net/net_socket.h"

#include "core/mem.h"
#include "platform/velk_net.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Wraps the platform's datagram calls in address records and one shared error text. Resolving or
// opening starts the layer on demand, so no explicit startup call has to come first. Resolving,
// opening, sending and receiving clear the error text on entry, and the last three set it again
// from the system's error number on failure. A caller therefore has to read it before its next
// call here.
int32_t net_started;
const char *net_last_error;
// Shared by all codes without a name: net_last_error may point here, and the next such code
// overwrites the text.
static char error_number_text[NET_ERROR_TEXT_SIZE];

void net_startup() {
  // The BSD socket library needs no start; the flag keeps the contract.
  net_started = 1;
}

void net_cleanup() {
  net_started = 0;
}

// Reads the whole text as a decimal integer (an optional sign, at least one
// digit, nothing after); 1 with *value, else 0.
static int read_decimal(const char *text, long long *value) {
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(text, &end, 10);
  // Rejects a text without digits, where end never moves, and one with trailing characters such as
  // "80x".
  if (end == text || *end != 0)
    return 0;
  // Out of range numbers saturate; their low 16 bits are used either way.
  *value = v;
  return 1;
}

// Works on a copy because name is const and the host must be cut at the colon. host_text and
// host_length first describe the whole name and move to the copy only when the text after the
// colon reads as a number, so "host:abc" stays whole and keeps the default port.
int net_resolve_split(const char *name, int32_t default_port, char *host, int32_t size, uint16_t *port) {
  const char *colon = strrchr(name, ':');
  uint32_t number = (uint32_t)default_port;
  const char *host_text = name;
  size_t host_length = strlen(name);
  char *copy = nullptr;
  if (colon) {
    size_t n = strlen(name);
    copy = (char *)mem_alloc(n + 1);
    if (!copy)
      return 0;
    memcpy(copy, name, n + 1);
    copy[colon - name] = 0;
    long long v;
    if (read_decimal(copy + (colon - name) + 1, &v)) {
      // Going through unsigned keeps the low bits of any value: 70000 ends as port 4464 (70000 -
      // 65536), and -1 as 65535.
      number = (uint32_t)(unsigned long long)v;
      host_text = copy;
      host_length = (size_t)(colon - name);
    }
  }
  if (size > 0) {
    // One byte is kept for the terminator, so a size of 1 yields an empty text and a size of 0
    // leaves host untouched.
    size_t n = host_length < (size_t)(size - 1) ? host_length : (size_t)(size - 1);
    memcpy(host, host_text, n);
    host[n] = 0;
  }
  *port = (uint16_t)(number & 0xffff);
  // Freed only now, since host_text may point into the copy until the host has been written out.
  mem_free(copy);
  return 1;
}

void net_address_ipv4(net_address *address, const uint8_t ip[4], uint16_t port) {
  memset(address, 0, sizeof *address);
  address->length = NET_IPV4_ADDRESS_LENGTH;
  uint16_t family = 2;  // AF_INET, in the host's byte order as the system keeps it
  memcpy(address->address, &family, 2);
  // High byte first, whatever the host's byte order: the default port 19800 is stored as 77, 88
  // (77 * 256 + 88).
  address->address[2] = (uint8_t)(port >> 8);
  address->address[3] = (uint8_t)port;
  memcpy(address->address + 4, ip, 4);
}

uint16_t net_address_port(const net_address *address) {
  return (uint16_t)(address->address[2] << 8 | address->address[3]);
}

int net_resolve(net_address *address, const char *name, int32_t default_port) {
  if (!net_started)
    net_startup();
  net_last_error = nullptr;
  // Done before any check, so a failed call leaves a zeroed record of IPv4 length and not the
  // previous address.
  memset(address, 0, sizeof *address);
  address->length = NET_IPV4_ADDRESS_LENGTH;
  if (!name)
    return 0;
  size_t n = strlen(name);
  char *host = (char *)mem_alloc(n + 1);
  if (!host)
    return 0;
  uint16_t port;
  // The host is never longer than the name, so a buffer of n + 1 bytes cannot cut it.
  int ok = net_resolve_split(name, default_port, host, (int32_t)(n + 1), &port);
  uint8_t ip[4];
  // The look-up is skipped when the split failed, because host and port are not filled in then.
  ok = ok && velk_resolve_ipv4(host, ip);
  mem_free(host);
  if (!ok)
    return 0;
  net_address_ipv4(address, ip, port);
  return 1;
}

int net_open_udp() {
  if (!net_started)
    net_startup();
  net_last_error = nullptr;
  int s = velk_udp_open();
  // Read right after the failed call, before another socket call can replace the system's error.
  if (s < 0)
    net_error_name();
  return s;
}

void net_close(int socket) { velk_udp_close(socket); }

int net_send(int socket, const void *data, int32_t length, const net_address *address) {
  net_last_error = nullptr;
  // A length outside the record's room is replaced by the full room, so the send never reads past
  // the address bytes.
  int32_t address_length = address->length;
  if (address_length < 0 || address_length > NET_ADDRESS_ROOM)
    address_length = NET_ADDRESS_ROOM;
  int n = velk_udp_send(socket, data, length, address->address, address_length);
  if (n < 0)
    net_error_name();
  return n;
}

int net_receive(int socket, void *buffer, int32_t capacity, net_address *address) {
  net_last_error = nullptr;
  // Goes in as the room in from and is used afterwards as the length of the sender's address.
  int32_t length = NET_ADDRESS_ROOM;
  uint8_t from[NET_ADDRESS_ROOM];
  int n = velk_udp_receive(socket, buffer, capacity, from, &length);
  if (n < 0) {
    // For a would-block or interrupted call this leaves the text null, which is how a caller tells
    // "nothing waiting" from a real error, as both return -1. The caller's address record is not
    // touched on this path.
    net_error_name();
    return -1;
  }
  // Clears the bytes past the sender's address, so nothing of an earlier, longer one remains.
  memset(address, 0, sizeof *address);
  address->length = length;
  memcpy(address->address, from, (size_t)length);
  return n;
}

void net_error_name() { net_last_error = net_error_text(velk_net_error()); }

namespace {
struct error_name {
  int code;
  const char *name;
};
}  // namespace

// The system's error numbers that have a socket-library name. Codes
// without one print as their number.
static const error_name error_names[] = {
    {EBADF, "WSAEBADF"},
    {EACCES, "WSAEACCES"},
    {EFAULT, "WSAEFAULT"},
    {EINVAL, "WSAEINVAL"},
    {EMFILE, "WSAEMFILE"},
    {ENOMEM, "WSA_NOT_ENOUGH_MEMORY"},
    {EINPROGRESS, "WSAEINPROGRESS"},
    {EALREADY, "WSAEALREADY"},
    {ENOTSOCK, "WSAENOTSOCK"},
    {EDESTADDRREQ, "WSAEDESTADDRREQ"},
    {EMSGSIZE, "WSAEMSGSIZE"},
    {EPROTOTYPE, "WSAEPROTOTYPE"},
    {ENOPROTOOPT, "WSAENOPROTOOPT"},
    {EPROTONOSUPPORT, "WSAEPROTONOSUPPORT"},
    {ESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT"},
    {EOPNOTSUPP, "WSAEOPNOTSUPP"},
    {EPFNOSUPPORT, "WSAEPFNOSUPPORT"},
    {EAFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {EADDRINUSE, "WSAEADDRINUSE"},
    {EADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {ENETDOWN, "WSAENETDOWN"},
    {ENETUNREACH, "WSAENETUNREACH"},
    {ENETRESET, "WSAENETRESET"},
    {ECONNABORTED, "WSAECONNABORTED"},
    {ECONNRESET, "WSAECONNRESET"},
    {ENOBUFS, "WSAENOBUFS"},
    {EISCONN, "WSAEISCONN"},
    {ENOTCONN, "WSAENOTCONN"},
    {ESHUTDOWN, "WSAESHUTDOWN"},
    {ETOOMANYREFS, "WSAETOOMANYREFS"},
    {ETIMEDOUT, "WSAETIMEDOUT"},
    {ECONNREFUSED, "WSAECONNREFUSED"},
    {ELOOP, "WSAELOOP"},
    {ENAMETOOLONG, "WSAENAMETOOLONG"},
    {EHOSTDOWN, "WSAEHOSTDOWN"},
    {EHOSTUNREACH, "WSAEHOSTUNREACH"},
    {ENOTEMPTY, "WSAENOTEMPTY"},
    {EUSERS, "WSAEUSERS"},
    {EDQUOT, "WSAEDQUOT"},
    {ESTALE, "WSAESTALE"},
    {EREMOTE, "WSAEREMOTE"},
};

const char *net_error_text(int code) {
  // Tested before the table and the number fallback, so these conditions never produce a text.
  if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR)
    return nullptr;
  for (const error_name &e : error_names)
    if (e.code == code)
      return e.name;
  snprintf(error_number_text, sizeof error_number_text, "%d", code);
  return error_number_text;
}

// Works between a record built by net_address_ipv4 and a sender stored by net_receive, since both
// keep the system's layout.
int net_address_equal(const net_address *a, const net_address *b) {
  // Family (2 bytes), port (2) and the IPv4 address (4).
  return memcmp(a->address, b->address, 8) == 0;
}
