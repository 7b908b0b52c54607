// Start-up and shutdown services of the program's entry: the check that
// the game data is present and intact (which also names the log), the
// process tuning at each track load, and freeing the file layer at exit.
// Main thread only.
#pragma once

#include <cstdint>

// The archive every search folder is tried for.
#define GAME_DATA_ARCHIVE "zzzz.dpk"
// How much of the archive the digest covers, from its start.
enum { GAME_DATA_CHECKED_BYTES = 1048576 };

// Creates the user folder, names the log "lastlog.txt" there (unless
// VELK_LOGFILE names another) and returns 1 when a search folder, tried in
// order, holds "zzzz.dpk" with the expected digest; else 0. Call once,
// before anything else touches files, the window or the log.
int check_game_data();
// 1 when the file at path opens and the RIPEMD-160 of its first MiB (the
// whole file when shorter) is the digest spelt by expected_hex.
int game_data_digest_matches(const char *path, const char *expected_hex);
// The expected digest, 40 lower-case hex digits, made by the data builder.
const char *game_data_expected_digest();

// Logs the working-set range this machine's memory allows and raises the
// process priority (a failure is only logged). Called at each track load.
void tune_process_memory();
// The range logged for total bytes of physical memory: 1 with low and high
// set, or 0 below 64 MiB, where nothing is tuned.
int tune_working_set_range(uint64_t total, uint32_t *low, uint32_t *high);

// Frees the search folders and the file index; nothing of the file layer
// may be used afterwards. Called once, at the shutdown step "Freeing file
// list".
void files_shutdown();

// ---------------------------------------------------------------- system

// Total physical memory in bytes, 0 when the system will not say.
uint64_t startup_physical_memory();
// Raises the process to a high scheduling priority; 1 on success.
int startup_raise_priority();

// From now on SIGINT and SIGTERM only raise the quit flag, so a quit at any
// moment of the run (before the window exists, during any load) ends in
// the orderly shutdown; SIGPIPE is ignored. Call first thing in main: the
// window layer then leaves these signals alone.
void startup_catch_signals();
// 1 once SIGINT or SIGTERM has arrived.
int startup_quit_signalled();
