// Demo recording: header, records, state batches, backups and closing.
#include "game/demo_record.h"

#include "bike/bike.h"
#include "bike/bike_frame.h"
#include "bike/bike_load.h"
#include "bike/engine_sound.h"
#include "core/console.h"
#include "core/paths.h"
#include "core/stream.h"
#include "core/text.h"
#include "game/demo_play.h"
#include "state/game_state.h"
#include "game/history.h"
#include "state/run_options.h"
#include "game/track_list.h"
#include "game/track_load.h"

#include <cstdio>
#include <cstring>

// Holds an empty string while no name is pending; demo_close tests its first byte and clears it
// once the name has been dealt with.
char demo_save_name[DEMO_SAVE_NAME_MAX];

static const char default_demo[] = "@demos/default.qzdemo";

// The one recording.
static struct {
  stream *out;
  // Payload length of the last record written; 0 at the start of a file, so the first record's
  // length is stored unchanged.
  uint32_t previous_length;
  // Counted once when the recording opens; demo_close writes this same number again instead of
  // recounting slots that may have changed since.
  int32_t rider_count;
  char name[1100];  // the "@" name the output was opened as
} recorder;

int demo_recording() { return recorder.out != nullptr; }

int demo_slot_recorded(int32_t slot) {
  const game_state_record &g = game_state;
  if (slot < 0 || slot >= MAX_SLOTS || !g.bikes[slot])
    return 0;
  int32_t status = g.slot_status[slot];
  if (!connect_host)
    return status == SLOT_LOCAL || status == SLOT_COMPUTER;
  // A local bike is left out here: without a grid position it only takes part in the warmup.
  if (grid_position == NO_SLOT)  // only watching the server's race
    return status == SLOT_REPLAYED || status == SLOT_COMPUTER;
  return status == SLOT_LOCAL || status == SLOT_REPLAYED || status == SLOT_COMPUTER;
}

// Stores the low byte first on any machine: 0x01020304 becomes 04 03 02 01.
static void put32(uint8_t *b, uint32_t v) {
  for (int k = 0; k < 4; k++)
    b[k] = (uint8_t)(v >> (8 * k));
}

int demo_format_line1(char *out, size_t size, int32_t riders, int32_t race_tics, int32_t laps,
                      int32_t gate_drop_tic) {
  // Eleven characters hold any int32, so the line never changes length
  // when the race length or laps change while recording.
  return string_format(out, size, "QZ%02d %d %11d %11d %11d\n", DEMO_VERSION, riders, race_tics, laps, gate_drop_tic);
}

// Moves the numbered backups up one and the last recording into default00.
static void rotate_backups() {
  // The cap of 100 keeps the numbers at two digits: the highest name ever written is default99.
  int32_t b = demo_backups < 0 ? 0 : demo_backups > DEMO_BACKUPS_MAX ? DEMO_BACKUPS_MAX : demo_backups;
  char from[64], to[64];
  // Goes from the highest number down, so each name is vacated before the next file takes it. With
  // 3 backups, 01 moves to 02 and then 00 to 01; with 1 the loop does nothing.
  for (int32_t n = b - 2; n >= 0; n--) {
    snprintf(from, sizeof from, "@demos/default%02d.qzdemo", n);
    snprintf(to, sizeof to, "@demos/default%02d.qzdemo", n + 1);
    file_rename(from, to);
  }
  if (b > 0)
    file_rename(default_demo, "@demos/default00.qzdemo");
}

static const char *or_empty(const char *text) { return text ? text : ""; }

void demo_open_record() {
  const game_state_record &g = game_state;
  if (recorder.out)
    demo_close();
  char *name = recorder.name;
  if (time_trial_mode && g.track_folder) {
    track_file_name(name, sizeof recorder.name, g.track_folder, "lastlap.qzdemo");
  } else {
    rotate_backups();
    string_format(name, sizeof recorder.name, "%s", default_demo);
  }
  recorder.out = stream_open(name, "wb");
  if (!recorder.out) {
    char text[1200];
    string_format(text, sizeof text, "Can't record demo '%s'", name);
    console_print(text);
    return;
  }
  recorder.rider_count = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
    recorder.rider_count += demo_slot_recorded(slot);
  char line[80];
  demo_format_line1(line, sizeof line, recorder.rider_count, g.race_tics, g.race_laps, g.gate_drop_tic);
  stream_puts(recorder.out, line);
  stream_printf(recorder.out, "%s\n", or_empty(g.track_folder));
  // The order of the riders here defines the rider index in the state batches, so
  // demo_record_states walks the slots in the same order with the same test.
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    if (!demo_slot_recorded(slot))
      continue;
    const bike_record *b = g.bikes[slot];
    stream_printf(recorder.out, "%s|%s|%s|%s|%s\n%s\n%s\n\n", bike_info_of(b)->id,
                  or_empty(bike_rider_texture_name(b)), or_empty(bike_texture_name(b)),
                  or_empty(bike_wheel_texture_name(b)), or_empty(bike_head_texture_name(b)), bike_number(b),
                  or_empty(rider_names[slot]));
  }
  recorder.previous_length = 0;
  stream_flush(recorder.out);
}

// The 9-byte head of a record of length bytes.
static void write_record_head(int32_t type, uint32_t length) {
  uint8_t head[DEMO_RECORD_HEADER_BYTES];
  // The XOR lets a reader recover either neighbour from the other. For payloads of 44 and then 88
  // bytes the second head stores 88 ^ 44 = 116; 116 ^ 44 gives 88 going forward, 116 ^ 88 gives 44
  // going back.
  put32(head, length ^ recorder.previous_length);
  put32(head + 4, (uint32_t)game_state.current_tic);
  head[8] = (uint8_t)type;
  recorder.previous_length = length;
  stream_write(recorder.out, head, sizeof head);
}

void demo_write_record(int32_t type, const void *payload, uint32_t length) {
  if (!recorder.out)
    return;
  write_record_head(type, length);
  if (length)
    stream_write(recorder.out, payload, length);
}

void demo_record_states(int force) {
  if (!recorder.out)
    return;
  game_state_record &g = game_state;
  if (!force && g.current_tic % 4)
    return;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    int32_t status = g.slot_status[slot];
    if (!g.bikes[slot] || (status != SLOT_LOCAL && status != SLOT_COMPUTER))
      continue;
    bike_state_frame frame;
    bike_pack_frame(g.bikes[slot], &frame);
    add_state_to_history(slot, &frame, g.current_tic);
  }
  // A tic divisible by 16 is also divisible by 4, so the frames packed just above are part of this
  // batch.
  if (!force && g.current_tic % 16)
    return;
  // The head carries the payload length and is written first, so the entries are counted
  // beforehand. Both loops must pick the same slots, or the length would not match the data: 10
  // riders with 4 frames each make 40 entries, 1760 bytes.
  uint32_t entries = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++)
    if (demo_slot_recorded(slot))
      entries += (uint32_t)state_histories[slot].count;
  if (!entries)
    return;
  write_record_head(DEMO_STATES, entries * DEMO_ENTRY_BYTES);
  int32_t rider = 0;
  for (int32_t slot = 0; slot < MAX_SLOTS; slot++) {
    if (!demo_slot_recorded(slot))
      continue;
    state_history &h = state_histories[slot];
    for (int32_t n = h.count - 1; n >= 0; n--) {
      // Starts count - 1 places behind head and ends at head itself. The mask wraps negative
      // positions to the end of the ring, which needs HISTORY_LENGTH to be a power of two: head 2
      // and n 3 give HISTORY_LENGTH - 1.
      int32_t i = (h.head - n) & (HISTORY_LENGTH - 1);
      uint8_t entry[DEMO_ENTRY_BYTES];
      entry[0] = (uint8_t)rider;
      put32(entry + 1, (uint32_t)h.tics[i]);
      memcpy(entry + 5, h.frames[i].bytes, BIKE_FRAME_V5_BYTES);
      stream_write(recorder.out, entry, sizeof entry);
    }
    // Empties the ring, so the next batch holds only frames added after this one.
    h.count = 0;
    rider++;
  }
  stream_flush(recorder.out);
}

void demo_close() {
  int closed = recorder.out != nullptr;
  if (closed) {
    const game_state_record &g = game_state;
    char line[80];
    // Uses the stored rider count because that field has no padding: going from 9 to 10 riders
    // would lengthen the line by a byte and overwrite the start of the track line.
    demo_format_line1(line, sizeof line, recorder.rider_count, g.race_tics, g.race_laps, g.gate_drop_tic);
    if (stream_flush(recorder.out) && stream_seek(recorder.out, 0))
      stream_puts(recorder.out, line);
    stream_close(recorder.out);
    recorder.out = nullptr;
  }
  if (demo_save_name[0]) {
    // Checked again here: the name decides which user file is replaced.
    // The file moved is the one just recorded (a time trial's lap is not
    // the default demo).
    if (closed && demo_save_name_ok(demo_save_name)) {
      char to[DEMO_SAVE_NAME_MAX + 16];
      string_format(to, sizeof to, "@demos/%s", demo_save_name);
      file_rename(recorder.name, to);
    }
    // Cleared even when nothing was recording or the name was refused, so a name never carries
    // over to a later recording.
    demo_save_name[0] = 0;
  }
}

void demo_stop() {
  game_state_record &g = game_state;
  demo_play_close();
  // Must come before demo_close, which ends the output, and before the bikes are freed, since a
  // slot without a bike is not recorded.
  demo_record_states(1);
  demo_close();
  for (int32_t slot = 1; slot < MAX_SLOTS; slot++) {
    engine_sound_free(&engine_sounds[slot]);
    bike_free(g.bikes[slot]);
    g.bikes[slot] = nullptr;
    g.slot_status[slot] = SLOT_REPLAYED;
  }
}

int demo_save_name_ok(const char *name) {
  // The ".." test looks anywhere in the name, so "lap..1.qzdemo" is refused too.
  return name && name[0] && name[0] != '.' && !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, "..");
}

const char *demo_name_command(const char *args) {
  if (demo_playing() || !recorder.out)
    return "Not currently recording a demo";
  const char *p = args ? args : "";
  while (*p == ' ' || *p == '\t')
    p++;
  size_t n = 0;
  while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\n' && p[n] != '\r')
    n++;
  // The 8 bytes are the seven characters of ".qzdemo" and the terminator, so the word itself may
  // have up to 1016 characters.
  if (n + 8 > DEMO_SAVE_NAME_MAX)
    return "Name too long";
  char word[DEMO_SAVE_NAME_MAX];
  memcpy(word, p, n);
  word[n] = 0;
  if (!string_ends_with(word, ".qzdemo"))
    memcpy(word + n, ".qzdemo", 8);
  // An empty argument ends here as well: it has become ".qzdemo", whose leading "." is refused.
  if (!demo_save_name_ok(word))
    return "Bad demo name";
  memcpy(demo_save_name, word, strlen(word) + 1);
  return "Demo name updated";
}
