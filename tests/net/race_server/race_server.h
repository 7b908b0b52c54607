// The test race server: one program, two modes. Driven, it does exactly
// what the lines on its standard input say (one "ok" line, or a verdict,
// after each); auto, it runs a race on its own clock for every client that
// connects. Shared by its two halves.
#pragma once

#include "race_link.h"

#include <cstddef>
#include <cstdint>

struct server_options {
  int auto_mode;
  const char *track;         // folder name offered in the track information
  uint8_t digest[20];        // the track digest offered
  int watch;                 // every client only watches (grid 160)
  int bots;                  // riders replayed from the frames file
  const char *frames;        // file written by record_frames
  int chat_per_second;       // numbered server lines to each racing client
  const char *upload_dir;    // null: uploads are denied
  int laps, minutes;
  const char *password;      // null: none
  const char *log_path;
  link_faults faults;
};

extern server_options options;
// Set by SIGTERM.
extern volatile int stop_requested;

// Where auto mode takes each datagram that passed the incoming faults.
void auto_intake(const uint8_t *b, int32_t n, const sockaddr_in *from);
// Reads the frames file and makes the race; 0 after a message.
int auto_prepare();
// Runs the automatic race until SIGTERM; the exit status.
int auto_run();
// One command line of standard input in auto mode (silence); writes its
// reply line.
void auto_command(char *line);

// ---- text helpers ---------------------------------------------------------

// Reads a number: decimal (a leading '-' wraps to its 32-bit pattern) or
// "0x" hex. 0 when the token is not a number.
int text_number(const char *token, uint32_t *out);
// Decodes hex digit pairs into out (at most capacity bytes); -1 on a bad
// digit or an odd count, else the byte count.
int32_t text_hex(const char *hex, uint8_t *out, int32_t capacity);
// Copies text with the escapes \n \t \r \\ and \xHH decoded; the length.
int32_t text_unescape(const char *text, char *out, int32_t capacity);
// Splits off the next blank-separated word of *cursor (null at the end).
char *text_word(char **cursor);
// Writes the bytes as hex pairs after a blank.
void text_put_hex(FILE *out, const uint8_t *b, int32_t n);
