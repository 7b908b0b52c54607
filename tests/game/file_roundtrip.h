// Reading a text file from memory and writing one to a string, for the
// track-file reader and writer tests, and emptying the statues they place.
#pragma once

#include "core/core_fixture.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/game_state.h"
#include "game/statue.h"

#include <functional>
#include <string>

// Runs read on a stream over text (closed afterwards).
inline void read_text(const std::string &text, const std::function<void(stream *)> &read) {
  stream *s = stream_open_memory(text.data(), text.size());
  read(s);
  stream_close(s);
}

// What write puts into a fresh file.
inline std::string written_text(const std::function<int(stream *)> &write) {
  std::string dir = fixture::make_temp_dir(), path = dir + "/out";
  stream *s = stream_open(path.c_str(), "wb");
  if (!s)
    return "(no file)";
  int ok = write(s);
  stream_close(s);
  std::string text = fixture::read_file(path);
  fixture::remove_tree(dir);
  return ok ? text : "(write failed)";
}

// Every statue released and the array freed.
inline void free_statues() { statues_free(); }
