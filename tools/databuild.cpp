// The data builder: writes the default game-data folder, the archive
// "zzzz.dpk", and a header holding the digest the game checks at start-up.
// Every member is made by a generator (tools/data_generators.h), in the
// fixed order of the generator table, with no time stamps: the same
// sources give the same bytes, and so the same digest, on every build.
//
//   databuild OUTPUT_FOLDER DIGEST_HEADER
#include "core/ripemd160.h"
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
    gen_base,
    gen_track,
    gen_sounds,
};

static int member_name_ok(const char *name) {
  // A header line holds the size, a blank and the name, at most 1022
  // characters before its line feed.
  size_t len = strlen(name);
  return len > 0 && len <= 1000 && !strchr(name, '\n') && !strchr(name, '\r') && name[0] != '/';
}

// The archive: one "size name" line per member, a "-" line, then the
// members' bytes back to back in header order.
static int build_archive(std::string *archive) {
  data_list files;
  for (auto gen : generators)
    if (!gen(&files))
      return 0;
  std::string header, data;
  for (size_t i = 0; i < files.size(); i++) {
    const data_file &m = files[i];
    if (!member_name_ok(m.name.c_str())) {
      fprintf(stderr, "databuild: bad member name '%s'\n", m.name.c_str());
      return 0;
    }
    for (size_t j = 0; j < i; j++)
      if (files[j].name == m.name) {
        fprintf(stderr, "databuild: '%s' made twice\n", m.name.c_str());
        return 0;
      }
    if (m.bytes.size() > 0x7fffffff || data.size() + m.bytes.size() > 0x7fffffff) {
      fprintf(stderr, "databuild: '%s' makes the archive too large\n", m.name.c_str());
      return 0;
    }
    header += std::to_string(m.bytes.size()) + " " + m.name + "\n";
    data += m.bytes;
  }
  *archive = header + "-\n" + data;
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: databuild OUTPUT_FOLDER DIGEST_HEADER\n");
    return 1;
  }
  std::string archive;
  if (!build_archive(&archive))
    return 1;
  ripemd160_context ctx;
  ripemd160_init(&ctx);
  ripemd160_update(&ctx, archive.data(), archive.size() < checked_bytes ? archive.size() : checked_bytes);
  ripemd160_final(&ctx);
  char hex[2 * RIPEMD160_DIGEST_BYTES + 1];
  ripemd160_to_hex(ctx.digest, hex);
  std::string header =
      "// Made by tools/databuild from the default game data at build time;\n"
      "// never edit it by hand.\n"
      "#pragma once\n"
      "\n"
      "// RIPEMD-160 of the first MiB of \"zzzz.dpk\", 40 lower-case hex digits.\n"
      "#define GAME_DATA_DIGEST \"" + std::string(hex) + "\"\n";
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  if (!data_write_file(folder + "zzzz.dpk", archive) || !data_write_file(argv[2], header))
    return 1;
  return 0;
}
