// Demo playback: reads a ".qzdemo" file (versions 4 to 6) back into a race.
// The header sets the race length, laps and gate drop and names the track
// and the riders; each tic the records up to half a second ahead of the
// race clock are read, their rider frames go into the state-history rings
// (which pose the replayed bikes) and the recorded messages are replayed.
// The time-trial ghost plays the same way with its tics shifted to start
// now. Seeking rewinds a version-6 file along its XOR-linked record lengths
// and older versions by arithmetic on their fixed blocks; skipping runs the
// race forward. Everything read is untrusted: counts, indices, lengths and
// names are checked before use. Main thread only.
#pragma once

#include <cstdint>

struct stream;
struct bike_record;

enum {
  DEMO_RIDERS_MAX = 160,
  DEMO_LINE_MAX = 1024,  // every header line is read into this many bytes
  DEMO_TEXT_MAX = 1023,  // payload bytes a message handler keeps
  DEMO_RECORDS_PER_TIC = 128,
  DEMO_READ_AHEAD_TICS = 64,
  DEMO_ERODE_RATE_MAX = 102400,
  DEMO_UNKNOWN_LAPS = 1000,  // laps of a header that gives none
  // Latest tic a demo may move the race clock to (97 days): far enough
  // from the end of int32 that the race and a skip can count on.
  DEMO_TIC_MAX = 1 << 30,
};

// One rider of the header. Texture names are empty when missing.
struct demo_rider {
  char descriptor[DEMO_LINE_MAX];  // the descriptor line, its fields cut apart
  const char *model, *rider_texture, *bike_texture, *wheel_texture, *head_texture;  // into descriptor
  char number[4];                  // the first 3 characters of the number line
  char name[DEMO_LINE_MAX];        // version 6 only
  int32_t slot;                    // -1 until a bike in a slot replays it
};

extern demo_rider demo_riders[DEMO_RIDERS_MAX];

// The playback state; all of it is reset by each open.
struct demo_playback {
  stream *in;             // null when no demo plays
  int32_t version;        // 4, 5 or 6
  int32_t rider_count;    // 0..160
  const char *track;      // the track list's text for the header's folder
  int64_t header_end;     // offset of the first record
  int64_t record_offset;  // offset of the next record to read
  uint32_t previous_length;  // payload length of the record before it
  int32_t next_record_tic;   // of the next record, tic offset applied
  int32_t first_record_tic;  // of the first state batch, -1 until one is read
  int32_t tic_offset;        // added to every recorded tic (the ghost's shift)
  int64_t erosion_mark;      // start of the last erosion record applied
  // The end of the data: the tic of the last frames read (the ghost's shift
  // applied), -1 until a read found no more. Once the race clock passes
  // it the playback is over: "Demo ended" is logged, the replayed riders
  // who have not finished are out of the race and the standings are made
  // final. Not in a time trial, whose ghost simply stands.
  int32_t end_tic;
  int32_t newest_frame_tic;  // of the frames read so far, -1 before any
  int32_t over;  // 1 once the playback is over
};

extern demo_playback demo_play;
// The race tic a seek runs (race_tic); tests and tools may run their own.
extern void (*demo_race_tic)();

// 1 while a demo is open for playback.
int demo_playing();
// 1 once an open demo has played to the end of its data (see end_tic).
int demo_play_over();
// The frame layout of the replayed frames: 4 for a version-4 demo, else 5.
int32_t demo_frame_version();

// Opens the demo to play: demo_file_arg when set, else in a time trial the
// track's "fastlap.qzdemo", else "@demos/default.qzdemo". 1 when it is open
// and its header read (the race length, laps and gate drop are in
// game_state then); 0 when it does not open or its header is refused.
int demo_open_playback();
// The same on a stream of any kind, which it takes over (closed on failure).
int demo_open_playback_stream(stream *s);
// Why the last open failed, as the end of "Can't play demo '%s': %s" ("it
// can't be opened", "its rider count is not 0 to 160", ...); empty after an
// open that succeeded.
const char *demo_refusal();
// Closes the playback demo and forgets its riders' count.
void demo_play_close();
// Once per tic (and once at the end of a track load): reads the records due
// by now. Nothing when no demo plays.
void demo_play_records();
// Moves playback by seconds (negative rewinds); only during pure playback
// (no recording, every bike replayed).
void demo_seek(double seconds);

// The record handlers, each on the payload of length bytes at the stream's
// position; 1 when the whole payload was read.
int demo_play_text_message(uint32_t length);
int demo_play_erode_setting(uint32_t length);
int demo_play_erode_data(uint32_t length);
int demo_play_script_message(uint32_t length);

// The next demo rider no slot replays yet, mapped to the slot now; -1 when
// every rider has one (or the slot is bad).
int32_t demo_take_rider(int32_t slot);
// The replayed bike of demo rider r in the slot (not simulated here), from
// its header entry (a legacy model id replaced by its new one), with its
// engine sound and its name; the rider is mapped to the slot. Null when the
// bike cannot be made.
bike_record *demo_rider_bike(int32_t r, int32_t slot);
