// A scratch folder for harnesses that need files: made once per run in
// memory-backed storage when the system has it (inputs make and remove
// files), removed when the process ends.
#pragma once

#include "core/stream.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz_scratch {

inline std::string &root() {
  static std::string path;
  return path;
}

inline void remove_root() {
  if (root().find("/torvale-fuzz-") != std::string::npos)
    nftw(
        root().c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// The real path of a new folder named after the harness.
inline std::string make(const char *harness) {
  std::string shm = std::string("/dev/shm/torvale-fuzz-") + harness + "-XXXXXX";
  std::string tmp = std::string("/tmp/torvale-fuzz-") + harness + "-XXXXXX";
  const char *made = mkdtemp(&shm[0]);
  if (!made)
    made = mkdtemp(&tmp[0]);
  char real[PATH_MAX];
  if (!made || !realpath(made, real))
    abort();
  root() = real;
  atexit(remove_root);
  return root();
}

// Writes bytes to path, making its folders first.
inline void write_file(const std::string &path, const std::string &bytes) {
  for (size_t i = 1; i < path.size(); i++)
    if (path[i] == '/')
      mkdir(path.substr(0, i).c_str(), 0777);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    abort();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Points the search folders at root/user (user folder root/user/Torvale)
// and root/game; returns the game folder with its final "/".
inline std::string use_as_search_folders() {
  std::string user = root() + "/user", game = root() + "/game";
  mkdir(user.c_str(), 0777);
  mkdir(game.c_str(), 0777);
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  setenv("QZ_HOME", game.c_str(), 1);
  unsetenv("VELK_LOGFILE");
  return game + "/";
}

// Once per process: a scratch folder for the harness as the search
// folders (the user and game folders empty).
inline void start_once(const char *harness) {
  if (!root().empty())
    return;
  make(harness);
  use_as_search_folders();
}

// The bytes of a file the game wrote, by its "@" name; aborts when it
// cannot be read (the write just before said it succeeded). Read in small
// pieces: file_to_string's 16 MiB block costs a sanitized run milliseconds
// an input.
inline std::string read_named(const char *name) {
  stream *s = stream_open(name, "rb");
  if (!s)
    abort();
  std::string bytes;
  char piece[65536];
  size_t n;
  while ((n = stream_read(s, piece, sizeof piece)) > 0)
    bytes.append(piece, n);
  const int damaged = stream_damaged(s);
  stream_close(s);
  if (damaged)
    abort();
  return bytes;
}

}  // namespace fuzz_scratch
