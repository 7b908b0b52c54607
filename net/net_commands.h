// The race server's text commands (reliable message 24) and this client's
// side of a file upload from "@outgoing/". Main thread only.
#pragma once

#include <cstdint>

struct stream;

enum {
  NET_UPLOAD_PART_BYTES = 256,
  NET_UPLOAD_NAME_MAX = 1024,  // "namefile " and the name, terminated
  NET_KNOCKOUT_MAX = 460800,   // an hour of tics
  NET_ERODE_RATE_MAX = 102400, // the rate a demo's playback accepts
};

extern int32_t upload_accepted;  // set by "sendready", cleared by "senddenied"
extern stream *upload_stream;    // the file being sent, null = none
extern char upload_name_text[NET_UPLOAD_NAME_MAX];  // "namefile NAME"; "" = none
extern double next_part_time;    // game clock of the next part

// Interprets one command text of the server (terminated); the first
// matching command of no_arcade, off_course_bias, off_course_scale,
// knockout, erode, sendready, senddenied, version and redirect acts,
// anything else is ignored.
void net_server_command(const char *text);
// The network step's upload part: every 0.25 s once accepted, up to 256
// bytes as "sendpart -" + bytes, then the name text at the end of the file.
void net_upload_step();
// Starts an upload of "@outgoing/" + name (the console checked the name):
// closes an open upload, opens the file, sets the name text and queues
// "sendfile" ("Not connected to server" offline). 0 when the file does not
// open (the name text is cleared then).
int net_upload_announce(const char *name);
// 1 while an upload's file is open.
int net_upload_active();
// Closes the upload and forgets its name; upload_accepted and the part
// clock are cleared too (a reset: the next server must say "sendready").
void net_upload_reset();
