// The console commands behind console_line's table, each on its argument
// text (leading white space already skipped). Each returns 1 (the line is
// taken) but for the silent refusals of "pipe" and "camangle" without a
// bike in the viewed slot (0). Every failure is a message; nothing here
// ends the program. Main thread only.
#pragma once

#include <cstdint>

struct camera_key;

// ---------------------------------------------------------------- display and debugging
// (frontend/console_commands.cpp)

int console_renderstats(const char *args);
int console_bbopt(const char *args);
int console_pipe(const char *args);
int console_namedemo(const char *args);
int console_camangle(const char *args);
int console_fov(const char *args);
int console_fpshist(const char *args);
int console_forcereload(const char *args);
int console_randdump(const char *args);
int console_addkey(const char *args);
int console_deletekey(const char *args);
int console_clearkeys(const char *args);
int console_listkeys(const char *args);
int console_messagelines(const char *args);
int console_demobackups(const char *args);
int console_mapscale(const char *args);
int console_hfvol(const char *args);
int console_toggledecals(const char *args);
int console_clearlog(const char *args);
int console_log(const char *args);
int console_reportstutter(const char *args);
int console_toggleterrainwireframe(const char *args);

// The key of the free camera now: its position, the quaternion of its yaw
// and pitch (the yaw turn after the pitch turn), the field-of-view
// setting and the current tic.
camera_key console_key_from_free_camera();
// The key "deletekey" removes at tic: -1 with at most one key (the list
// is emptied), else the first key in list order whose tic is after tic,
// the last key when none is.
int32_t console_key_to_delete(int32_t tic);

// ---------------------------------------------------------------- files and upload
// (frontend/console_files.cpp)

int console_savetrackinfo(const char *args);
int console_saveframetimes(const char *args);
int console_readsetup(const char *args);
int console_writesetup(const char *args);
int console_readkeys(const char *args);
int console_writekeys(const char *args);
int console_sendfile(const char *args);
int console_listfiles(const char *args);

// Closes an open upload file and clears the pending name text (tests, a
// new run).
void console_upload_reset();
