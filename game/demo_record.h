// Demo recording: one race at a time to a ".qzdemo" file (version 6). A
// text header names the race, the track and the riders; then typed binary
// records follow in tic order, each holding its payload length XORed with
// the previous record's, so the file can be walked both ways without an
// index. The riders simulated here are packed every 4th tic into their
// state-history rings and written out in one state batch every 16th tic;
// the file is flushed after each batch. The ordinary recording goes to
// "@demos/default.qzdemo" with numbered backups; a time trial records each
// lap to the track file "lastlap.qzdemo". Nothing allocates while
// recording. Main thread only.
#pragma once

#include "state/run_options.h"

#include <cstddef>
#include <cstdint>

enum {
  DEMO_VERSION = 6,
  DEMO_RECORD_HEADER_BYTES = 9,  // XORed length, tic, type
  DEMO_ENTRY_BYTES = 44,         // rider index, tic, 39-byte frame
  DEMO_SAVE_NAME_MAX = 1024,
  DEMO_BACKUPS_MAX = 100,
  // Record types.
  DEMO_STATES = 1,
  DEMO_TEXT = 2,
  DEMO_ERODE_SETTING = 3,
  DEMO_ERODE_DATA = 5,
  DEMO_SCRIPT_MESSAGE = 6,
};

// The name the ordinary recording is moved to ("demos/" + it) when it
// closes; empty when none. Set through demo_name_command.
extern char demo_save_name[DEMO_SAVE_NAME_MAX];
// The setting demo_backups (numbered backups kept) is in state/run_options.h.

// 1 while a recording is open.
int demo_recording();
// 1 when the slot's bike goes into a recording: offline the riders
// simulated here (slot status 0 or 2); connected and racing every rider;
// connected and only watching the remote and computer riders.
int demo_slot_recorded(int32_t slot);
// Starts recording: rotates the backups (not in a time trial), opens the
// output in the user folder and writes the header. An output that cannot
// be opened prints "Can't record demo '%s'" and records nothing.
void demo_open_record();
// Appends one record of the type at current_tic; nothing when not recording.
void demo_write_record(int32_t type, const void *payload, uint32_t length);
// The recording step: unforced, every 4th tic packs the riders simulated
// here into their rings and every 16th tic writes one state batch of every
// recorded rider's frames not yet written; forced does both now.
void demo_record_states(int force);
// Finishes the recording: line 1 rewritten in place (its fields after the
// rider count have a fixed width, so it keeps its length), the file closed,
// and a pending save name applied by renaming the file just closed
// ("@demos/default.qzdemo", or a time trial's "lastlap.qzdemo").
void demo_close();
// Ends playback and recording (the last states written first) and empties
// the slots 1 to 159.
void demo_stop();

// A save name may be used when it names a file right inside "demos/": not
// empty, no "/" or "\\", no "..", no leading ".".
int demo_save_name_ok(const char *name);
// The "namedemo" command on its argument text: takes the first word as the
// name of the recording (".qzdemo" appended unless it ends with it). The
// message to show: "Not currently recording a demo", "Name too long", "Bad
// demo name" (a name that would leave "demos/") or "Demo name updated".
const char *demo_name_command(const char *args);

// The line-1 text for the counts (written at open and at close).
int demo_format_line1(char *out, size_t size, int32_t riders, int32_t race_tics, int32_t laps,
                      int32_t gate_drop_tic);
