// The connection state machine. Datagrams are checked by their readers
// (length) and here (sender, state, race), in that order, before anything
// changes; a datagram that fails changes nothing and the client goes on
// repeating its current datagram, so a lost handshake step is simply sent
// again.
#include "net/net_client.h"

#include "bike/bike_frame.h"
#include "bike/bike_laps.h"
#include "core/console.h"
#include "state/settings.h"
#include "state/setup_records.h"
#include "state/game_state.h"
#include "game/history.h"
#include "game/net_hooks.h"
#include "state/run_options.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "game/version.h"
#include "terrain/erode_queue.h"
#include "bike/bike.h"
#include "net/net_commands.h"
#include "net/net_protocol.h"
#include "net/net_reliable.h"
#include "net/net_riders.h"
#include "net/net_roster.h"
#include "render/gl.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// Doubles as the connection flag: while it is negative net_step tries to contact the server, and
// net_poll and net_leave do nothing.
int32_t server_socket = -1;
net_address server_address;
int32_t connection_state;
uint32_t client_id;
uint32_t race_id;
uint32_t connect_stamp;
double last_send_time;
uint32_t server_tic_latest;
int32_t server_tic_estimate;
int32_t reported_checkpoints;
int32_t highest_roster_slot = NET_NO_SLOT;
int32_t offered_race_tics, offered_race_laps, offered_gate_drop_tic;
uint8_t server_track_hash[20];
const char *server_track_folder;
char redirect_target[NET_TEXT_MAX];
double redirect_time;
char redirect_host[NET_TEXT_MAX];
uint32_t expected_sequence, next_sequence;
int32_t no_arcade_latch;
float off_course_bias = 10.0f, off_course_scale = 1.5f;
int32_t version_request;

int32_t (*net_random_hook)();
uint32_t (*net_stamp_clock_hook)();
int (*net_send_hook)(const uint8_t *data, int32_t length);
void (*net_rider_descriptor_hook)(char *buffer, size_t size);
void (*net_demo_record_hook)(int32_t type, const void *payload, uint32_t length);

// Redirects taken since the last welcome: a server that sends the client
// round in circles is left after NET_REDIRECTS_MAX.
static int32_t redirects_in_row;
// Disconnects sent in state 15 without the server's answer.
static int32_t disconnects_sent;

// The delay queue of the test options, oldest entry first.
namespace {
// The sender is kept with the bytes because net_receive_datagram checks it only when the entry is
// handed on, not at arrival.
struct delayed_datagram {
  double time;  // game clock at arrival
  int32_t length;
  net_address sender;
  uint8_t data[NET_DELAY_BYTES];
};
}  // namespace
static delayed_datagram delay_queue[NET_DELAY_ENTRIES];
static int32_t delay_count;

static uint32_t random_state = 1;
// The watching client's keep-alive: first 5 s into the program, then every
// 10 s; never reset.
static double keep_alive_time = 5;

// A 15-bit linear congruential source: enough for the loss test.
static int32_t builtin_random() {
  // Unsigned arithmetic wraps, as the generator needs. The result is taken from the upper half
  // because the low bits of such a generator repeat quickly. From state 1 the next state is
  // 1103527590, which gives 16838.
  random_state = random_state * 1103515245u + 12345u;
  return (int32_t)((random_state >> 16) & 0x7fff);
}

// The mask holds a hook to the same 0..32767 range as the built-in source, which the loss
// threshold in delayed_receive counts on.
static int32_t next_random() { return net_random_hook ? net_random_hook() & 0x7fff : builtin_random(); }

static uint32_t stamp_now() { return net_stamp_clock_hook ? net_stamp_clock_hook() : (uint32_t)time(nullptr); }

static void print(const char *text) { console_print(text); }

// ---------------------------------------------------------------- sends

int net_send_to_server(const uint8_t *data, int32_t length) {
  int n;
  if (net_send_hook) {
    // The hook need not touch net_last_error, so a name left by an earlier socket call would
    // otherwise be printed for a failure of the hook.
    net_last_error = nullptr;
    n = net_send_hook(data, length);
  } else {
    n = net_send(server_socket, data, length, &server_address);
  }
  if (n < 0 && net_last_error) {
    char text[160];
    snprintf(text, sizeof text, "sendto error (%.100s)", net_last_error);
    print(text);
  }
  return n;
}

// A null and an empty password both count as none.
static int password_set() { return server_password && server_password[0]; }

// Repeats carry the stamp that contact() took, so a redirect answering an earlier copy still
// matches connect_stamp in on_redirect.
void net_send_connect() {
  uint8_t d[21];
  int n = net_pack_connect(d, password_set(), connect_stamp);
  if (net_send_to_server(d, n) >= 0)
    print("Contacting server\n");
}

void net_send_disconnect() {
  uint8_t d[9];
  net_send_to_server(d, net_pack_disconnect(d, (uint32_t)own_slot, client_id));
  print("Disconnecting\n");
}

void net_send_restart_request() {
  uint8_t d[13];
  net_send_to_server(d, net_pack_restart_request(d, (uint32_t)own_slot, client_id));
  print("Requesting restart\n");
}

void net_send_version(int offset) {
  if (server_socket < 0) {
    print("Not connected to server");
    return;
  }
  char text[NET_VERSION_REPORT_MAX + 1];
  int n = net_version_report(text, stamp_now(), torvale_version(), gl_renderer_text, gl_version_text);
  if (offset)
    net_version_offset((uint8_t *)text, n);
  net_queue_message(offset ? NET_MSG_VERSION_OFFSET : NET_MSG_COMMAND, text, n);
}

// The rider's descriptor into buffer of size bytes (capacity size - 1).
static void rider_descriptor(char *descriptor, int32_t size) {
  // Terminated at the start and again at the last byte, so the callers' strlen stays inside the
  // buffer even if the hook writes nothing or fills it completely.
  descriptor[0] = 0;
  if (net_rider_descriptor_hook)
    net_rider_descriptor_hook(descriptor, (size_t)size);
  else
    rider_descriptor_format(descriptor, (size_t)size);
  descriptor[size - 1] = 0;
}

static void send_client_info() {
  char descriptor[NET_DESCRIPTOR_ROOM];
  rider_descriptor(descriptor, sizeof descriptor);
  uint8_t proof[4];
  // The proof is computed from the client id as well as the password, so this datagram can be
  // built only after on_welcome has stored the id.
  net_password_proof(server_password, client_id, proof);
  uint8_t d[NET_CLIENT_INFO_HEADER + NET_DESCRIPTOR_ROOM];
  int n = net_pack_client_info(d, (uint32_t)own_slot, client_id, proof, connect_stamp, descriptor,
                               (int32_t)strlen(descriptor));
  memset(proof, 0, sizeof proof);
  net_send_to_server(d, n);
  print("Sending client info\n");
  // The datagram just sent carried the current descriptor, so a change flagged before it needs no
  // separate message once racing starts.
  client_info_pending = 0;
}

// Track acknowledgement, race loaded and new race share one layout and differ in their kind byte;
// resend_due picks the kind from the connection state.
static void send_race_message(int kind) {
  uint8_t d[13];
  net_send_to_server(d, net_pack_race_message(d, kind, (uint32_t)own_slot, client_id, race_id));
}

static void send_roster_ack() {
  uint8_t d[17];
  net_send_to_server(d, net_pack_roster_ack(d, (uint32_t)own_slot, client_id, race_id, (uint32_t)highest_roster_slot));
  char text[64];
  snprintf(text, sizeof text, "Sending bike acknowledgment %d\n", highest_roster_slot);
  print(text);
}

// The tic whose own state went out last: while the race waits for the
// server's clock the tic stands still, and its state is not sent again.
static int32_t state_sent_tic = -1;

static void send_own_state() {
  bike_record *bike = own_slot >= 0 && own_slot < MAX_SLOTS ? game_state.bikes[own_slot] : nullptr;
  // Sends at most once per tic, and on multiples of 4: at tics 100 and 104 a state goes out, at
  // 101 to 103 none, and if the clock stands at 104 for several steps the later ones send nothing.
  if (!bike || game_state.current_tic % 4 != 0 || game_state.current_tic == state_sent_tic)
    return;
  state_sent_tic = game_state.current_tic;
  bike_state_frame frame;
  bike_pack_frame(bike, &frame);
  uint8_t d[60];
  int n = net_pack_state(d, (uint32_t)own_slot, client_id, race_id, server_tic_latest,
                         (uint32_t)game_state.current_tic, frame.bytes);
  net_send_to_server(d, n);
}

// Step 9 (a): a newly passed checkpoint of the own bike, with its tic.
static void report_checkpoints() {
  bike_record *bike = own_slot >= 0 && own_slot < MAX_SLOTS ? game_state.bikes[own_slot] : nullptr;
  if (!bike)
    return;
  int32_t passed = race_checkpoints_passed(bike);
  if (passed == reported_checkpoints)
    return;
  // The count is remembered so that one passing is queued once. Checkpoints are numbered from 0 in
  // the report: when the count goes from 2 to 3, number 2 is sent with its tic.
  reported_checkpoints = passed;
  uint8_t payload[12];
  int n = net_pack_checkpoint_report(payload, race_id, passed - 1, race_checkpoint_tick(bike, passed - 1));
  net_queue_message(NET_MSG_CHECKPOINTS, payload, n);
}

// ---------------------------------------------------------------- reset

void net_reset_slots() {
  net_roster_clear();
  grid_position = NET_NO_SLOT;
  highest_roster_slot = NET_NO_SLOT;
  server_tic_estimate = 0;
  // Zero is also the mark that no server tic has been seen, so the next accepted one sets the race
  // clock outright in track_server_tic.
  server_tic_latest = 0;
  reported_checkpoints = 0;
  state_sent_tic = -1;
  state_history_reset();
}

// Takes host as the next server to contact, unless the chain of redirects
// has grown too long (then the client stays offline).
static void take_redirect(const char *host, int32_t chain) {
  // With a limit of 5, chains of 0 to 4 are followed and leave the counter at 1 to 5; the sixth
  // redirect without a welcome between finds 5 and is refused.
  if (chain >= NET_REDIRECTS_MAX) {
    print("Too many redirects");
    redirects_in_row = 0;
    return;
  }
  redirects_in_row = chain + 1;
  // Stores the pointer, so host must outlive the connection. Both callers pass redirect_host,
  // which is static.
  connect_host = host;
}

void net_reset() {
  // Saved before it is cleared, because a redirect taken at the end of this reset continues the
  // chain, while a reset without one ends it.
  int32_t chain = redirects_in_row;
  redirects_in_row = 0;
  if (server_socket >= 0)
    net_close(server_socket);
  server_socket = -1;
  connect_host = nullptr;
  server_tic_estimate = 0;
  server_tic_latest = 0;
  reported_checkpoints = 0;
  connection_state = NET_STATE_CONTACTING;
  last_send_time = 0;
  own_slot = NET_NO_SLOT;
  client_id = 0;
  expected_sequence = next_sequence = 0;
  race_id = 0;
  offered_race_tics = offered_race_laps = offered_gate_drop_tic = 0;
  grid_position = NET_NO_SLOT;
  client_info_pending = 0;
  no_arcade_latch = 0;
  setup_no_arcade = 0;
  off_course_bias = 10.0f;
  off_course_scale = 1.5f;
  // A server's long knockouts must not keep offline riders down.
  memset(knockout_delays, 0, sizeof knockout_delays);
  disconnects_sent = 0;
  // Drops datagrams still held back from the old connection.
  delay_count = 0;
  net_reliable_free_all();
  // One server's upload must not stream to the next.
  net_upload_reset();
  version_request = 0;
  // A target with time 0 is due, since net_step zeroes the time when the moment comes. One whose
  // time is still ahead is dropped by the reset. The text is copied first because connect_host
  // will point at it and redirect_target is cleared below.
  if (redirect_target[0] && redirect_time == 0) {
    memcpy(redirect_host, redirect_target, sizeof redirect_host);
    take_redirect(redirect_host, chain);
  }
  redirect_target[0] = 0;
  redirect_time = 0;
}

// ---------------------------------------------------------------- receiving

void net_race_length_text(char *out, int32_t size, int32_t race_tics, int32_t laps) {
  if (race_tics > 0) {
    // Adding 0.5 before the cut rounds to the nearest minute: 90 seconds of tics print as 2
    // minutes, 80 seconds as 1.
    int minutes = (int)(race_tics * tic_seconds / 60 + 0.5);
    if (laps > 0)
      snprintf(out, (size_t)size, "%d minutes + %d laps", minutes, laps);
    else
      snprintf(out, (size_t)size, "%d minutes", minutes);
  } else {
    snprintf(out, (size_t)size, "%d laps", laps);
  }
}

// The server's tic T: the first one since the last slot reset moves the
// race clock to it; a newer one becomes the latest and the estimate.
static void track_server_tic(uint32_t t) {
  if (server_tic_latest == 0)
    game_state.current_tic = (int32_t)t;
  // Datagrams can arrive out of order. With 500 as the latest, a tic of 496 changes nothing, while
  // 504 replaces both values, even if net_step has already counted the estimate up to 506.
  if (t > server_tic_latest) {
    server_tic_latest = t;
    server_tic_estimate = (int32_t)t;
  }
}

static void enter_racing() {
  // Timing and state datagrams keep calling this during the race; the early return keeps the
  // length text to one printing per race.
  if (connection_state == NET_STATE_RACING)
    return;
  char text[64];
  net_race_length_text(text, sizeof text, game_state.race_tics, game_state.race_laps);
  print(text);
  connection_state = NET_STATE_RACING;
}

static void own_ping(uint32_t echoed) {
  // The ping is in tics: at tic 120 an echo of 112 gives 8. An echo of 0 gives no measurement and
  // leaves the old ping.
  if (echoed != 0 && own_slot >= 0 && own_slot < MAX_SLOTS)
    slot_ping[own_slot] = (int32_t)((uint32_t)game_state.current_tic - echoed);
}

static int racing_accepts(uint32_t race) {
  // LOADED is accepted too, since the first timing or states datagram is what moves the client
  // from there into racing. The race id keeps out late datagrams of an earlier race.
  return own_slot != NET_NO_SLOT && (connection_state == NET_STATE_LOADED || connection_state == NET_STATE_RACING) &&
         race == race_id;
}

static int roster_accepts(uint32_t race) {
  // TRACK is accepted as well as ROSTER, so a race start may come without a roster entry before
  // it. Once on_race_start has moved on to LOADED, a repeated race start is refused and the track
  // is not loaded twice.
  return own_slot != NET_NO_SLOT && (connection_state == NET_STATE_TRACK || connection_state == NET_STATE_ROSTER) &&
         race == race_id;
}

static void on_welcome(const uint8_t *d, int32_t n) {
  net_welcome w;
  // A repeated welcome arrives in a later state and is ignored, so slot and client id stay fixed
  // for the connection. The range check matters because own_slot indexes arrays of MAX_SLOTS.
  if (!net_read_welcome(d, n, &w) || connection_state != NET_STATE_CONTACTING || w.slot < 0 || w.slot >= MAX_SLOTS)
    return;
  // Stored even when the version turns out wrong, because the disconnect datagram sent from the
  // ENDED state names both values.
  own_slot = w.slot;
  client_id = w.client_id;
  if (w.version == NET_SERVER_VERSION) {
    connection_state = NET_STATE_WELCOMED;
    redirects_in_row = 0;
  } else {
    print("Server version does not match client version\n");
    connection_state = NET_STATE_ENDED;
  }
  // Zero makes the new state's datagram due at once: net_step polls before it calls resend_due, so
  // the answer normally leaves in the same step instead of a second later. The other handshake
  // handlers do the same.
  last_send_time = 0;
}

// An installed track named exactly (letter case counts): the list's text.
static const char *installed_track(const char *folder) {
  // Returns the list's own pointer and not the caller's text, so server_track_folder stays usable
  // after the next track information overwrites the message buffer.
  for (int32_t i = 0; i < track_list_count; i++)
    if (!strcmp(track_list_folders[i], folder))
      return track_list_folders[i];
  return nullptr;
}

static void on_track_info(const uint8_t *d, int32_t n) {
  static net_track_info t;
  if (!net_read_track_info(d, n, &t) || own_slot == NET_NO_SLOT)
    return;
  if (connection_state != NET_STATE_WELCOMED && connection_state != NET_STATE_NEW_RACE)
    return;
  // After on_new_race has set the id, only that race's track information is taken. Following a
  // reset the id is 0 and the first offer decides it.
  if (race_id != 0 && t.race_id != race_id)
    return;
  race_id = t.race_id;
  offered_race_tics = t.race_tics;
  offered_race_laps = t.laps;
  offered_gate_drop_tic = t.gate_drop_tic;
  memcpy(server_track_hash, t.digest, sizeof server_track_hash);
  last_send_time = 0;
  const char *folder = installed_track(t.folder);
  if (folder) {
    server_track_folder = folder;
    connection_state = NET_STATE_TRACK;
    // Must come before the first roster entry, because on_roster_entry refuses slots at or below
    // the highest one left from the previous race.
    net_reset_slots();
  } else {
    char text[200];
    snprintf(text, sizeof text, "Can't find track '%.150s'\n", t.folder);
    print(text);
    connection_state = NET_STATE_ENDED;
  }
}

static void on_roster_entry(const uint8_t *d, int32_t n) {
  static net_rider_message m;
  if (!net_read_roster_entry(d, n, &m) || !roster_accepts(m.race_id) || m.slot < 0 || m.slot >= MAX_SLOTS)
    return;
  // Entries are taken in rising slot order. After slot 4, a repeated 4 or a late 3 is dropped, and
  // resend_due goes on acknowledging 4 every second until a higher slot or the race start arrives.
  if (highest_roster_slot != NET_NO_SLOT && m.slot <= highest_roster_slot)
    return;
  net_roster_entry(m.slot, m.descriptor);
  highest_roster_slot = m.slot;
  connection_state = NET_STATE_ROSTER;
  last_send_time = 0;
}

static void on_race_start(const uint8_t *d, int32_t n) {
  static net_rider_message m;
  if (!net_read_race_start(d, n, &m) || !roster_accepts(m.race_id))
    return;
  net_roster_own(own_slot, m.descriptor);
  // A position outside the grid means the client only watches.
  grid_position = m.slot >= 0 && m.slot < MAX_SLOTS ? m.slot : NET_NO_SLOT;
  for (int i = 0; i < MAX_SLOTS; i++)
    net_race_grid[i] = roster_status[i];
  // The array has one element more than there are slots, and the last one carries the gate drop
  // tic, so track_load receives both through one pointer.
  net_race_grid[MAX_SLOTS] = offered_gate_drop_tic;
  net_race_track = server_track_folder;
  track_load(net_race_grid, 0, setting_record.index, offered_race_tics, offered_race_laps, setting_skill.index);
  connection_state = NET_STATE_LOADED;
  last_send_time = 0;
  if (!game_state.track_folder) {
    // The track is installed but would not load: nothing to race on.
    char text[200];
    snprintf(text, sizeof text, "Can't find track '%.150s'\n", server_track_folder ? server_track_folder : "");
    print(text);
    connection_state = NET_STATE_ENDED;
    return;
  }
  // An equal folder name does not prove equal contents, so the loaded track's hash is compared
  // with the one kept from the track information. A mismatch overrides the LOADED state set above,
  // and the client then sends disconnects instead of race loaded.
  if (memcmp(game_state.track_hash, server_track_hash, sizeof server_track_hash) != 0) {
    char text[200];
    snprintf(text, sizeof text, "Client track modified - does not match server's track (%.100s)\n",
             server_track_folder ? server_track_folder : "");
    print(text);
    connection_state = NET_STATE_ENDED;
  }
}

static void on_timing(const uint8_t *d, int32_t n) {
  net_timing t;
  if (!net_read_timing(d, n, &t) || !racing_accepts(t.race_id))
    return;
  // Taken before track_server_tic, which may set current_tic on the first datagram; measured
  // afterwards, the ping would compare the echo with a different clock.
  own_ping(t.echoed_tic);
  track_server_tic(t.server_tic);
  enter_racing();
}

// One state entry of another rider: taken when the slot is a remote rider
// with a bike and the state is newer than the slot's last.
static void take_state_entry(const net_state_entry &e) {
  if (e.slot >= MAX_SLOTS)
    return;
  const game_state_record &g = game_state;
  if (g.slot_status[e.slot] != SLOT_REPLAYED || !g.bikes[e.slot] || e.tic <= slot_last_tic[e.slot])
    return;
  // Raising the slot's last tic here is what makes the test above drop repeats and late arrivals:
  // after 200, entries for 200 or 196 are ignored.
  slot_last_tic[e.slot] = e.tic;
  slot_ping[e.slot] = e.ping;
  bike_state_frame frame;
  memcpy(frame.bytes, e.frame, sizeof frame.bytes);
  add_state_to_history(e.slot, &frame, (int32_t)e.tic);
}

static void on_states(const uint8_t *d, int32_t n) {
  net_timing t;
  if (!net_read_states(d, n, &t) || !racing_accepts(t.race_id))
    return;
  for (uint32_t k = 0; k < t.present; k++) {
    net_state_entry e;
    net_read_state_entry(d, k, &e);
    take_state_entry(e);
  }
  // A datagram that promises 5 entries but holds 3 still delivers those 3 states and a ping. It
  // does not move the server tic or start racing.
  int too_short = t.present < t.count;
  if (too_short)
    print("State packet too small");
  if (t.present > 0)
    own_ping(t.echoed_tic);
  if (too_short)
    return;
  track_server_tic(t.server_tic);
  enter_racing();
}

static void on_new_race(const uint8_t *d, int32_t n) {
  uint32_t id;
  if (!net_read_new_race(d, n, &id) || own_slot == NET_NO_SLOT)
    return;
  // Race ids must rise, so a repeated notice of the same race is ignored. Once the state is
  // NEW_RACE, leftover timing and states of the old race fail racing_accepts.
  if ((connection_state != NET_STATE_LOADED && connection_state != NET_STATE_RACING) || id <= race_id)
    return;
  race_id = id;
  connection_state = NET_STATE_NEW_RACE;
}

static void on_server_message(const uint8_t *d, int32_t n) {
  char text[NET_MAX_DATAGRAM + 1];
  // Reads from offset 1, past the kind byte. No state is required: whenever the server sends such
  // a text, the client shows it and starts disconnecting.
  net_read_text(d, n, 1, text, sizeof text);
  print(text);
  connection_state = NET_STATE_ENDED;
  last_send_time = 0;
}

static void on_redirect(const uint8_t *d, int32_t n) {
  net_redirect r;
  // The stamp must be the one from this contact, so a late redirect meant for an earlier attempt
  // has no effect.
  if (!net_read_redirect(d, n, &r) || connection_state != NET_STATE_CONTACTING || r.stamp != connect_stamp)
    return;
  char text[NET_TEXT_MAX + 32];
  snprintf(text, sizeof text, "Redirecting to '%s'", r.host);
  print(text);
  // Read before net_reset, which sets the counter to 0 and would make each redirect look like the
  // first of its chain.
  int32_t chain = redirects_in_row;
  redirect_target[0] = 0;  // a datagram's redirect replaces a pending command's
  net_reset();
  // Copied after the reset into static storage, because r ends with this call while connect_host
  // keeps the pointer. The next net_step finds no socket and contacts this host.
  memcpy(redirect_host, r.host, sizeof redirect_host);
  take_redirect(redirect_host, chain);
}

void net_receive_datagram(const uint8_t *data, int32_t length, const net_address *sender) {
  // The length test also guarantees that the kind byte read below exists.
  if (length < 1 || !net_address_equal(sender, &server_address))
    return;
  // Longer datagrams are cut to the size the handlers' buffers are made for, such as the one in
  // on_server_message.
  if (length > NET_MAX_DATAGRAM)
    length = NET_MAX_DATAGRAM;
  switch (data[0]) {
    case NET_SERVER_FULL:
      print("Server is full\n");
      break;
    case NET_WELCOME:
      on_welcome(data, length);
      break;
    case NET_TRACK_INFO:
      on_track_info(data, length);
      break;
    case NET_ROSTER_ENTRY:
      on_roster_entry(data, length);
      break;
    case NET_RACE_START:
      on_race_start(data, length);
      break;
    case NET_TIMING:
      on_timing(data, length);
      break;
    case NET_STATES:
      on_states(data, length);
      break;
    case NET_NEW_RACE:
      on_new_race(data, length);
      break;
    case NET_DISCONNECT:
      print("Disconnected\n");
      net_reset();
      break;
    case NET_SERVER_MESSAGE:
      on_server_message(data, length);
      break;
    case NET_RELIABLE:
      net_reliable_receive(data, length);
      break;
    case NET_ACK:
      net_reliable_acknowledged(data, length);
      break;
    case NET_REDIRECT:
      on_redirect(data, length);
      break;
    default:
      break;  // unlisted kinds
  }
}

// The next datagram through the delay queue: arrivals are stamped with the
// game clock (and some dropped for the loss test), the oldest is handed on
// once fake_lag has passed. Its length, or -1 when the poll ends.
static int32_t delayed_receive(uint8_t *out, net_address *sender) {
  // Receives straight into the first free entry. When the queue is full the loop stops reading,
  // and further arrivals wait in the socket.
  while (delay_count < NET_DELAY_ENTRIES) {
    delayed_datagram &e = delay_queue[delay_count];
    e.time = game_clock;
    int n = net_receive(server_socket, e.data, NET_DELAY_BYTES, &e.sender);
    if (n < 0) {
      if (net_last_error) {
        print(net_last_error);
        return -1;
      }
      break;
    }
    e.length = n;
    // fake_loss acts as a percentage: 10 gives a threshold of 3270 out of 32768 values, so about
    // one datagram in ten is lost. A lost one is not counted, and the next arrival overwrites its
    // entry.
    if (next_random() >= fake_loss * 327)
      delay_count++;
  }
  // Entries lie in arrival order and share one lag, so if the oldest is not due, none is. The
  // comparison is strict: even with fake_lag 0 a datagram waits until the game clock has moved
  // past its arrival.
  if (delay_count == 0 || !(delay_queue[0].time + fake_lag < game_clock))
    return -1;
  int32_t n = delay_queue[0].length < NET_MAX_DATAGRAM ? delay_queue[0].length : NET_MAX_DATAGRAM;
  memcpy(out, delay_queue[0].data, (size_t)n);
  *sender = delay_queue[0].sender;
  delay_count--;
  // The count is already lowered, so it equals the entries left to move: with 3 queued, entries 1
  // and 2 slide down to 0 and 1.
  memmove(&delay_queue[0], &delay_queue[1], sizeof delay_queue[0] * (size_t)delay_count);
  return n;
}

void net_poll() {
  // Tested again after each datagram, because handling one can call net_reset, which closes the
  // socket and leaves -1.
  while (server_socket >= 0) {
    uint8_t data[NET_DELAY_BYTES];
    net_address sender;
    int32_t n;
    if (fake_lag != 0 || fake_loss != 0) {
      n = delayed_receive(data, &sender);
    } else {
      n = net_receive(server_socket, data, NET_MAX_DATAGRAM, &sender);
      if (n < 0 && net_last_error)
        print(net_last_error);
    }
    if (n < 0)
      return;
    net_receive_datagram(data, n, &sender);
  }
}

// ---------------------------------------------------------------- the step

// Step 1: with no socket yet, resolves the server and opens one; 0 when
// none could be made (connect_host is cleared then).
static int contact() {
  if (!stock_shapes_ok) {
    print("Fixed file mismatch\n");
    connect_host = nullptr;
    return 0;
  }
  if (!net_resolve(&server_address, connect_host, NET_DEFAULT_PORT)) {
    print("Can't resolve address\n");
    connect_host = nullptr;
    return 0;
  }
  server_socket = net_open_udp();
  if (server_socket < 0) {
    print("Can't create socket\n");
    connect_host = nullptr;
    return 0;
  }
  connection_state = NET_STATE_CONTACTING;
  connect_stamp = stamp_now();
  // The connect goes out directly below, so the second is counted from now and resend_due does not
  // send another in the same step.
  last_send_time = game_clock;
  disconnects_sent = 0;
  net_send_connect();
  return 1;
}

static void resend_due() {
  // Measured on the game clock. A handler that zeroes last_send_time makes this pass immediately,
  // provided the clock has reached one second.
  if (game_clock - last_send_time < 1.0)
    return;
  last_send_time = game_clock;
  switch (connection_state) {
    case NET_STATE_CONTACTING:
      net_send_connect();
      break;
    case NET_STATE_WELCOMED:
      send_client_info();
      break;
    case NET_STATE_TRACK:
      send_race_message(NET_TRACK_ACK);
      print("Sending track acknowledgment\n");
      break;
    case NET_STATE_ROSTER:
      send_roster_ack();
      break;
    case NET_STATE_LOADED:
      send_race_message(NET_RACE_LOADED);
      break;
    case NET_STATE_NEW_RACE:
      send_race_message(NET_NEW_RACE);
      print("Sending restart\n");
      break;
    case NET_STATE_ENDED:
      // A server that never answers must not hold the client forever.
      if (disconnects_sent >= NET_DISCONNECTS_MAX) {
        print("Disconnected\n");
        net_reset();
        break;
      }
      // Five disconnects go out about a second apart; when the sixth would be due, the client
      // resets by itself.
      disconnects_sent++;
      net_send_disconnect();
      break;
    default:
      break;
  }
}

void net_step() {
  if (server_socket < 0 && !contact())
    return;
  // Zero means no server tic is known yet, so counting starts only after the first one. It is done
  // before the poll so that a fresh tic replaces the counted value and is not itself advanced by
  // one.
  if (server_tic_estimate > 0)
    server_tic_estimate++;
  net_poll();
  // A disconnect or redirect handled in the poll has closed the socket, and the sends below would
  // have no server to go to.
  if (server_socket < 0)
    return;
  if (version_request) {
    int offset = version_request == 2;
    version_request = 0;
    net_send_version(offset);
  }
  net_upload_step();
  net_reliable_send_due();
  if (redirect_target[0] && redirect_time > 0 && game_clock > redirect_time) {
    // Zeroing the time marks the redirect as due but does not follow it yet. The ENDED state first
    // sends disconnects, and the net_reset that follows, on the server's answer or after too many
    // unanswered ones, makes redirect_target the next host.
    redirect_time = 0;
    connection_state = NET_STATE_ENDED;
    char text[NET_TEXT_MAX + 32];
    snprintf(text, sizeof text, "Redirecting to '%s'", redirect_target);
    print(text);
  }
  if (connection_state == NET_STATE_RACING) {
    last_send_time = game_clock;
    // A watching client has a slot but no grid position, so it has no checkpoints or state to
    // report and sends the keep-alive below instead.
    if (own_slot != NET_NO_SLOT && grid_position != NET_NO_SLOT) {
      report_checkpoints();
      send_own_state();
    }
    if (grid_position == NET_NO_SLOT && game_clock >= keep_alive_time) {
      keep_alive_time = game_clock + 10;
      net_queue_message(NET_MSG_KEEP_ALIVE, net_keep_alive_text, (int32_t)strlen(net_keep_alive_text));
    }
    // Not while the player is still choosing on the bike setup screen (7)
    // or a list chooser (2).
    if (client_info_pending && menu_screen != 7 && menu_screen != 2) {
      // During a race the changed descriptor travels as a queued message, since resend_due sends
      // the client info datagram only in the WELCOMED state.
      char descriptor[NET_DESCRIPTOR_CHANGE_ROOM];
      rider_descriptor(descriptor, sizeof descriptor);
      net_queue_message(NET_MSG_DESCRIPTOR, descriptor, (int32_t)strlen(descriptor));
      client_info_pending = 0;
    }
    return;
  }
  resend_due();
}

// ---------------------------------------------------------------- hooks

static int hook_socket_open() { return server_socket >= 0; }
static int32_t hook_tic_estimate() { return server_tic_estimate; }
// A track script's message: "%d %.128s" with the race number, message 32.
static void script_broadcast(const char *text) {
  char line[160];
  int n = net_pack_script_message(line, sizeof line, race_id, text);
  net_queue_message(NET_MSG_SCRIPT, line, n);
}

void net_leave() {
  if (server_socket < 0)
    return;
  // Has to come before the reset, which closes the socket and clears the slot and client id that
  // the datagram carries. The server's answer is not waited for.
  net_send_disconnect();
  redirect_target[0] = 0;  // leaving the game takes no redirect
  net_reset();
}

void net_install_hooks() {
  // Only stores function pointers: no socket is opened until net_step runs.
  net_hooks.step = net_step;
  net_hooks.socket_open = hook_socket_open;
  net_hooks.tic_estimate = hook_tic_estimate;
  net_hooks.reset_slots = net_reset_slots;
  net_hooks.queue_message = net_queue_message;
  net_hooks.script_broadcast = script_broadcast;
  net_rider_active_hook = net_rider_active;
  bike_rider_hidden_hook = net_rider_hidden;
  // Offline the route hands the message straight to erode_receive.
  erode_network_sink = net_queue_erode;
}
