// The socket layer of the multiplayer client: starting and stopping the
// socket library, resolving the server's name into an IPv4 address, one
// non-blocking UDP socket, single datagrams, and the last error as the
// symbolic name callers print. It keeps no connection state; the client
// owns the socket handle and the server address. Main thread only.
#pragma once

#include <cstdint>

enum {
  NET_DEFAULT_PORT = 19800,
  NET_ADDRESS_ROOM = 32,  // bytes of socket address a record holds
  NET_IPV4_ADDRESS_LENGTH = 16,
  NET_ERROR_TEXT_SIZE = 64,
};

// A socket address: its length (16 for IPv4) and the system's socket
// address bytes (for IPv4: family 2 as a 16-bit value, the port in network
// order, the 4 address bytes, zeros).
struct net_address {
  int32_t length;
  uint8_t address[NET_ADDRESS_ROOM];
};

// 1 between net_startup and net_cleanup.
extern int32_t net_started;
// Null (no error worth reporting), a constant symbolic name, or the
// decimal code of an error without a name. Every call that can fail
// clears it first.
extern const char *net_last_error;

// Sets the started flag (before starting the library, whatever its result).
void net_startup();
// Releases the library when it was started; clears the flag.
void net_cleanup();
// Fills address for name ("host" or "host:port"; the text after the last
// ':' is the port when it reads as a decimal number, its low 16 bits used;
// else the whole name is the host with default_port). 1, or 0 when the host
// does not resolve or memory runs out (no error text either way).
int net_resolve(net_address *address, const char *name, int32_t default_port);
// The host and port net_resolve would look up, without the look-up: the
// host text goes to host (cut to size), the port to *port. 0 only when
// memory for the copy runs out.
int net_resolve_split(const char *name, int32_t default_port, char *host, int32_t size, uint16_t *port);
// A new non-blocking IPv4 datagram socket, or -1 (the error text set).
int net_open_udp();
void net_close(int socket);
// One datagram of length bytes to address: the bytes sent, or -1 (the
// error text set; null for a would-block condition).
int net_send(int socket, const void *data, int32_t length, const net_address *address);
// One waiting datagram, at most capacity bytes; stores the sender in
// address. The bytes received, or -1 when nothing waits (error text null)
// or on error (error text set).
int net_receive(int socket, void *buffer, int32_t capacity, net_address *address);
// Sets net_last_error from the system's last socket error.
void net_error_name();
// The text for one system error code: null for a would-block or an
// interrupted call, the symbolic name of a listed code, else its decimal
// text (written into the error buffer).
const char *net_error_text(int code);
// 1 when both records hold the same family, port and address (the bytes
// past those, and the lengths' padding, do not count).
int net_address_equal(const net_address *a, const net_address *b);
// Fills an IPv4 record from 4 address bytes and a port in host order.
void net_address_ipv4(net_address *address, const uint8_t ip[4], uint16_t port);
// Port of an IPv4 record in host order.
uint16_t net_address_port(const net_address *address);
