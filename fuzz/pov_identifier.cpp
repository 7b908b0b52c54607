// POV-Ray identifiers of file and model names, as the track export writes
// them. Input: one byte of identifier room (2..65, for the cut), then
// names split at line feeds (at most 256; NUL bytes kept inside). Each
// name's identifier, written through pov_write_identifier and made with
// the room given, matches [A-Za-z_][A-Za-z0-9_]*; the export's naming of
// the list gives one identifier per distinct name, none a POV-Ray word,
// and the same identifier to equal names.
#include "core/stream.h"
#include "editor/editor_save.h"
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

static int identifier_like(const char *id) {
  if (!(isalpha((unsigned char)id[0]) || id[0] == '_'))
    return 0;
  for (const char *p = id + 1; *p; p++)
    if (!(isalnum((unsigned char)*p) || *p == '_'))
      return 0;
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_scratch::start_once("pov_identifier");
  if (size < 1)
    return 0;
  const size_t room = 2 + (data[0] & 63);
  std::vector<std::string> texts;
  std::string text;
  for (size_t i = 1; i < size && texts.size() < 256; i++) {
    if (data[i] == '\n') {
      texts.push_back(text);
      text.clear();
    } else {
      text += (char)data[i];
    }
  }
  if (texts.size() < 256)
    texts.push_back(text);

  std::vector<const char *> names;
  stream *s = stream_open("@ids", "wb");
  fuzz_require(s != nullptr);
  for (const std::string &t : texts) {
    // A name from a file ends at its first NUL; an empty one stands for a
    // statue without a model.
    names.push_back(t.empty() ? nullptr : t.c_str());
    fuzz_require(pov_write_identifier(s, t.c_str()) == 1);
    fuzz_require(stream_putc(s, '\n') == 1);
    std::vector<char> id(room, '\x7f');
    pov_identifier(id.data(), room, t.c_str());
    fuzz_require(memchr(id.data(), 0, room) != nullptr);
    fuzz_require(identifier_like(id.data()));
  }
  stream_close(s);
  const std::string written = fuzz_scratch::read_named("@ids");
  size_t start = 0, lines = 0;
  for (size_t end; (end = written.find('\n', start)) != std::string::npos; start = end + 1, lines++)
    fuzz_require(identifier_like(written.substr(start, end - start).c_str()));
  fuzz_require(lines == texts.size());

  std::vector<char[POV_IDENTIFIER_BYTES]> ids(names.size());
  pov_model_identifiers(names.data(), (int32_t)names.size(), ids.data());
  std::map<std::string, std::string> by_name;
  std::set<std::string> taken;
  for (size_t i = 0; i < names.size(); i++) {
    const char *id = ids[i];
    fuzz_require(memchr(id, 0, POV_IDENTIFIER_BYTES) != nullptr);
    if (!names[i]) {
      fuzz_require(id[0] == 0);
      continue;
    }
    fuzz_require(identifier_like(id));
    fuzz_require(!pov_reserved(id));
    auto seen = by_name.find(names[i]);
    if (seen != by_name.end()) {
      fuzz_require(seen->second == id);
      continue;
    }
    fuzz_require(taken.insert(id).second);
    by_name[names[i]] = id;
  }
  return 0;
}
