// The data builder: writes the default game-data folder, the archive
// "zzzz.dpk" with one archive per track beside it, and a header holding the
// digests the game checks at start-up (the archive's and the stock part
// shapes').
// Every member is made by a generator (tools/data_generators.h), in the
// fixed order of the generator table, with no time stamps: the same
// sources give the same bytes, and so the same digest, on every build.
//
//   databuild OUTPUT_FOLDER DIGEST_HEADER
#include "core/ripemd160.h"
#include "game/stock_shapes.h"
#include "tools/data_generators.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// What the game digests of the archive at start-up: its first MiB.
static const size_t checked_bytes = 1048576;

// The generators in archive order. Order matters only for the bytes (and
// so the digest): the game's index sorts by name itself. Keep the small,
// rarely changing members first, so the checked first MiB stays stable.
static int (*const generators[])(data_list *) = {
#define GEN(name) name,
#include "tools/generators.def"
#undef GEN
};

static int member_name_ok(const char *name) {
  // A header line holds the size, a blank and the name, at most 1022
  // characters before its line feed.
  size_t len = strlen(name);
  return len > 0 && len <= 1000 && !strchr(name, '\n') && !strchr(name, '\r') && name[0] != '/';
}

// An archive: one "size name" line per member, a "-" line, then the
// members' bytes back to back in header order.
static int pack_archive(const std::vector<const data_file *> &files, std::string *archive) {
  std::string header, data;
  for (const data_file *m : files) {
    if (m->bytes.size() > 0x7fffffff || data.size() + m->bytes.size() > 0x7fffffff) {
      fprintf(stderr, "databuild: '%s' makes the archive too large\n", m->name.c_str());
      return 0;
    }
    header += std::to_string(m->bytes.size()) + " " + m->name + "\n";
    data += m->bytes;
  }
  *archive = header + "-\n" + data;
  return 1;
}

// The folder part of a member name, or "" for a top-level member.
static std::string top_folder(const std::string &name) {
  size_t slash = name.find('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

struct archive_out {
  std::string name;  // "zzzz.dpk" or "<track>.dpk"
  std::vector<const data_file *> members;
  std::string bytes;
};

// Every track (a folder holding "terrain.hf") gets an archive of its own
// named after the folder; everything else goes into "zzzz.dpk". So the
// game data proper does not depend on which tracks are installed, and a
// data folder holding only "zzzz.dpk" has no track at all.
static int build_archives(data_list *files, std::vector<archive_out> *out) {
  for (auto gen : generators)
    if (!gen(files))
      return 0;
  std::vector<std::string> tracks;
  for (size_t i = 0; i < files->size(); i++) {
    const data_file &m = (*files)[i];
    if (!member_name_ok(m.name.c_str())) {
      fprintf(stderr, "databuild: bad member name '%s'\n", m.name.c_str());
      return 0;
    }
    for (size_t j = 0; j < i; j++)
      if ((*files)[j].name == m.name) {
        fprintf(stderr, "databuild: '%s' made twice\n", m.name.c_str());
        return 0;
      }
    std::string folder = top_folder(m.name);
    if (!folder.empty() && m.name == folder + "/terrain.hf")
      tracks.push_back(folder);
  }
  out->push_back(archive_out{"zzzz.dpk", {}, {}});
  for (const std::string &t : tracks)
    out->push_back(archive_out{t + ".dpk", {}, {}});
  for (const data_file &m : *files) {
    size_t a = 0;
    for (size_t t = 0; t < tracks.size(); t++)
      if (top_folder(m.name) == tracks[t])
        a = t + 1;
    (*out)[a].members.push_back(&m);
  }
  for (archive_out &a : *out)
    if (!pack_archive(a.members, &a.bytes))
      return 0;
  return 1;
}

static std::string digest_hex(ripemd160_context *ctx) {
  ripemd160_final(ctx);
  char hex[2 * RIPEMD160_DIGEST_BYTES + 1];
  ripemd160_to_hex(ctx->digest, hex);
  return hex;
}

// The digest the game takes of the stock part shapes at start-up: the
// members in the game's order, each once, a missing one adding nothing.
static std::string stock_shapes_hex(const data_list &files) {
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  for (const char *name : stock_shape_files)
    for (const data_file &m : files)
      if (m.name == name) {
        ripemd160_update(&ctx, m.bytes.data(), m.bytes.size());
        break;
      }
  return digest_hex(&ctx);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: databuild OUTPUT_FOLDER DIGEST_HEADER\n");
    return 1;
  }
  data_list files;
  std::vector<archive_out> archives;
  if (!build_archives(&files, &archives))
    return 1;
  const std::string &archive = archives[0].bytes;
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, archive.data(), archive.size() < checked_bytes ? archive.size() : checked_bytes);
  std::string hex = digest_hex(&ctx);
  std::string header =
      "// Made by tools/databuild from the default game data at build time;\n"
      "// never edit it by hand.\n"
      "#pragma once\n"
      "\n"
      "// RIPEMD-160 of the first MiB of \"zzzz.dpk\", 40 lower-case hex digits.\n"
      "#define GAME_DATA_DIGEST \"" + hex + "\"\n"
      "\n"
      "// RIPEMD-160 of the seven stock part shapes in the game's order.\n"
      "#define STOCK_SHAPES_DIGEST \"" + stock_shapes_hex(files) + "\"\n";
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  for (const archive_out &a : archives)
    if (!data_write_file(folder + a.name, a.bytes))
      return 1;
  if (!data_write_file(argv[2], header))
    return 1;
  return 0;
}
