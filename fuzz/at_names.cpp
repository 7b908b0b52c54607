// "@" names come from tracks, scripts, servers and demos: whatever they
// hold, a read must stay inside the search folders and a write inside the
// user folder. The harness builds a scratch tree once (a user folder through
// XDG_DATA_HOME, a game folder through QZ_HOME holding loose files and an
// archive, and a sibling folder standing for "the rest of the disk"), then
// resolves, opens, writes and renames each fuzzed name, checks where every
// path and every opened file really lies, and puts the tree back as it was.
//
// Input: the first byte picks the open modes and buffer size; the rest is
// the name (cut at a NUL). A "|" splits it into two names for the
// folder-and-file open and for renames.
#include "core/file_index.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/stream.h"
#include "fuzz/fuzz_scratch.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

std::string scratch;      // everything the harness made
std::string jail;         // the search folders live below this
std::string user_folder;  // writes belong here (real path, no final "/")
std::string game_folder;

struct kept_file {
  std::string path;
  std::string bytes;
};
std::vector<kept_file> kept_files;
std::vector<std::string> kept_dirs;

// The file's bytes, or a text no kept file holds when it is not a readable
// regular file.
std::string read_bytes(const std::string &path) {
  struct stat st;
  FILE *f = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? fopen(path.c_str(), "rb") : nullptr;
  if (!f)
    return "\1missing";
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    out.append(buf, n);
  fclose(f);
  return out;
}

void keep_dir(const std::string &path) {
  mkdir(path.c_str(), 0777);
  kept_dirs.push_back(path);
}

void keep_file(const std::string &path, const std::string &bytes) {
  fuzz_scratch::write_file(path, bytes);
  kept_files.push_back({path, bytes});
}

// A gzip file holding the text in one stored deflate block.
std::string gzip_bytes(const std::string &text) {
  std::string g("\x1f\x8b\x08\x00\0\0\0\0\0\x03\x01", 11);
  uint16_t n = (uint16_t)text.size();
  for (uint16_t v : {n, (uint16_t)~n}) {
    g += (char)(v & 255);
    g += (char)(v >> 8);
  }
  g += text;
  uint32_t crc = (uint32_t)crc32(0, (const Bytef *)text.data(), (uInt)text.size());
  for (uint32_t v : {crc, (uint32_t)n})
    for (int i = 0; i < 4; i++)
      g += (char)((v >> (8 * i)) & 255);
  return g;
}

// A path resolved as the system would: the real path of its longest
// existing prefix, then the rest taken component by component ("." and
// ".." applied), since folders on the way may be created by the open.
std::string resolve(const std::string &path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/') {
      if (i > start)
        parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  std::string base = path[0] == '/' ? "/" : ".";
  size_t k = parts.size();
  for (;; k--) {
    std::string prefix = base;
    for (size_t i = 0; i < k; i++)
      prefix += (prefix.back() == '/' ? "" : "/") + parts[i];
    char real[PATH_MAX];
    struct stat st;
    if (lstat(prefix.c_str(), &st) == 0 && realpath(prefix.c_str(), real)) {
      base = real;
      break;
    }
    if (k == 0)
      abort();  // not even the start exists
  }
  for (size_t i = k; i < parts.size(); i++) {
    if (parts[i] == ".")
      continue;
    if (parts[i] == "..") {
      size_t slash = base.rfind('/');
      base = slash ? base.substr(0, slash) : "/";
      continue;
    }
    base += (base.back() == '/' ? "" : "/") + parts[i];
  }
  return base;
}

bool inside(const std::string &resolved, const std::string &root) {
  return resolved == root || (resolved.size() > root.size() && !resolved.compare(0, root.size(), root) &&
                              resolved[root.size()] == '/');
}

void must_be_inside(const std::string &path, const std::string &root, const char *what) {
  std::string r = resolve(path);
  if (!inside(r, root)) {
    fprintf(stderr, "%s left %s: %s -> %s\n", what, root.c_str(), path.c_str(), r.c_str());
    abort();
  }
}

// Where an open stream's file really is.
std::string stream_file_path(stream *s) {
  if (!s->file)
    abort();
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(s->file));
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0)
    abort();
  target[n] = 0;
  return target;
}

// Puts the scratch tree back: anything new is removed (and must have been
// made inside the user folder), kept folders and files are restored.
std::vector<std::string> found;
int sweep_visit(const char *path, const struct stat *, int, struct FTW *) {
  found.push_back(path);
  return 0;
}

// What a kept folder or file looked like after the last sweep: any entry
// made or removed changes its folder's times, any write its file's.
struct stamp {
  std::string path;
  struct stat st;
};
std::vector<stamp> stamps;

bool same_stat(const struct stat &a, const struct stat &b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void take_stamps() {
  stamps.clear();
  std::vector<std::string> paths = kept_dirs;
  paths.push_back(scratch);
  for (const kept_file &f : kept_files)
    paths.push_back(f.path);
  for (const std::string &p : paths) {
    stamp s = {p, {}};
    if (lstat(p.c_str(), &s.st))
      abort();
    stamps.push_back(s);
  }
}

bool tree_changed() {
  for (const stamp &s : stamps) {
    struct stat now;
    if (lstat(s.path.c_str(), &now) || !same_stat(now, s.st))
      return true;
  }
  return false;
}

void sweep() {
  if (!tree_changed())
    return;
  found.clear();
  nftw(scratch.c_str(), sweep_visit, 16, FTW_DEPTH | FTW_PHYS);
  for (const std::string &p : found) {
    if (p == scratch)
      continue;
    bool kept = false;
    for (const std::string &d : kept_dirs)
      kept = kept || d == p;
    for (const kept_file &f : kept_files)
      kept = kept || f.path == p;
    if (kept)
      continue;
    if (!inside(p, user_folder)) {
      fprintf(stderr, "a file appeared outside the user folder: %s\n", p.c_str());
      abort();
    }
    remove(p.c_str());
  }
  for (const std::string &d : kept_dirs)
    mkdir(d.c_str(), 0777);
  for (const kept_file &f : kept_files)
    if (read_bytes(f.path) != f.bytes) {
      remove(f.path.c_str());
      fuzz_scratch::write_file(f.path, f.bytes);
    }
  take_stamps();
}

void check_read(const std::string &name, const char *mode) {
  stream *s = stream_open(name.c_str(), mode);
  if (!s)
    return;
  must_be_inside(stream_file_path(s), jail, "read");
  uint8_t buf[64];
  stream_read(s, buf, sizeof buf);
  stream_close(s);
}

void check_write(const std::string &name, const char *mode) {
  stream *s = stream_open(name.c_str(), mode);
  if (!s)
    return;
  must_be_inside(stream_file_path(s), user_folder, "write");
  stream_puts(s, "x");
  stream_close(s);
}

const char *const write_modes[] = {"wb", "w", "a", "~wb", "r+b", "ab+", "w+", "~a"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  scratch = fuzz_scratch::make("names");
  jail = scratch + "/jail";
  keep_dir(jail);
  keep_dir(scratch + "/elsewhere");
  keep_file(scratch + "/elsewhere/secret", "not for the game\n");
  keep_dir(jail + "/user");
  keep_dir(jail + "/user/Torvale");
  user_folder = jail + "/user/Torvale";
  keep_file(user_folder + "/settings", "screen 640 480\n");
  keep_dir(user_folder + "/demos");
  keep_file(user_folder + "/demos/a.dmo", "demo");
  game_folder = jail + "/game";
  keep_dir(game_folder);
  keep_dir(game_folder + "/tracks");
  keep_dir(game_folder + "/tracks/x");
  keep_file(game_folder + "/tracks/x/desc", "Loose track\n");
  keep_file(game_folder + "/settings.gz", gzip_bytes("packed settings\n"));
  std::string packed = gzip_bytes("member text\n");
  std::string header = "6 tracks/y/desc\n" + std::to_string(packed.size()) + " Packed.txt.gz\n5 a//b\n-\n";
  keep_file(game_folder + "/data.dpk", header + "track" + packed + "bytes");
  setenv("XDG_DATA_HOME", (jail + "/user").c_str(), 1);
  setenv("QZ_HOME", game_folder.c_str(), 1);
  unsetenv("VELK_LOGFILE");
  if (search_folder_count() != 2 || !search_user_folder())
    abort();
  must_be_inside(search_folder(0), user_folder, "user folder");
  must_be_inside(search_folder(1), game_folder, "game folder");
  file_index_build();
  take_stamps();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  int flags = data[0];
  std::string rest((const char *)data + 1, strnlen((const char *)data + 1, size - 1));
  std::string name = "@" + rest;

  // Resolution alone, into buffers of several sizes.
  size_t room = flags & 0x40 ? 16 + (size_t)(flags & 0x3f) * 9 : SEARCH_PATH_MAX + 1;
  std::vector<char> out(room);
  for (int i = 0; i < search_folder_count(); i++) {
    if (!search_folder_path(i, rest.c_str(), out.data(), out.size()))
      continue;
    if (strnlen(out.data(), out.size()) >= out.size())
      abort();
    must_be_inside(out.data(), resolve(search_folder(i)), "search path");
  }

  check_read(name, flags & 1 ? "rb" : "r");
  check_write(name, write_modes[(flags >> 1) & 7]);

  size_t bar = rest.find('|');
  if (bar != std::string::npos) {
    std::string first = rest.substr(0, bar), second = rest.substr(bar + 1);
    stream *s = stream_open_in_dir(first.c_str(), second.c_str(), "rb");
    if (s) {
      must_be_inside(stream_file_path(s), jail, "folder read");
      stream_close(s);
    }
    s = stream_open_in_dir(first.c_str(), second.c_str(), "wb");
    if (s) {
      must_be_inside(stream_file_path(s), user_folder, "folder write");
      stream_close(s);
    }
    // A rename moves within the user folder only.
    if (file_rename(("@" + first).c_str(), ("@" + second).c_str())) {
      char to[SEARCH_PATH_MAX + 1];
      if (!search_folder_path(0, second.c_str(), to, sizeof to))
        abort();
      must_be_inside(to, user_folder, "rename");
    }
  }

  // A whole-file read now and then: its 16 MiB block is slow to come by.
  if ((flags & 0xe0) == 0xe0) {
    char *text = file_to_string(name.c_str());
    mem_free(text);
  }
  sweep();
  return 0;
}
