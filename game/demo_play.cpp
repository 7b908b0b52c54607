// Demo playback: header, records, handlers and seeking.
#include "game/demo_play.h"

#include "bike/bike.h"
#include "bike/bike_frame.h"
#include "bike/bike_info.h"
#include "bike/bike_laps.h"
#include "bike/engine_sound.h"
#include "core/console.h"
#include "core/stream.h"
#include "core/text.h"
#include "game/demo_record.h"
#include "state/game_state.h"
#include "game/history.h"
#include "game/race_results.h"
#include "game/race_tic.h"
#include "state/run_options.h"
#include "game/script_host.h"
#include "game/track_list.h"
#include "game/track_load.h"
#include "terrain/erode_queue.h"

#include <cmath>
#include <cstring>

demo_rider demo_riders[DEMO_RIDERS_MAX];
demo_playback demo_play;
void (*demo_race_tic)() = race_tic;

static uint32_t get32(const uint8_t *b) {
  return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

int demo_playing() { return demo_play.in != nullptr; }

int demo_play_over() { return demo_play.in && demo_play.over; }

int32_t demo_frame_version() { return demo_play.in && demo_play.version == 4 ? 4 : 5; }

void demo_play_close() {
  if (demo_play.in)
    stream_close(demo_play.in);
  demo_play.in = nullptr;
  demo_play.rider_count = 0;
}

// ---------------------------------------------------------------- header

static void clear_riders() {
  for (demo_rider &r : demo_riders) {
    r.descriptor[0] = 0;
    r.model = r.rider_texture = r.bike_texture = r.wheel_texture = r.head_texture = r.descriptor;
    r.number[0] = 0;
    r.name[0] = 0;
    r.slot = -1;
  }
  demo_play.track = nullptr;
}

// One header line with its newline (which is cut off); 0 when the file
// ends first or the line is longer than the buffer. *bytes grows by the
// line's length.
static int read_header_line(stream *s, char *line, int64_t *bytes) {
  if (!stream_read_line(s, line, DEMO_LINE_MAX))
    return 0;
  size_t n = strlen(line);
  if (!n || line[n - 1] != '\n')
    return 0;
  *bytes += (int64_t)n;
  line[n - 1] = 0;
  return 1;
}

// Cuts the descriptor at "|" into the rider's five fields (missing ones
// empty, any after the fifth ignored).
static void split_descriptor(demo_rider &r) {
  const char **fields[5] = {&r.model, &r.rider_texture, &r.bike_texture, &r.wheel_texture, &r.head_texture};
  char *p = r.descriptor;
  size_t end = strlen(r.descriptor);
  for (int i = 0; i < 5; i++) {
    *fields[i] = p ? p : r.descriptor + end;
    if (!p)
      continue;
    char *bar = strchr(p, '|');
    if (bar)
      *bar = 0;
    p = bar ? bar + 1 : nullptr;
  }
}

// Why the last open was refused; empty after a successful open.
static const char *refusal = "";

const char *demo_refusal() { return refusal; }

static int refuse_header(stream *s, const char *why) {
  refusal = why;
  stream_close(s);
  demo_play.in = nullptr;
  demo_play.rider_count = 0;
  demo_play.track = nullptr;
  for (demo_rider &r : demo_riders)
    r.descriptor[0] = 0;
  return 0;
}

int demo_open_playback_stream(stream *s) {
  demo_play_close();
  clear_riders();
  if (!s) {
    refusal = "it can't be opened";
    return 0;
  }
  char line[DEMO_LINE_MAX];
  int64_t bytes = 0;
  int32_t version = 0, riders = 0, race_tics = 0, laps = 0, gate_drop = 0;
  if (!read_header_line(s, line, &bytes))
    return refuse_header(s, "it has no header line");
  int n = string_scan(line, "QZ%d %d %d %d %d", &version, &riders, &race_tics, &laps, &gate_drop);
  if (n < 3)
    return refuse_header(s, "its first line is not a demo header");
  if (version < 4 || version > 6)
    return refuse_header(s, "its format version is not 4, 5 or 6");
  if (riders < 0 || riders > DEMO_RIDERS_MAX)
    return refuse_header(s, "its rider count is not 0 to 160");
  if (n < 4)
    laps = DEMO_UNKNOWN_LAPS;  // the race length alone says nothing of laps
  if (n < 5)
    gate_drop = (int32_t)(14 / tic_seconds);
  if (!read_header_line(s, line, &bytes))
    return refuse_header(s, "its header ends before the track name");
  // The folder comes from the file: only an installed track is raced on.
  const char *track = track_list_accept(line);
  if (!track)
    return refuse_header(s, "its track is not installed");
  for (int32_t i = 0; i < riders; i++) {
    demo_rider &r = demo_riders[i];
    if (!read_header_line(s, r.descriptor, &bytes) || !read_header_line(s, line, &bytes))
      return refuse_header(s, "its header ends inside a rider");
    split_descriptor(r);
    memcpy(r.number, line, 3);
    r.number[3] = 0;
    if (version < 6)
      continue;
    if (!read_header_line(s, r.name, &bytes))
      return refuse_header(s, "its header ends inside a rider");
    do {
      if (!read_header_line(s, line, &bytes))
        return refuse_header(s, "its header ends inside a rider");
    } while (line[0]);
  }
  refusal = "";
  game_state_record &g = game_state;
  demo_play.in = s;
  demo_play.version = version;
  demo_play.rider_count = riders;
  demo_play.track = track;
  g.race_tics = race_tics < 0 ? 0 : race_tics;
  g.race_laps = laps < 0 ? 0 : laps;
  g.gate_drop_tic = gate_drop < 0 ? 0 : gate_drop;
  demo_play.header_end = demo_play.record_offset = bytes;
  demo_play.previous_length = 0;
  demo_play.next_record_tic = 1;
  demo_play.first_record_tic = -1;
  demo_play.tic_offset = 0;
  demo_play.erosion_mark = 0;
  demo_play.newest_frame_tic = -1;
  demo_play.end_tic = -1;
  demo_play.over = 0;
  return 1;
}

int demo_open_playback() {
  char name[1100];
  if (demo_file_arg)
    string_format(name, sizeof name, "%s", demo_file_arg);
  else if (time_trial_mode && game_state.track_folder)
    track_file_name(name, sizeof name, game_state.track_folder, "fastlap.qzdemo");
  else
    string_format(name, sizeof name, "@demos/default.qzdemo");
  demo_play_close();
  clear_riders();
  return demo_open_playback_stream(stream_open(name, "rb"));
}

// ---------------------------------------------------------------- handlers

// Reads and drops length bytes in pieces of at most piece bytes; 1 when all
// were there.
static int skip_payload(uint32_t length, size_t piece) {
  uint8_t buffer[1024];
  while (length > 0) {
    size_t want = length < piece ? length : piece;
    size_t got = stream_read(demo_play.in, buffer, want);
    if (got < want)
      return 0;
    length -= (uint32_t)got;
  }
  return 1;
}

// Keeps up to DEMO_TEXT_MAX bytes of the payload, NUL-terminated, and drops
// the rest. 1 when the whole payload was read; *kept is 1 when it fit.
static int read_text(uint32_t length, char *text, int *kept) {
  size_t n = length < (uint32_t)DEMO_TEXT_MAX ? length : (uint32_t)DEMO_TEXT_MAX;
  size_t got = stream_read(demo_play.in, text, n);
  text[got] = 0;
  *kept = length <= DEMO_TEXT_MAX;
  if (got < n)
    return 0;
  return skip_payload(length - (uint32_t)n, 1024);
}

// A text payload handed on (cut to DEMO_TEXT_MAX bytes).
static int pass_text(uint32_t length, void (*to)(const char *text)) {
  char text[DEMO_TEXT_MAX + 1];
  int kept;
  int whole = read_text(length, text, &kept);
  to(text);
  return whole;
}

int demo_play_text_message(uint32_t length) {
  return pass_text(length, [](const char *text) { console_print(text); });
}

int demo_play_erode_setting(uint32_t length) {
  char text[DEMO_TEXT_MAX + 1];
  int kept, rate;
  int whole = read_text(length, text, &kept);
  if (whole && kept && string_scan(text, "erode %d", &rate) == 1)
    erode_rate = rate < 0 ? 0 : rate > DEMO_ERODE_RATE_MAX ? DEMO_ERODE_RATE_MAX : rate;
  return whole;
}

// The record being handled starts here (set before each handler runs).
static int64_t handled_record_start;

int demo_play_erode_data(uint32_t length) {
  char text[DEMO_TEXT_MAX + 1];
  int kept;
  int whole = read_text(length, text, &kept);
  // A record met again after a rewind has eroded the ground already.
  if (whole && kept && handled_record_start > demo_play.erosion_mark) {
    erode_receive((const uint8_t *)text, (int32_t)length);
    demo_play.erosion_mark = handled_record_start;
  }
  return whole;
}

int demo_play_script_message(uint32_t length) { return pass_text(length, script_message); }

// ---------------------------------------------------------------- records

// A state batch of length bytes recorded at tic; 1 when all of it was read.
static int play_state_batch(uint32_t length, int32_t tic) {
  if (length % DEMO_ENTRY_BYTES)
    return skip_payload(length, 32);
  game_state_record &g = game_state;
  if (demo_play.first_record_tic == -1) {
    demo_play.first_record_tic = tic;
    if (time_trial_mode) {
      int64_t shift = (int64_t)g.current_tic - tic;  // the ghost starts now
      demo_play.tic_offset = shift > INT32_MAX ? INT32_MAX : shift < INT32_MIN ? INT32_MIN : (int32_t)shift;
    }
    else  // playback starts at the first recorded states
      g.current_tic = tic < 0 ? 0 : tic > DEMO_TIC_MAX ? DEMO_TIC_MAX : tic;
  }
  for (uint32_t n = length / DEMO_ENTRY_BYTES; n > 0; n--) {
    uint8_t entry[DEMO_ENTRY_BYTES];
    if (stream_read(demo_play.in, entry, sizeof entry) < sizeof entry)
      return 0;
    int32_t rider = entry[0];
    int32_t slot = rider < demo_play.rider_count ? demo_riders[rider].slot : -1;
    int64_t at = (int64_t)(int32_t)get32(entry + 1) + demo_play.tic_offset;
    bike_state_frame frame;
    memcpy(frame.bytes, entry + 5, BIKE_FRAME_V5_BYTES);
    add_state_to_history(slot, &frame, at >= 0 && at <= INT32_MAX ? (int32_t)at : -1);
    if (slot >= 0 && at <= INT32_MAX && at > demo_play.newest_frame_tic)
      demo_play.newest_frame_tic = (int32_t)at;
  }
  return 1;
}

// The reading found the end of the data: the frames last read are the
// last ones.
static void note_end() {
  demo_playback &d = demo_play;
  if (d.end_tic == -1)
    d.end_tic = d.newest_frame_tic > d.next_record_tic ? d.newest_frame_tic : d.next_record_tic;
}

static void play_version6() {
  demo_playback &d = demo_play;
  for (int n = 0; n < DEMO_RECORDS_PER_TIC && d.in; n++) {
    if ((int64_t)game_state.current_tic < (int64_t)d.next_record_tic - DEMO_READ_AHEAD_TICS)
      return;
    uint8_t head[DEMO_RECORD_HEADER_BYTES];
    if (stream_read(d.in, head, sizeof head) < sizeof head) {
      note_end();
      return;
    }
    uint32_t length = get32(head) ^ d.previous_length;
    int32_t tic = (int32_t)get32(head + 4);
    handled_record_start = d.record_offset;
    int whole;
    switch (head[8]) {
      case DEMO_STATES: whole = play_state_batch(length, tic); break;
      case DEMO_TEXT: whole = demo_play_text_message(length); break;
      case DEMO_ERODE_SETTING: whole = demo_play_erode_setting(length); break;
      case DEMO_ERODE_DATA: whole = demo_play_erode_data(length); break;
      case DEMO_SCRIPT_MESSAGE: whole = demo_play_script_message(length); break;
      default: whole = skip_payload(length, 32); break;
    }
    // A record cut short ends the reading (and the data: a demo being
    // played does not grow); the offsets stay on its start so the chain
    // still decodes for a rewind.
    if (!whole) {
      note_end();
      return;
    }
    d.previous_length = length;
    d.record_offset += (int64_t)length + DEMO_RECORD_HEADER_BYTES;
    if (d.first_record_tic != -1) {
      int64_t next = (int64_t)tic + d.tic_offset;
      d.next_record_tic = next > INT32_MAX ? INT32_MAX : next < INT32_MIN ? INT32_MIN : (int32_t)next;
    }
  }
}

static void play_fixed_blocks() {
  demo_playback &d = demo_play;
  game_state_record &g = game_state;
  size_t size = (size_t)state_frame_size(d.version);
  while ((int64_t)d.next_record_tic - 8 <= g.current_tic) {
    if (d.first_record_tic == -1) {
      d.next_record_tic = g.current_tic;
      d.first_record_tic = 0;
    }
    int32_t read = 0, whole = 0;
    for (int32_t slot = 0; slot < MAX_SLOTS && read < d.rider_count; slot++) {
      if (!g.bikes[slot] || g.slot_status[slot] != SLOT_REPLAYED)
        continue;
      bike_state_frame frame = {};
      if (stream_read(d.in, frame.bytes, size) == size) {
        add_state_to_history(slot, &frame, d.next_record_tic);
        engine_sounds[slot].level_factor = 1;
        whole++;
      } else {
        engine_sounds[slot].level_factor = 0;  // the rider falls silent
      }
      read++;
    }
    for (; read < d.rider_count; read++) {
      uint8_t skip[BIKE_FRAME_V5_BYTES];
      if (stream_read(d.in, skip, size) == size)
        whole++;
    }
    // A block with no whole frame (or a demo of no riders, which holds no
    // data at all) is past the end: the block before it was the last.
    if (!whole && d.end_tic == -1)
      d.end_tic = d.next_record_tic - 1;
    d.record_offset += (int64_t)size * d.rider_count;
    if (d.next_record_tic == INT32_MAX)
      return;
    d.next_record_tic++;
  }
}

void demo_play_records() {
  demo_playback &d = demo_play;
  if (!d.in)
    return;
  if (d.version == 6)
    play_version6();
  else
    play_fixed_blocks();
  // Over once the tic that shows the last frames has been run.
  if (d.over || d.end_tic == -1 || time_trial_mode || game_state.current_tic <= d.end_tic)
    return;
  d.over = 1;
  console_print("Demo ended");
  if (!results_final)
    results_update();
}

// ---------------------------------------------------------------- seeking

// Walks the version-6 chain back to the first record at or before tic
// stop; 0 when a seek or read fails on the way, with the offsets and the
// stream's position as they were (reading goes on from where it stood).
static int walk_back(int32_t stop) {
  demo_playback &d = demo_play;
  int64_t was = stream_tell(d.in);
  int64_t offset = d.record_offset;
  uint32_t previous = d.previous_length;
  while (offset > d.header_end) {
    int64_t start = offset - (int64_t)previous - DEMO_RECORD_HEADER_BYTES;
    uint8_t head[8];
    if (start < d.header_end || !stream_seek(d.in, start) || stream_read(d.in, head, sizeof head) < sizeof head) {
      stream_seek(d.in, was);
      return 0;
    }
    offset = start;
    previous ^= get32(head);
    if ((int32_t)get32(head + 4) <= stop)
      break;
  }
  if (!stream_seek(d.in, offset)) {
    stream_seek(d.in, was);
    return 0;
  }
  d.record_offset = offset;
  d.previous_length = previous;
  return 1;
}

// Takes back every crossing after tic t from every bike, then refreshes the
// standings unless they are final.
static void rewind_checkpoints(int32_t t) {
  game_state_record &g = game_state;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    bike_record *b = g.bikes[slot];
    if (!b)
      continue;
    for (int32_t p = race_checkpoints_passed(b); p > 0; p--) {
      int32_t crossed = race_checkpoint_tick(b, p - 1);
      if (crossed != -1 && crossed <= t)
        break;
      race_set_checkpoints_passed(b, p - 1);
      results_final = 0;
    }
  }
  if (!results_final)
    results_update();
}

void demo_seek(double seconds) {
  demo_playback &d = demo_play;
  game_state_record &g = game_state;
  if (!d.in || demo_recording() || !std::isfinite(seconds))
    return;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
    if (g.bikes[slot] && g.slot_status[slot] != SLOT_REPLAYED)
      return;
  int32_t b = g.current_tic;
  double span = seconds / tic_seconds;
  if (span > 1e9 || span < -1e9)
    return;
  int64_t target = (int64_t)b - 1 + (int64_t)span;
  int32_t t = target < 0 ? 0 : target > INT32_MAX ? INT32_MAX : (int32_t)target;
  if (seconds > 0 && (d.version == 6 || accurate_skip)) {
    // Running the race keeps the checkpoint times and the standings right;
    // no dirt is thrown meanwhile.
    int64_t until = (int64_t)b + (int64_t)span;
    int32_t roost = run_options.roost_frequency;
    run_options.roost_frequency = 0;
    while (g.current_tic < until)
      demo_race_tic();
    run_options.roost_frequency = roost;
    return;
  }
  if (!stream_can_seek(d.in))
    return;
  if (d.version == 6) {
    if (!walk_back(t - DEMO_READ_AHEAD_TICS > 0 ? t - DEMO_READ_AHEAD_TICS : 0))
      return;
  } else {
    int64_t offset = d.header_end + (int64_t)d.rider_count * t * state_frame_size(d.version);
    if (!stream_seek(d.in, offset))
      return;
    d.record_offset = offset;
  }
  d.next_record_tic = t;
  if (d.end_tic == -1 || t < d.end_tic)
    d.over = 0;  // the end is still to come
  if (t < b)
    rewind_checkpoints(t);
  g.current_tic = t;
  state_history_reset();
  demo_play_records();
  demo_race_tic();
}

// ---------------------------------------------------------------- riders

int32_t demo_take_rider(int32_t slot) {
  if (slot < 0 || slot >= MAX_SLOTS)
    return -1;
  for (int32_t r = 0; r < demo_play.rider_count; r++)
    if (demo_riders[r].slot < 0) {
      demo_riders[r].slot = slot;
      return r;
    }
  return -1;
}

static const char *or_null(const char *text) { return text && text[0] ? text : nullptr; }

bike_record *demo_rider_bike(int32_t r, int32_t slot) {
  if (r < 0 || r >= demo_play.rider_count || slot < 0 || slot >= MAX_SLOTS)
    return nullptr;
  demo_rider &d = demo_riders[r];
  bike_record *b = bike_create(bike_info_current_id(d.model), slot, 0, d.number, or_null(d.rider_texture),
                               or_null(d.head_texture), or_null(d.bike_texture), or_null(d.wheel_texture));
  if (!b)
    return nullptr;
  game_state.bikes[slot] = b;
  game_state.slot_status[slot] = SLOT_REPLAYED;
  rider_names[slot] = d.name;
  engine_sound_setup(&engine_sounds[slot], bike_class(b), or_null(d.bike_texture));
  d.slot = slot;
  return b;
}
