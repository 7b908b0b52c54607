// Fixtures for the file-layer tests: a temporary tree standing in for the
// user and game-data folders, files written into it, and gzip files made
// with zlib. Nothing here touches the real home folder.
#pragma once

#include "core/startup.h"
#include "core/stream.h"

#include <gtest/gtest.h>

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

namespace fixture {

inline std::string make_temp_dir() {
  char pattern[] = "/tmp/torvale-core-XXXXXX";
  const char *dir = mkdtemp(pattern);
  return dir ? dir : "";
}

inline void remove_tree(const std::string &dir) {
  if (dir.size() < 6 || dir.compare(0, 5, "/tmp/"))
    return;
  nftw(
      dir.c_str(), [](const char *path, const struct stat *, int, struct FTW *) { return remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

inline void make_dirs(const std::string &path) {
  for (size_t i = 1; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/')
      mkdir(path.substr(0, i).c_str(), 0777);
}

inline void write_file(const std::string &path, const std::string &bytes) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos)
    make_dirs(path.substr(0, slash));
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// The bytes an "@" name reads through the file layer (the user folder's
// copy first, then the game data's); empty when it cannot be read.
inline std::string read_named(const char *name) {
  std::string out;
  stream *s = stream_open(name, "rb");
  if (!s)
    return out;
  char buf[4096];
  size_t n;
  while ((n = stream_read(s, buf, sizeof buf)) > 0)
    out.append(buf, n);
  stream_close(s);
  return out;
}

inline std::string read_file(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return "<missing>";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    out.append(buf, n);
  fclose(f);
  return out;
}

inline bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Raw deflate data of the bytes.
inline std::string deflate_raw(const std::string &data) {
  z_stream z = {};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = (Bytef *)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef *)&out[0];
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct gzip_options {
  std::string name;     // FNAME when not empty
  std::string comment;  // FCOMMENT when not empty
  std::string extra;    // FEXTRA when not empty
  bool header_crc = false;
  int method = 8;
  int extra_flags = 0;  // or'ed into the flag byte (reserved bits)
};

// A gzip file (RFC 1952) of the bytes, with the optional header fields.
inline std::string gzip(const std::string &data, const gzip_options &o = {}) {
  std::string g;
  int flags = o.extra_flags;
  if (!o.extra.empty())
    flags |= 4;
  if (!o.name.empty())
    flags |= 8;
  if (!o.comment.empty())
    flags |= 16;
  if (o.header_crc)
    flags |= 2;
  g += '\x1f';
  g += '\x8b';
  g += (char)o.method;
  g += (char)flags;
  g += std::string("\x01\x02\x03\x04\x00\x03", 6);
  if (!o.extra.empty()) {
    g += (char)(o.extra.size() & 255);
    g += (char)(o.extra.size() >> 8);
    g += o.extra;
  }
  if (!o.name.empty())
    g += o.name + '\0';
  if (!o.comment.empty())
    g += o.comment + '\0';
  if (o.header_crc) {
    uLong crc = crc32(0, (const Bytef *)g.data(), (uInt)g.size());
    g += (char)(crc & 255);
    g += (char)((crc >> 8) & 255);
  }
  g += deflate_raw(data);
  uLong crc = crc32(0, (const Bytef *)data.data(), (uInt)data.size());
  for (int i = 0; i < 4; i++)
    g += (char)((crc >> (8 * i)) & 255);
  for (int i = 0; i < 4; i++)
    g += (char)((data.size() >> (8 * i)) & 255);
  return g;
}

// Text that compresses but not to nothing: numbered lines.
inline std::string sample_text(int lines) {
  std::string s;
  char buf[64];
  for (int i = 0; i < lines; i++) {
    snprintf(buf, sizeof buf, "line %d value %d\n", i, i * 7919 % 1000);
    s += buf;
  }
  return s;
}

// A ".dpk" archive of the members, in order.
inline std::string dpk(const std::vector<std::pair<std::string, std::string>> &members) {
  std::string header, data;
  for (auto &m : members) {
    header += std::to_string(m.second.size()) + " " + m.first + "\n";
    data += m.second;
  }
  return header + "-\n" + data;
}

// A temporary tree with a user folder ($XDG_DATA_HOME/Torvale/) and a
// game-data folder ($QZ_HOME/), set in the environment for the test.
struct tree {
  std::string root, user, data;
  tree() {
    root = make_temp_dir();
    user = root + "/xdg/Torvale/";
    data = root + "/game/";
    make_dirs(root + "/xdg");
    make_dirs(data);
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    setenv("QZ_HOME", (root + "/game").c_str(), 1);
    // The search folders and the file index are read from the environment
    // once: what an earlier test built names another tree.
    files_shutdown();
  }
  ~tree() {
    files_shutdown();
    remove_tree(root);
  }
};

}  // namespace fixture
