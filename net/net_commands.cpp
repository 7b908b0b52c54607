// Server commands. Nothing a server sends names a file to write: the only
// file this side touches is the one the player chose to upload, read from
// "@outgoing/".
#include "net/net_commands.h"

#include "bike/bike_controls.h"
#include "bike/bike.h"
#include "core/console.h"
#include "core/stream.h"
#include "game/demo_record.h"
#include "game/track_load.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "net/net_reliable.h"
#include "state/game_state.h"
#include "state/run_options.h"
#include "state/setup_records.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Carries out the text commands a race server sends and feeds a chosen file to that server piece
// by piece. net_server_command turns one text into a change of shared game or network state, or
// into a console line. An upload spans many calls: net_upload_announce opens the file and queues
// "sendfile", a "sendready" command sets upload_accepted, and net_upload_step then queues one part
// at a time and finally the name. Everything sent goes through net_queue_message, whose queue
// keeps the parts in order.
int32_t upload_accepted;
stream *upload_stream;
char upload_name_text[NET_UPLOAD_NAME_MAX];
double next_part_time;

// After leading white space, the word followed by white space or the end:
// the text after the word, else null.
static const char *after_word(const char *text, const char *word) {
  // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
  while (isspace((unsigned char)*text))
    text++;
  size_t n = strlen(word);
  if (strncmp(text, word, n) != 0)
    return nullptr;
  const char *rest = text + n;
  // A longer word that merely starts the same is refused. At the end of the text the result points
  // at the terminator, so it is empty but not null.
  if (*rest && !isspace((unsigned char)*rest))
    return nullptr;
  return rest;
}

// Compares while the value is still 64 bits wide, so a huge number cannot wrap when narrowed.
static int32_t clamp_knockout(long long v) {
  return v < 0 ? 0 : v > NET_KNOCKOUT_MAX ? NET_KNOCKOUT_MAX : (int32_t)v;
}

// Fills sixteen delays; once the numbers run out, the last one read is repeated. "knockout 100
// 200" gives 100, then fifteen times 200; no number at all gives sixteen zeros.
static void knockout(const char *rest) {
  long long previous = 0;
  const char *p = rest;
  int reading = 1;
  for (int i = 0; i < 16; i++) {
    long long v = previous;
    if (reading) {
      char *end;
      errno = 0;
      long long got = strtoll(p, &end, 10);
      // strtoll leaves end at p when it finds no number. Reading then stops for good, so numbers
      // after a stray word are not used.
      if (end == p) {
        reading = 0;
      } else {
        v = got;
        p = end;
      }
    }
    knockout_delays[i] = clamp_knockout(v);
    previous = v;
  }
}

static void no_arcade() {
  no_arcade_latch = 1;
  // The setup keeps arcade physics off while the latch holds.
  setup_no_arcade = 1;
  game_state_record &g = game_state;
  if (setup_arcade.index)
    console_print("Arcade physics disabled");
  for (int32_t i = 0; i < MAX_SLOTS; i++)
    if (g.bikes[i] && g.slot_status[i] == SLOT_LOCAL)
      bike_set_arcade(g.bikes[i], 0);
}

static void erode(const char *text) {
  int race, rate;
  // Takes the whole text with the command word; the leading blank in the format matches any white
  // space or none.
  if (sscanf(text, " erode %d %d", &race, &rate) != 2) {
    console_print("Malformed erode command received");
    return;
  }
  if ((uint32_t)race != race_id)
    return;
  // Playback clamps a recorded rate to this range; the live race must dig
  // what its replay will. Below 0 is off either way.
  if (rate > NET_ERODE_RATE_MAX)
    rate = NET_ERODE_RATE_MAX;
  int32_t before = erode_rate;
  erode_rate = rate;
  // Going from -1 to 0 is the one case left out of the demo; a repeated equal rate is still
  // recorded.
  if (!(before == -1 && rate == 0)) {
    // "erode " and the longest int need 17 characters, so nothing is cut and n is the true length.
    char record[32];
    int n = snprintf(record, sizeof record, "erode %d", rate);
    net_demo_record(DEMO_ERODE_SETTING, record, (uint32_t)n);
  }
  if (rate > 0)
    track_reload_pending = 1;
}

static void close_upload_stream() {
  if (upload_stream)
    stream_close(upload_stream);
  upload_stream = nullptr;
}

static void redirect(const char *rest) {
  while (isspace((unsigned char)*rest))
    rest++;
  size_t n = strlen(rest);
  if (n > NET_REDIRECT_HOST_MAX)
    n = NET_REDIRECT_HOST_MAX;
  // Trimming after the cut also drops white space that the cut left at the end.
  while (n > 0 && isspace((unsigned char)rest[n - 1]))
    n--;
  memcpy(redirect_target, rest, n);
  redirect_target[n] = 0;
  redirect_time = game_clock + 10;
  char line[NET_TEXT_MAX + 40];
  snprintf(line, sizeof line, "Redirecting to '%s' in 10 seconds", redirect_target);
  console_print(line);
}

void net_server_command(const char *text) {
  float value;
  const char *rest;
  // This and "sendready" must match exactly, while the commands tested with after_word allow white
  // space around the word.
  if (!strcmp(text, "no_arcade")) {
    no_arcade();
  } else if (sscanf(text, "off_course_bias %f", &value) == 1) {
    off_course_bias = value;
  } else if (sscanf(text, "off_course_scale %f", &value) == 1) {
    off_course_scale = value;
  } else if ((rest = after_word(text, "knockout"))) {
    knockout(rest);
  } else if (after_word(text, "erode")) {
    erode(text);
  } else if (!strcmp(text, "sendready")) {
    upload_accepted = 1;
  } else if (after_word(text, "senddenied")) {
    console_print("Send file denied");
    upload_accepted = 0;
    close_upload_stream();
    upload_name_text[0] = 0;
  } else if (after_word(text, "version")) {
    // Only raises a request; reliable kind 30 sets the same variable to 2.
    version_request = 1;
  } else if ((rest = after_word(text, "redirect"))) {
    redirect(rest);
  }
}

// ---------------------------------------------------------------- upload

void net_upload_step() {
  if (!upload_accepted || game_clock < next_part_time || !upload_stream)
    return;
  // Counted from now, not from the missed due time, so a late call is not followed by a burst of
  // parts.
  next_part_time = game_clock + 0.25;
  static const char head[] = "sendpart -";
  // At most 10 + 256 = 266 bytes, well within the 466 a reliable packet carries.
  uint8_t part[sizeof head - 1 + NET_UPLOAD_PART_BYTES];
  memcpy(part, head, sizeof head - 1);
  size_t got = stream_read(upload_stream, part + sizeof head - 1, NET_UPLOAD_PART_BYTES);
  if (got > 0) {
    net_queue_message(NET_MSG_COMMAND, part, (int32_t)(sizeof head - 1 + got));
    return;
  }
  close_upload_stream();
  // Queued after the last part, so the name follows all the data.
  net_queue_message(NET_MSG_COMMAND, upload_name_text, (int32_t)strlen(upload_name_text));
}

int net_upload_announce(const char *name) {
  close_upload_stream();
  char path[NET_UPLOAD_NAME_MAX + 16];
  snprintf(path, sizeof path, "@outgoing/%s", name);
  upload_stream = stream_open(path, "rb");
  if (!upload_stream) {
    upload_name_text[0] = 0;
    return 0;
  }
  snprintf(upload_name_text, sizeof upload_name_text, "namefile %s", name);
  // 8 is the length of the word without its terminator.
  net_queue_message(NET_MSG_COMMAND, "sendfile", 8);
  return 1;
}

int net_upload_active() { return upload_stream != nullptr; }

void net_upload_reset() {
  close_upload_stream();
  upload_name_text[0] = 0;
  upload_accepted = 0;
  next_part_time = 0;
}
