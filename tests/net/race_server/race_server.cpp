// race_server: the race server the network tests talk to over loopback.
// Prints "port N" first, then runs driven (the default) or "--auto".
//
// Driven mode commands, one a line, each answered by one line after its
// effect ("ok", "ok HEX...", "bad REASON HEX", "timeout" or "error TEXT"):
//   send HEX                      raw bytes to the client
//   full | disconnected           kinds 1 and 15
//   welcome SLOT ID VERSION       kind 2
//   track RACE TICS LAPS DROP DIGEST FOLDER   kind 4 (DIGEST 40 hex or -)
//   roster RACE SLOT TEXT         kind 6;   start RACE GRID TEXT   kind 8
//   timing RACE TIC ECHO          kind 10
//   states RACE TIC ECHO [count=N] SLOT:PING:TIC[:FRAMEHEX]...   kind 11
//   newrace RACE                  kind 14;  message TEXT   kind 16
//   reliable SEQ KIND PAYLOAD     kind 17 (PAYLOAD text, or hex:HEX)
//   ack SEQ                       kind 18
//   redirect STAMP HOST           kind 25 (STAMP a number or "stamp")
//   rogue CMD | rogue_host CMD    CMD's datagram from another port / 127.0.0.2
//   cut LEN CMD                   only the first LEN bytes of CMD's datagram
//   expect KIND [TIMEOUT]         the next client datagram of that kind:
//                                 "ok HEX" when it is well formed, else
//                                 "bad REASON HEX"; "timeout" (default 2 s)
//   sync                          "ok" and every client datagram that no
//                                 expect or sync reported yet, in order
// Client datagrams are read (and reliable ones acknowledged, as "acks"
// says) only while a command runs, so the test decides what has arrived.
//   acks auto|withhold|misnumber|double   how client packets are acknowledged
//   password TEXT|none            the password the proof is checked against
//   forget                        the client's connection starts afresh
// Texts take the escapes \n \t \r \\ \xHH.
//
// Auto mode ("--auto"; race_auto.cpp): "--track FOLDER" and "--digest HEX"
// are the track offered, "--laps N" (3) and "--minutes M" (0) the race
// length, "--watch" makes every client a watcher, "--bots K --frames FILE"
// adds K replayed riders, "--chat N" sends N numbered lines a second,
// "--upload-dir DIR" accepts uploads (else they are denied), "--password"
// checks the client's proof.
// Faults, both ways and in both modes: "--loss", "--dup", "--reorder" and
// "--garbage" take percentages, "--delay" and "--jitter" milliseconds,
// "--blackout AT,LEN" seconds from the start; "--seed N" fixes the dice.
// "--log FILE" writes one line per datagram as the server made or received
// it, before any fault: "SECONDS send|recv PEER_PORT LENGTH HEX"; auto mode
// adds "SECONDS deliver SLOT KIND PAYLOAD_HEX" for each client message in
// order and "SECONDS upload SLOT NAME BYTES" for each saved upload.
#include "race_server.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

server_options options;
volatile int stop_requested;

// ---- text helpers ---------------------------------------------------------

int text_number(const char *token, uint32_t *out) {
  if (!token || !*token)
    return 0;
  char *end = nullptr;
  errno = 0;
  if (token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    unsigned long long v = strtoull(token + 2, &end, 16);
    if (end == token + 2 || *end || v > 0xffffffffull)
      return 0;
    *out = (uint32_t)v;
    return 1;
  }
  long long v = strtoll(token, &end, 10);
  if (end == token || *end || errno || v < -2147483648ll || v > 4294967295ll)
    return 0;
  *out = (uint32_t)v;
  return 1;
}

static int hex_digit(int c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = tolower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

int32_t text_hex(const char *hex, uint8_t *out, int32_t capacity) {
  int32_t n = 0;
  while (*hex) {
    int hi = hex_digit(hex[0]);
    int lo = hi < 0 ? -1 : hex_digit(hex[1]);
    if (lo < 0 || n == capacity)
      return -1;
    out[n++] = (uint8_t)(hi * 16 + lo);
    hex += 2;
  }
  return n;
}

int32_t text_unescape(const char *text, char *out, int32_t capacity) {
  int32_t n = 0;
  for (const char *p = text; *p && n < capacity; p++) {
    if (*p != '\\' || !p[1]) {
      out[n++] = *p;
      continue;
    }
    p++;
    if (*p == 'n')
      out[n++] = '\n';
    else if (*p == 't')
      out[n++] = '\t';
    else if (*p == 'r')
      out[n++] = '\r';
    else if (*p == 'x' && hex_digit(p[1]) >= 0 && hex_digit(p[2]) >= 0) {
      out[n++] = (char)(hex_digit(p[1]) * 16 + hex_digit(p[2]));
      p += 2;
    } else
      out[n++] = *p;
  }
  return n;
}

char *text_word(char **cursor) {
  char *p = *cursor;
  while (*p == ' ' || *p == '\t')
    p++;
  if (!*p) {
    *cursor = p;
    return nullptr;
  }
  char *word = p;
  while (*p && *p != ' ' && *p != '\t')
    p++;
  if (*p)
    *p++ = 0;
  *cursor = p;
  return word;
}

void text_put_hex(FILE *out, const uint8_t *b, int32_t n) {
  fputc(' ', out);
  for (int32_t i = 0; i < n; i++)
    fprintf(out, "%02x", b[i]);
}

// ---- driven mode ------------------------------------------------------------

namespace {

enum { INBOX_MAX = 4096 };

struct received {
  wire_datagram d;
  const char *verdict;  // null: well formed
  int reported;         // taken by an expect or listed by a sync
};

enum { ACKS_AUTO, ACKS_WITHHOLD, ACKS_MISNUMBER, ACKS_DOUBLE };

received inbox[INBOX_MAX];
int32_t inbox_count;
wire_peer peer;
sockaddr_in client_address;
int have_client;
int ack_mode = ACKS_AUTO;
char password_text[256];

void reply(const char *text) {
  fputs(text, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

void send_ack(uint32_t sequence) {
  wire_datagram a;
  wire_build_ack(&a, sequence);
  link_send(LINK_MAIN, a.b, a.n, &client_address, 0);
}

void driven_intake(const uint8_t *b, int32_t n, const sockaddr_in *from) {
  client_address = *from;
  have_client = 1;
  if (inbox_count == INBOX_MAX) {
    // The oldest datagrams go first; tests read far fewer.
    memmove(inbox, inbox + INBOX_MAX / 2, sizeof inbox[0] * (INBOX_MAX / 2));
    inbox_count = INBOX_MAX / 2;
  }
  received *r = &inbox[inbox_count++];
  memcpy(r->d.b, b, (size_t)n);
  r->d.n = n;
  r->verdict = wire_check_client(b, n, &peer);
  r->reported = 0;
  if (b[0] == 17 && n >= 13) {
    uint32_t s = wire_get32(b, 9);
    if (ack_mode == ACKS_AUTO || ack_mode == ACKS_DOUBLE)
      send_ack(s);
    if (ack_mode == ACKS_DOUBLE)
      send_ack(s);
    if (ack_mode == ACKS_MISNUMBER)
      send_ack(s + 1);
  }
}

// Builds the datagram of a server-kind command; 0 with an error reply.
int build(char *cursor, wire_datagram *d, int *accepted_effect) {
  char *verb = text_word(&cursor);
  uint32_t v[6] = {0};
  char text[1100];
  *accepted_effect = 1;
  if (!verb)
    return reply("error empty command"), 0;
  auto numbers = [&](int count) {
    for (int i = 0; i < count; i++)
      if (!text_number(text_word(&cursor), &v[i]))
        return 0;
    return 1;
  };
  auto rest = [&]() {
    while (*cursor == ' ')
      cursor++;
    return text_unescape(cursor, text, (int32_t)sizeof text);
  };
  if (!strcmp(verb, "send")) {
    char *hex = text_word(&cursor);
    int32_t n = hex ? text_hex(hex, d->b, WIRE_MAX_DATAGRAM) : -1;
    if (n < 1)
      return reply("error send needs hex bytes"), 0;
    d->n = n;
    *accepted_effect = 0;
  } else if (!strcmp(verb, "full")) {
    wire_build_full(d);
  } else if (!strcmp(verb, "disconnected")) {
    wire_build_disconnected(d);
  } else if (!strcmp(verb, "welcome")) {
    if (!numbers(3))
      return reply("error welcome SLOT ID VERSION"), 0;
    wire_build_welcome(d, v[0], v[1], v[2]);
  } else if (!strcmp(verb, "track")) {
    uint8_t digest[20] = {0};
    if (!numbers(4))
      return reply("error track RACE TICS LAPS DROP DIGEST FOLDER"), 0;
    char *hex = text_word(&cursor);
    if (!hex || (strcmp(hex, "-") && text_hex(hex, digest, 20) != 20))
      return reply("error track digest must be 40 hex digits or -"), 0;
    int32_t n = rest();
    wire_build_track(d, v[0], v[1], v[2], v[3], digest, text, (size_t)n);
  } else if (!strcmp(verb, "roster") || !strcmp(verb, "start")) {
    if (!numbers(2))
      return reply("error roster/start RACE NUMBER TEXT"), 0;
    int32_t n = rest();
    if (verb[0] == 'r')
      wire_build_roster(d, v[0], v[1], text, (size_t)n);
    else
      wire_build_start(d, v[0], v[1], text, (size_t)n);
  } else if (!strcmp(verb, "timing")) {
    if (!numbers(3))
      return reply("error timing RACE TIC ECHO"), 0;
    wire_build_timing(d, v[0], v[1], v[2]);
  } else if (!strcmp(verb, "states")) {
    if (!numbers(3))
      return reply("error states RACE TIC ECHO [count=N] SLOT:PING:TIC[:FRAME]..."), 0;
    wire_build_states(d, v[0], v[1], v[2], 0);
    int have_count = 0;
    uint32_t count = 0, entries = 0;
    for (char *w; (w = text_word(&cursor));) {
      if (!strncmp(w, "count=", 6)) {
        if (!text_number(w + 6, &count))
          return reply("error bad count"), 0;
        have_count = 1;
        continue;
      }
      uint32_t f[3];
      uint8_t frame[WIRE_FRAME_BYTES] = {0};
      char *parts[4] = {w, nullptr, nullptr, nullptr};
      for (int i = 1; i < 4 && parts[i - 1]; i++) {
        char *colon = strchr(parts[i - 1], ':');
        if (colon) {
          *colon = 0;
          parts[i] = colon + 1;
        }
      }
      for (int i = 0; i < 3; i++)
        if (!parts[i] || !text_number(parts[i], &f[i]))
          return reply("error entry SLOT:PING:TIC[:FRAMEHEX]"), 0;
      if (parts[3] && text_hex(parts[3], frame, WIRE_FRAME_BYTES) < 0)
        return reply("error entry frame hex"), 0;
      wire_put_entry(d, f[0], f[1], f[2], frame);
      entries++;
    }
    uint32_t c = have_count ? count : entries;
    for (int i = 0; i < 4; i++)
      d->b[13 + i] = (uint8_t)(c >> (8 * i));
  } else if (!strcmp(verb, "newrace")) {
    if (!numbers(1))
      return reply("error newrace RACE"), 0;
    wire_build_new_race(d, v[0]);
  } else if (!strcmp(verb, "message")) {
    int32_t n = rest();
    wire_build_message(d, text, (size_t)n);
  } else if (!strcmp(verb, "reliable")) {
    if (!numbers(2))
      return reply("error reliable SEQ KIND PAYLOAD"), 0;
    while (*cursor == ' ')
      cursor++;
    int32_t n;
    if (!strncmp(cursor, "hex:", 4)) {
      n = text_hex(cursor + 4, (uint8_t *)text, (int32_t)sizeof text);
      if (n < 0)
        return reply("error reliable payload hex"), 0;
    } else
      n = rest();
    wire_build_reliable(d, v[0], v[1], text, (size_t)n);
  } else if (!strcmp(verb, "ack")) {
    if (!numbers(1))
      return reply("error ack SEQ"), 0;
    wire_build_ack(d, v[0]);
  } else if (!strcmp(verb, "redirect")) {
    char *stamp = text_word(&cursor);
    if (!stamp)
      return reply("error redirect STAMP HOST"), 0;
    if (!strcmp(stamp, "stamp"))
      v[0] = peer.stamp;
    else if (!text_number(stamp, &v[0]))
      return reply("error redirect STAMP HOST"), 0;
    int32_t n = rest();
    wire_build_redirect(d, v[0], text, (size_t)n);
  } else {
    return reply("error unknown command"), 0;
  }
  return 1;
}

// What the client makes of a datagram it accepts, mirrored in its view,
// so that its later datagrams can be checked field by field.
void mirror_client(const wire_datagram *d) {
  uint32_t kind = d->b[0];
  if (d->n < wire_server_fixed_part(kind))
    return;
  if (kind == 2 && !peer.welcomed && wire_get32(d->b, 1) < WIRE_NO_SLOT) {
    peer.welcomed = 1;
    peer.slot = wire_get32(d->b, 1);
    peer.client_id = wire_get32(d->b, 5);
  } else if (kind == 4 && peer.welcomed && (peer.race_id == 0 || peer.race_id == wire_get32(d->b, 1))) {
    peer.race_id = wire_get32(d->b, 1);
  } else if (kind == 14 && peer.welcomed && wire_get32(d->b, 1) > peer.race_id) {
    peer.race_id = wire_get32(d->b, 1);
  } else if (kind == 15 || (kind == 25 && peer.have_stamp && wire_get32(d->b, 1) == peer.stamp)) {
    wire_peer_reset(&peer, peer.password);
  } else if (kind == 17) {
    int64_t s = wire_get32(d->b, 1);
    if (s > peer.highest_sent)
      peer.highest_sent = s;
  }
}

void command_send(char *cursor) {
  int which = LINK_MAIN;
  int32_t cut = -1;
  for (;;) {
    while (*cursor == ' ')
      cursor++;
    if (!strncmp(cursor, "rogue_host ", 11)) {
      which = LINK_ROGUE_HOST;
      cursor += 11;
    } else if (!strncmp(cursor, "rogue ", 6)) {
      which = LINK_ROGUE_PORT;
      cursor += 6;
    } else if (!strncmp(cursor, "cut ", 4)) {
      cursor += 4;
      uint32_t n;
      if (!text_number(text_word(&cursor), &n) || n < 1 || n > WIRE_MAX_DATAGRAM)
        return reply("error cut LEN CMD");
      cut = (int32_t)n;
    } else
      break;
  }
  if (!have_client)
    return reply("error no client has sent anything yet");
  wire_datagram d;
  int effect;
  if (!build(cursor, &d, &effect))
    return;
  if (cut >= 0 && cut < d.n)
    d.n = cut;
  if (which == LINK_MAIN && effect)
    mirror_client(&d);
  link_send(which, d.b, d.n, &client_address, 0);
  reply("ok");
}

void command_expect(char *cursor) {
  uint32_t kind, ms = 2000;
  if (!text_number(text_word(&cursor), &kind))
    return reply("error expect KIND [TIMEOUT]");
  char *t = text_word(&cursor);
  if (t)
    ms = (uint32_t)(atof(t) * 1000);
  double until = link_now() + ms * 0.001;
  for (;;) {
    link_receive_all();
    for (int32_t i = 0; i < inbox_count; i++) {
      received *r = &inbox[i];
      if (r->reported || r->d.b[0] != kind)
        continue;
      r->reported = 1;
      if (r->verdict)
        printf("bad %s", r->verdict);
      else
        printf("ok");
      text_put_hex(stdout, r->d.b, r->d.n);
      fputc('\n', stdout);
      fflush(stdout);
      return;
    }
    double left = until - link_now();
    if (left <= 0)
      return reply("timeout");
    double release = link_next_due();
    if (release < left)
      left = release > 0 ? release : 0;
    pollfd p = {link_main_socket(), POLLIN, 0};
    poll(&p, 1, (int)(left * 1000) + 1);
  }
}

void command_sync() {
  link_receive_all();
  printf("ok");
  for (int32_t i = 0; i < inbox_count; i++)
    if (!inbox[i].reported) {
      inbox[i].reported = 1;
      text_put_hex(stdout, inbox[i].d.b, inbox[i].d.n);
    }
  fputc('\n', stdout);
  fflush(stdout);
}

void driven_command(char *line) {
  link_receive_all();
  char *cursor = line;
  while (*cursor == ' ')
    cursor++;
  if (!strncmp(cursor, "expect ", 7))
    return command_expect(cursor + 7);
  if (!strcmp(cursor, "sync"))
    return command_sync();
  if (!strncmp(cursor, "acks ", 5)) {
    const char *m = cursor + 5;
    if (!strcmp(m, "auto"))
      ack_mode = ACKS_AUTO;
    else if (!strcmp(m, "withhold"))
      ack_mode = ACKS_WITHHOLD;
    else if (!strcmp(m, "misnumber"))
      ack_mode = ACKS_MISNUMBER;
    else if (!strcmp(m, "double"))
      ack_mode = ACKS_DOUBLE;
    else
      return reply("error acks auto|withhold|misnumber|double");
    return reply("ok");
  }
  if (!strncmp(cursor, "password ", 9)) {
    int32_t n = text_unescape(cursor + 9, password_text, (int32_t)sizeof password_text - 1);
    password_text[n] = 0;
    peer.password = strcmp(password_text, "none") ? password_text : nullptr;
    return reply("ok");
  }
  if (!strcmp(cursor, "forget")) {
    wire_peer_reset(&peer, peer.password);
    return reply("ok");
  }
  command_send(cursor);
}

int driven_run() {
  wire_peer_reset(&peer, options.password);
  char line[4096];
  size_t used = 0;
  while (!stop_requested) {
    pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    ssize_t n = read(0, line + used, sizeof line - 1 - used);
    if (n <= 0)
      break;
    used += (size_t)n;
    for (;;) {
      char *end = (char *)memchr(line, '\n', used);
      if (!end) {
        if (used == sizeof line - 1)
          used = 0;  // an overlong line is dropped whole
        break;
      }
      *end = 0;
      if (end > line && end[-1] == '\r')
        end[-1] = 0;
      driven_command(line);
      size_t taken = (size_t)(end + 1 - line);
      memmove(line, end + 1, used - taken);
      used -= taken;
    }
  }
  link_print_counters(stdout);
  return 0;
}

void on_term(int) { stop_requested = 1; }

int percent(const char *text, double *out) {
  char *end;
  double v = strtod(text, &end);
  if (end == text || *end || v < 0 || v > 100)
    return 0;
  *out = v / 100;
  return 1;
}

int milliseconds(const char *text, double *out) {
  char *end;
  double v = strtod(text, &end);
  if (end == text || *end || v < 0 || v > 60000)
    return 0;
  *out = v / 1000;
  return 1;
}

int usage(const char *why) {
  fprintf(stderr,
          "race_server: %s\n"
          "usage: race_server [--auto] [--track FOLDER] [--digest HEX] [--watch] [--bots K --frames FILE]\n"
          "  [--chat N] [--upload-dir DIR] [--laps N] [--minutes M] [--password TEXT] [--log FILE]\n"
          "  [--loss PCT] [--dup PCT] [--reorder PCT] [--garbage PCT] [--delay MS] [--jitter MS]\n"
          "  [--blackout AT,LEN] [--seed N]\n",
          why);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  options.track = "rabbithill";
  options.laps = 3;
  options.faults.seed = 1;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    uint32_t n;
    auto value = [&]() {
      if (!v)
        return false;
      i++;
      return true;
    };
    if (!strcmp(a, "--auto"))
      options.auto_mode = 1;
    else if (!strcmp(a, "--watch"))
      options.watch = 1;
    else if (!strcmp(a, "--track") && value())
      options.track = v;
    else if (!strcmp(a, "--digest") && value()) {
      if (text_hex(v, options.digest, 20) != 20)
        return usage("--digest takes 40 hex digits");
    } else if (!strcmp(a, "--bots") && value()) {
      if (!text_number(v, &n) || n > 159)
        return usage("--bots takes 0..159");
      options.bots = (int)n;
    } else if (!strcmp(a, "--frames") && value())
      options.frames = v;
    else if (!strcmp(a, "--chat") && value()) {
      if (!text_number(v, &n) || n > 128)
        return usage("--chat takes 0..128 lines a second");
      options.chat_per_second = (int)n;
    } else if (!strcmp(a, "--upload-dir") && value())
      options.upload_dir = v;
    else if (!strcmp(a, "--laps") && value()) {
      if (!text_number(v, &n) || n > 1000)
        return usage("--laps takes 0..1000");
      options.laps = (int)n;
    } else if (!strcmp(a, "--minutes") && value()) {
      if (!text_number(v, &n) || n > 600)
        return usage("--minutes takes 0..600");
      options.minutes = (int)n;
    } else if (!strcmp(a, "--password") && value())
      options.password = v;
    else if (!strcmp(a, "--log") && value())
      options.log_path = v;
    else if (!strcmp(a, "--loss") && value()) {
      if (!percent(v, &options.faults.loss))
        return usage("--loss takes a percentage");
    } else if (!strcmp(a, "--dup") && value()) {
      if (!percent(v, &options.faults.dup))
        return usage("--dup takes a percentage");
    } else if (!strcmp(a, "--reorder") && value()) {
      if (!percent(v, &options.faults.reorder))
        return usage("--reorder takes a percentage");
    } else if (!strcmp(a, "--garbage") && value()) {
      if (!percent(v, &options.faults.garbage))
        return usage("--garbage takes a percentage");
    } else if (!strcmp(a, "--delay") && value()) {
      if (!milliseconds(v, &options.faults.delay))
        return usage("--delay takes milliseconds");
    } else if (!strcmp(a, "--jitter") && value()) {
      if (!milliseconds(v, &options.faults.jitter))
        return usage("--jitter takes milliseconds");
    } else if (!strcmp(a, "--blackout") && value()) {
      double at, length;
      char tail;
      if (sscanf(v, "%lf,%lf%c", &at, &length, &tail) != 2 || at < 0 || length < 0)
        return usage("--blackout takes AT,LEN in seconds");
      options.faults.blackout_at = at;
      options.faults.blackout_length = length;
    } else if (!strcmp(a, "--seed") && value()) {
      if (!text_number(v, &n))
        return usage("--seed takes a number");
      options.faults.seed = n;
    } else
      return usage(v || a[0] != '-' ? "unknown option" : "option needs a value");
  }
  if (options.bots && !options.frames)
    return usage("--bots needs --frames");
  struct sigaction term;
  memset(&term, 0, sizeof term);
  term.sa_handler = on_term;
  sigaction(SIGTERM, &term, nullptr);
  sigaction(SIGINT, &term, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (options.auto_mode && !auto_prepare())
    return 1;
  static const uint8_t no_digest[20] = {0};
  if (options.auto_mode && !memcmp(options.digest, no_digest, 20))
    fprintf(stderr, "race_server: no --digest: clients will refuse the track as modified "
                    "(record_frames prints a track's digest)\n");
  FILE *log = nullptr;
  if (options.log_path && !(log = fopen(options.log_path, "w"))) {
    fprintf(stderr, "race_server: can't write the log '%s'\n", options.log_path);
    return 1;
  }
  if (log)
    setvbuf(log, nullptr, _IOLBF, 0);  // whole lines for a test reading it live
  if (!link_open(&options.faults, log, options.auto_mode ? auto_intake : driven_intake))
    return 1;
  printf("port %d\n", link_port());
  fflush(stdout);
  int status = options.auto_mode ? auto_run() : driven_run();
  if (log)
    fclose(log);
  return status;
}
