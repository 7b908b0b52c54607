/*
 * Runs a simulated lossy network over three non-blocking UDP sockets. Datagrams in both directions
 * are counted and logged first, then pass through the fault dice, and the surviving copies wait in
 * one shared pending array. link_release takes due entries out of that array, sending the outgoing
 * ones and handing the incoming ones to the deliver callback. link_open must come first, since it
 * sets the sockets, the clock origin and the generator state that the rest relies on. All state is
 * file-level and unlocked.
 */
#include "race_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

enum { PENDING_MAX = 4096, OUT = 0, IN = 1 };

// One waiting datagram of either direction. The address is the destination when direction is OUT
// and the sender when it is IN; due is in link_now seconds.
struct pending_datagram {
  double due;
  uint64_t order;  // ties keep the order of scheduling
  int32_t direction, which, n;
  sockaddr_in address;
  uint8_t b[1024];
};

struct kind_count {
  uint64_t datagrams, bytes;
};

link_faults faults;
FILE *log_file;
link_deliver_fn deliver;
int sockets[LINK_SOCKETS] = {-1, -1, -1};
int main_port;
double start_time;
uint64_t rng_state;
uint64_t next_order;

// Only the first pending_count entries are live, and they are in no particular order, because
// removal moves the last entry into the gap.
pending_datagram pending[PENDING_MAX];
int32_t pending_count;

// Indexed by direction, then by the datagram's first byte, so 256 slots cover every possible kind.
kind_count counts[2][256];
uint64_t deliveries, duplicates, resends;
uint64_t dropped[2], duplicated[2], reordered[2], garbage_made[2], blacked_out[2], overflowed;

double monotonic() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int open_socket(const char *address, int port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0)
    return -1;
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, address, &a.sin_addr);
  // Non-blocking mode is what ends the loop in link_receive_all: recvfrom fails once the queue is
  // empty instead of waiting.
  if (bind(s, (sockaddr *)&a, sizeof a) < 0 || fcntl(s, F_SETFL, O_NONBLOCK) < 0) {
    close(s);
    return -1;
  }
  return s;
}

void write_log(const char *what, const uint8_t *b, int32_t n, const sockaddr_in *peer) {
  if (!log_file)
    return;
  fprintf(log_file, "%.4f %s %u %d ", link_now(), what, (unsigned)ntohs(peer->sin_port), (int)n);
  for (int32_t i = 0; i < n; i++)
    fprintf(log_file, "%02x", b[i]);
  fputc('\n', log_file);
}

int in_blackout() {
  if (faults.blackout_length <= 0)
    return 0;
  double t = link_now();
  // The window is half open: with blackout_at 10 and a length of 5, time 10.0 is inside and 15.0
  // is outside.
  return t >= faults.blackout_at && t < faults.blackout_at + faults.blackout_length;
}

void transmit(int which, const uint8_t *b, int32_t n, const sockaddr_in *to) {
  // A full send buffer on loopback loses the datagram, like the network.
  sendto(sockets[which], b, (size_t)n, 0, (const sockaddr *)to, sizeof *to);
}

// Copies the datagram, so the caller's buffer may be reused at once. The copy has no length check,
// so n must fit the entry's 1024 bytes. When the queue is full the datagram is lost and only
// overflowed records it.
void schedule(int32_t direction, int which, const uint8_t *b, int32_t n, const sockaddr_in *peer, double delay) {
  if (pending_count == PENDING_MAX) {
    overflowed++;
    return;
  }
  pending_datagram *p = &pending[pending_count++];
  p->due = link_now() + delay;
  p->order = next_order++;
  p->direction = direction;
  p->which = which;
  p->n = n;
  p->address = *peer;
  memcpy(p->b, b, (size_t)n);
}

// Uniform around the delay, cut off at 0. A delay of 0.05 with jitter 0.02 gives 0.03 to 0.07; a
// delay of 0.01 with the same jitter sends about a quarter of datagrams with no delay.
double one_delay() {
  double d = faults.delay;
  if (faults.jitter > 0)
    d += (link_random() * 2 - 1) * faults.jitter;
  return d > 0 ? d : 0;
}

// A datagram a conforming peer ignores, made from b: a kind nobody
// accepts in that direction, b cut below its fixed part, or b with another
// race's number. Returns its length.
int32_t make_garbage(int32_t direction, const uint8_t *b, int32_t n, uint32_t race_id, uint8_t *out) {
  // Pick 0 goes straight to the random junk at the end; picks 1 and 2 also end there when the
  // datagram doesn't suit them.
  uint32_t pick = link_random32() % 3;
  uint32_t kind = b[0];
  if (pick == 1 && direction == OUT) {
    int32_t fixed = wire_server_fixed_part(kind);
    // A fixed part of 5 gives cuts of 1 to 4 bytes. A fixed part of 1 leaves nothing to cut and
    // would make the modulus zero.
    if (fixed > 1) {
      int32_t cut = 1 + (int32_t)(link_random32() % (uint32_t)(fixed - 1));
      memcpy(out, b, (size_t)cut);
      return cut;
    }
  }
  if (pick == 1 && direction == IN && n > 1) {
    // Keeps 1 to 12 bytes and always fewer than n: n = 40 allows 1 to 12, n = 5 allows 1 to 4.
    int32_t cut = 1 + (int32_t)(link_random32() % (uint32_t)(n - 1 < 12 ? n - 1 : 12));
    memcpy(out, b, (size_t)cut);
    return cut;
  }
  // Another race's number: at [1..4] of the server's race datagrams, at
  // [9..12] of the client's (a number the server never gave).
  int32_t race_at = 0;
  if (direction == OUT && race_id && (kind == 6 || kind == 8 || kind == 10 || kind == 11) && n >= 5)
    race_at = 1;
  if (direction == IN && (kind == 5 || kind == 7 || kind == 9 || kind == 11 || kind == 14) && n >= 13)
    race_at = 9;
  if (pick == 2 && race_at) {
    memcpy(out, b, (size_t)n);
    // The mask is always odd, so the lowest bit flips and the result can't equal the real number.
    // With a random part of 1 the mask is 3, and race 7 becomes 4.
    uint32_t other = wire_get32(b, race_at) ^ (1u + (link_random32() & 0xffffu) * 2u);
    for (int i = 0; i < 4; i++)
      out[race_at + i] = (uint8_t)(other >> (8 * i));
    return n;
  }
  // Kinds a client ignores (above 25 or unlisted) and kinds a server
  // ignores (every server kind) differ; pick from each side's list.
  static const uint8_t ignored_by_client[] = {0, 3, 5, 7, 9, 12, 13, 19, 20, 21, 22, 23, 24, 26, 40, 99, 200, 255};
  static const uint8_t ignored_by_server[] = {1, 2, 4, 6, 8, 10, 12, 16, 19, 20, 21, 22, 23, 24, 25, 26, 99, 255};
  const uint8_t *list = direction == OUT ? ignored_by_client : ignored_by_server;
  int32_t length = 1 + (int32_t)(link_random32() % 64);
  // Both lists have 18 entries, so one sizeof serves for either. They must stay the same length.
  out[0] = list[link_random32() % sizeof ignored_by_client];
  for (int32_t i = 1; i < length; i++)
    out[i] = (uint8_t)link_random32();
  return length;
}

// The faults of one direction; every copy that survives is scheduled.
void pass_faults(int32_t direction, int which, const uint8_t *b, int32_t n, const sockaddr_in *peer, uint32_t race_id) {
  // Tested before the garbage, so a blackout lets nothing through, injected junk included.
  if (in_blackout()) {
    blacked_out[direction]++;
    return;
  }
  // Junk travels in addition to the real datagram, which still takes its own chances below. A
  // fault set to 0 draws no random number, so enabling one shifts the later dice of a given seed.
  if (faults.garbage > 0 && link_random() < faults.garbage) {
    uint8_t junk[1024];
    int32_t k = make_garbage(direction, b, n, race_id, junk);
    garbage_made[direction]++;
    schedule(direction, which, junk, k, peer, one_delay());
  }
  if (faults.loss > 0 && link_random() < faults.loss) {
    dropped[direction]++;
    return;
  }
  int copies = 1;
  if (faults.dup > 0 && link_random() < faults.dup) {
    duplicated[direction]++;
    copies = 2;
  }
  // Each copy rolls its own delay and reordering, so duplicates can arrive apart and one datagram
  // can count twice as reordered.
  for (int c = 0; c < copies; c++) {
    double delay = one_delay();
    // A reordered datagram waits long enough for later ones to pass it.
    if (faults.reorder > 0 && link_random() < faults.reorder) {
      reordered[direction]++;
      // With a delay of 0.05 this adds between 0.005 and 0.075 seconds.
      delay += 0.005 + link_random() * (0.02 + faults.delay);
    }
    schedule(direction, which, b, n, peer, delay);
  }
}

void count(int32_t direction, const uint8_t *b, int32_t n) {
  kind_count *c = &counts[direction][n > 0 ? b[0] : 0];
  c->datagrams++;
  c->bytes += (uint64_t)n;
}

}  // namespace

int link_open(const link_faults *f, FILE *log, link_deliver_fn deliver_fn) {
  faults = *f;
  log_file = log;
  deliver = deliver_fn;
  start_time = monotonic();
  // The added constant keeps seed 0 from producing state 0, which xorshift could never leave.
  rng_state = f->seed * 0x9e3779b97f4a7c15ull + 0x2545f4914f6cdd1dull;
  sockets[LINK_MAIN] = open_socket("127.0.0.1", 0);
  sockets[LINK_ROGUE_PORT] = open_socket("127.0.0.1", 0);
  sockets[LINK_ROGUE_HOST] = open_socket("127.0.0.2", 0);
  for (int i = 0; i < LINK_SOCKETS; i++)
    if (sockets[i] < 0) {
      fprintf(stderr, "race_server: can't open a UDP socket (%s)\n", strerror(errno));
      return 0;
    }
  sockaddr_in a;
  socklen_t length = sizeof a;
  // The socket was bound to port 0, so the port the system chose has to be read back.
  getsockname(sockets[LINK_MAIN], (sockaddr *)&a, &length);
  main_port = ntohs(a.sin_port);
  return 1;
}

int link_port() { return main_port; }
int link_main_socket() { return sockets[LINK_MAIN]; }
double link_now() { return monotonic() - start_time; }

void link_send(int which, const uint8_t *b, int32_t n, const sockaddr_in *to, uint32_t race_id) {
  if (n < 1 || n > WIRE_MAX_DATAGRAM)
    return;
  count(OUT, b, n);
  write_log("send", b, n, to);
  pass_faults(OUT, which, b, n, to, race_id);
  // Lets an undelayed datagram leave before this returns. It may also run the deliver callback for
  // incoming datagrams that are due.
  link_release();
}

void link_send_plain(int which, const uint8_t *b, int32_t n, const sockaddr_in *to) {
  if (n < 1 || n > WIRE_MAX_DATAGRAM)
    return;
  count(OUT, b, n);
  write_log("send", b, n, to);
  transmit(which, b, n, to);
}

void link_receive_all() {
  uint8_t b[2048];
  for (;;) {
    sockaddr_in from;
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(sockets[LINK_MAIN], b, sizeof b, 0, (sockaddr *)&from, &length);
    if (n < 0)
      break;
    if (n == 0 || n > WIRE_MAX_DATAGRAM || from.sin_family != AF_INET)
      continue;  // nothing a client sends; not worth a fault
    count(IN, b, (int32_t)n);
    write_log("recv", b, (int32_t)n, &from);
    pass_faults(IN, LINK_MAIN, b, (int32_t)n, &from, 0);
  }
  link_release();
}

// Each round picks the earliest due entry, with order settling ties, and reads the clock again
// because a callback may have taken time.
void link_release() {
  for (;;) {
    double now = link_now();
    int32_t best = -1;
    for (int32_t i = 0; i < pending_count; i++)
      if (pending[i].due <= now && (best < 0 || pending[i].due < pending[best].due ||
                                    (pending[i].due == pending[best].due && pending[i].order < pending[best].order)))
        best = i;
    if (best < 0)
      return;
    // The entry is copied and removed before it is used, because deliver may call link_send, which
    // changes the array and enters this function again.
    pending_datagram p = pending[best];
    pending[best] = pending[--pending_count];
    if (p.direction == OUT)
      transmit(p.which, p.b, p.n, &p.address);
    else if (deliver)
      deliver(p.b, p.n, &p.address);
  }
}

// Negative when an entry is already overdue, so a caller using it as a wait must clamp it to 0.
double link_next_due() {
  double next = 1e9;
  for (int32_t i = 0; i < pending_count; i++)
    if (pending[i].due < next)
      next = pending[i].due;
  return next - link_now();
}

int link_same_address(const sockaddr_in *a, const sockaddr_in *b) {
  return a->sin_family == b->sin_family && a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
}

uint32_t link_random32() {
  // xorshift64*: plenty for fault dice, and the same run for the same seed.
  rng_state ^= rng_state >> 12;
  rng_state ^= rng_state << 25;
  rng_state ^= rng_state >> 27;
  // The multiplication shapes only the output, taken from the high 32 bits; the stored state stays
  // as the shifts left it.
  return (uint32_t)((rng_state * 0x2545f4914f6cdd1dull) >> 32);
}

// The divisor is 2^32, so the result stays below 1 and a fault probability of 1 always hits.
double link_random() { return link_random32() / 4294967296.0; }

void link_log_text(const char *text) {
  if (log_file)
    fprintf(log_file, "%.4f %s\n", link_now(), text);
}

void link_count_delivery() { deliveries++; }
void link_count_duplicate() { duplicates++; }
void link_count_resend() { resends++; }

void link_print_counters(FILE *out) {
  static const char *names[2] = {"sent", "received"};
  for (int d = 0; d < 2; d++)
    for (int k = 0; k < 256; k++)
      if (counts[d][k].datagrams)
        fprintf(out, "%s kind %d: %llu datagrams, %llu bytes\n", names[d], k,
                (unsigned long long)counts[d][k].datagrams, (unsigned long long)counts[d][k].bytes);
  fprintf(out, "deliveries %llu\nduplicates %llu\nresends %llu\n", (unsigned long long)deliveries,
          (unsigned long long)duplicates, (unsigned long long)resends);
  for (int d = 0; d < 2; d++)
    fprintf(out, "faults %s: dropped %llu, duplicated %llu, reordered %llu, garbage %llu, blackout %llu\n",
            d == OUT ? "out" : "in", (unsigned long long)dropped[d], (unsigned long long)duplicated[d],
            (unsigned long long)reordered[d], (unsigned long long)garbage_made[d], (unsigned long long)blacked_out[d]);
  // One total for both directions, printed only when the queue has actually been full.
  if (overflowed)
    fprintf(out, "delay queue overflows %llu\n", (unsigned long long)overflowed);
  fflush(out);
}
