// The upload of a scratch "@outgoing/" file, driven by the server's side.
// Input: two bytes of file length (the bytes themselves follow from it),
// then one step a byte: "sendready", "senddenied", the head packet
// acknowledged, the head withheld, a new "sendfile" of the other file
// midway, or a quarter second of the network step. The reliable packets
// queued are read in sequence order. Every "sendpart -" part holds at most
// 256 bytes and the parts since the last "sendfile" join into a prefix of
// its file; "namefile" comes only after the last part, with the whole file
// sent; the stream is closed after it and on "senddenied"; the file beside
// "@outgoing/" stays as it was.
#include "core/console_globals.h"
#include "fuzz/fuzz_require.h"
#include "fuzz/fuzz_scratch.h"
#include "net/net_client.h"
#include "net/net_commands.h"
#include "net/net_protocol.h"
#include "net/net_reliable.h"
#include "state/game_state.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

static int sent(const uint8_t *, int32_t length) { return length; }

static std::string file_bytes(size_t n, uint8_t salt) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++)
    s[i] = (char)(i * 131 + salt + (i >> 8));
  return s;
}

struct upload_view {
  std::string file;  // the file being sent, as written
  std::string name;  // its "namefile" text
  std::string sent;  // the parts' bytes since its "sendfile"
  int named;         // its "namefile" went
  uint32_t next;     // the next sequence number not yet read
};

// Reads the packets queued since the last look.
static void read_queue(upload_view &u) {
  for (reliable_packet *p = outgoing_queue; p; p = p->next) {
    if (p->sequence < u.next)
      continue;
    u.next = p->sequence + 1;
    fuzz_require(p->length >= NET_RELIABLE_HEADER + 1 && p->buffer[NET_RELIABLE_HEADER] == NET_MSG_COMMAND);
    const std::string m((const char *)p->buffer + NET_RELIABLE_HEADER + 1, p->length - NET_RELIABLE_HEADER - 1);
    if (m == "sendfile")
      continue;
    if (m.rfind("sendpart -", 0) == 0) {
      const std::string part = m.substr(10);
      fuzz_require(!u.named);
      fuzz_require(part.size() >= 1 && part.size() <= NET_UPLOAD_PART_BYTES);
      u.sent += part;
      fuzz_require(u.sent.size() <= u.file.size() && u.file.compare(0, u.sent.size(), u.sent) == 0);
      continue;
    }
    fuzz_require(m == u.name && !u.named);
    fuzz_require(u.sent == u.file);
    u.named = 1;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string user, sentinel_path;
  if (user.empty()) {
    fuzz_scratch::start_once("net_upload");
    user = fuzz_scratch::root() + "/user/Torvale/";
    sentinel_path = user + "a";
    fuzz_scratch::write_file(sentinel_path, "beside the outgoing folder");
  }
  if (size < 2)
    return 0;
  const std::string files[2] = {file_bytes((size_t)(data[0] | data[1] << 8) % 3000, 1),
                                file_bytes((size_t)data[0] * 3, 2)};
  fuzz_scratch::write_file(user + "outgoing/a", files[0]);
  fuzz_scratch::write_file(user + "outgoing/b", files[1]);

  // A pipe stands for the socket: the channel queues only while one is
  // open, and every send goes to the hook.
  int ends[2];
  if (pipe(ends) != 0)
    abort();
  net_send_hook = sent;
  net_reset();
  server_socket = ends[0];
  connection_state = NET_STATE_RACING;
  own_slot = 3;
  client_id = 1;
  game_clock = 1.0;
  upload_view u = {files[0], "namefile a", "", 0, next_sequence};
  fuzz_require(net_upload_announce("a") == 1);
  int which = 0;
  for (size_t at = 2; at < size; at++) {
    switch (data[at] % 6) {
      case 0:
        net_server_command("sendready");
        break;
      case 1:
        net_server_command("senddenied");
        fuzz_require(!net_upload_active() && upload_name_text[0] == 0);
        break;
      case 2:
        if (outgoing_queue) {
          uint8_t ack[5] = {NET_ACK};
          net_put_u32(ack + 1, outgoing_queue->sequence);
          net_reliable_acknowledged(ack, 5);
        }
        break;
      case 3:
        game_clock += 0.5;  // the head resent, not acknowledged
        net_reliable_send_due();
        break;
      case 4:
        read_queue(u);
        which ^= 1;
        fuzz_require(net_upload_announce(which ? "b" : "a") == 1);
        u = {files[which], which ? "namefile b" : "namefile a", "", 0, u.next};
        break;
      default:
        game_clock += 0.25;
        net_upload_step();
        net_reliable_send_due();
        break;
    }
    read_queue(u);
    if (u.named)
      fuzz_require(!net_upload_active());
  }
  fuzz_require(fuzz_scratch::read_named("@a") == "beside the outgoing folder");
  net_reset();
  net_upload_reset();
  net_reliable_free_all();
  close(ends[1]);
  net_send_hook = nullptr;
  return 0;
}
