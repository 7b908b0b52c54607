// VELK datagram sockets: one IPv4 UDP socket at a time per caller, never
// blocking, and the host name look-up. Addresses travel as the system's
// socket address bytes (for IPv4 16 bytes: family, port in network order,
// address) so the callers keep them in their own records. Main thread only.
#pragma once

#include <cstdint>

// The first IPv4 address of host, 4 bytes in network order; 1, or 0 when the
// name does not resolve (no error code is kept for that).
int velk_resolve_ipv4(const char *host, uint8_t address[4]);
// A new IPv4 datagram socket switched to non-blocking mode, or -1 (the
// error code is kept for velk_net_error).
int velk_udp_open();
// Closes a socket from velk_udp_open; -1 is ignored.
void velk_udp_close(int socket);
// Binds the socket to a local IPv4 address and port (network order bytes;
// port 0 lets the system choose). 1, or 0 with the error code kept.
int velk_udp_bind(int socket, const uint8_t address[4], uint16_t port);
// One datagram of length bytes to the socket address of address_length
// bytes; the bytes sent, or -1 with the error code kept.
int velk_udp_send(int socket, const void *data, int32_t length, const void *address, int32_t address_length);
// One waiting datagram, at most capacity bytes of it (the rest is lost);
// stores the sender's socket address (at most *address_length bytes) and
// its length. The bytes received, or -1 when nothing waits or on error
// (the error code is kept).
int velk_udp_receive(int socket, void *buffer, int32_t capacity, void *address, int32_t *address_length);
// The local port a bound socket got, in host order; 0 when unknown.
int velk_udp_local_port(int socket);
// Waits up to timeout_ms for a datagram to read: 1 when one waits, else 0.
int velk_udp_wait(int socket, int32_t timeout_ms);
// The system's code of the last failed socket call of this thread.
int velk_net_error();
