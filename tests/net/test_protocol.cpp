// Builders and readers of the race server protocol, byte by byte.
#include "net/net_protocol.h"
#include "net/net_roster.h"
#include "game/net_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Reads with the library's own net_get_u32, so these checks settle the offset and value of a
// field.
static uint32_t u32(const uint8_t *p) { return net_get_u32(p); }

// Each pack function returns the datagram's length, and the test checks that length together with
// the offset of every field.
TEST(NetPack, EveryClientKindHasItsExactSizeAndFields) {
  uint8_t d[1100];
  // Filling with 0xee first means a reserved byte that the builder forgets to write shows up as
  // nonzero.
  memset(d, 0xee, sizeof d);
  ASSERT_EQ(net_pack_connect(d, 1, 0x01020304), 21);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 1);
  for (int i : {2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 20})
    EXPECT_EQ(d[i], 0) << "reserved byte " << i;
  EXPECT_EQ(u32(d + 9), 43u);
  EXPECT_EQ(u32(d + 13), 0x01020304u);

  const uint8_t proof[4] = {1, 2, 3, 4};
  memset(d, 0xee, sizeof d);
  // 41 fixed bytes and the 3 of "abc" make 44.
  ASSERT_EQ(net_pack_client_info(d, 3, 0x12345678, proof, 77, "abc", 3), 44);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(u32(d + 1), 3u);
  EXPECT_EQ(u32(d + 5), 0x12345678u);
  EXPECT_EQ(memcmp(d + 9, proof, 4), 0);
  EXPECT_EQ(u32(d + 13), 0u);
  EXPECT_EQ(u32(d + 17), 77u);
  for (int i = 21; i < 41; i++)
    EXPECT_EQ(d[i], 0) << "reserved byte " << i;
  EXPECT_EQ(memcmp(d + 41, "abc", 3), 0);
  // The descriptor never passes its room.
  std::string huge(2000, 'x');
  // The 2000 characters are cut to 982, so the whole datagram is 1023 bytes and fits the 1100-byte
  // buffer.
  EXPECT_EQ(net_pack_client_info(d, 3, 1, proof, 1, huge.c_str(), (int32_t)huge.size()), 41 + 982);

  // These three kinds share one layout: the kind byte and three 32-bit values, 1 + 3 * 4 = 13
  // bytes.
  for (int kind : {5, 9, 14}) {
    ASSERT_EQ(net_pack_race_message(d, kind, 7, 8, 9), 13);
    EXPECT_EQ(d[0], kind);
    EXPECT_EQ(u32(d + 1), 7u);
    EXPECT_EQ(u32(d + 5), 8u);
    EXPECT_EQ(u32(d + 9), 9u);
  }
  ASSERT_EQ(net_pack_roster_ack(d, 7, 8, 9, 12), 17);
  EXPECT_EQ(d[0], 7);
  EXPECT_EQ(u32(d + 13), 12u);

  uint8_t frame[39];
  // Values 1 to 39 are all different and nonzero, so a shifted, missing or swapped byte of the
  // frame cannot go unnoticed.
  for (int i = 0; i < 39; i++)
    frame[i] = (uint8_t)(i + 1);
  // The frame is copied unchanged behind 21 bytes of header: 21 + 39 = 60.
  ASSERT_EQ(net_pack_state(d, 7, 8, 9, 5000, 4996, frame), 60);
  EXPECT_EQ(d[0], 11);
  EXPECT_EQ(u32(d + 13), 5000u);
  EXPECT_EQ(u32(d + 17), 4996u);
  EXPECT_EQ(memcmp(d + 21, frame, 39), 0);

  ASSERT_EQ(net_pack_restart_request(d, 7, 8), 13);
  EXPECT_EQ(d[0], 13);
  EXPECT_EQ(u32(d + 9), 1u);
  ASSERT_EQ(net_pack_disconnect(d, 7, 8), 9);
  EXPECT_EQ(d[0], 15);
  EXPECT_EQ(u32(d + 5), 8u);
  ASSERT_EQ(net_pack_ack(d, 7, 8, 42), 13);
  EXPECT_EQ(d[0], 18);
  EXPECT_EQ(u32(d + 9), 42u);

  ASSERT_EQ(net_pack_reliable(d, 7, 8, 3, 19, "hi", 2), 16);
  EXPECT_EQ(d[0], 17);
  EXPECT_EQ(u32(d + 9), 3u);
  EXPECT_EQ(d[13], 19);
  EXPECT_EQ(memcmp(d + 14, "hi", 2), 0);
  // The header takes 14 bytes and the payload is cut to 466, which makes 480.
  EXPECT_EQ(net_pack_reliable(d, 7, 8, 3, 19, huge.c_str(), 1000), 480);
}

TEST(NetPack, ThePasswordProofIsTheDigestsFirstFourBytesReversed) {
  uint8_t proof[4];
  net_password_proof("secret", 0x12345678, proof);
  const uint8_t expected[4] = {0x5c, 0x87, 0x6f, 0xdc};
  EXPECT_EQ(memcmp(proof, expected, 4), 0);
  // The array still holds the earlier proof, so reading 0 shows that the four bytes are written
  // even when there is no password.
  net_password_proof(nullptr, 0x12345678, proof);
  EXPECT_EQ(u32(proof), 0u);
  net_password_proof("", 0x12345678, proof);
  EXPECT_EQ(u32(proof), 0u);
}

TEST(NetPack, ReliablePayloadsAndReports) {
  uint8_t d[600];
  ASSERT_EQ(net_pack_checkpoint_report(d, 9, 4, 1234), 12);
  EXPECT_EQ(u32(d), 9u);
  EXPECT_EQ(u32(d + 4), 4u);
  EXPECT_EQ(u32(d + 8), 1234u);
  uint8_t message[500];
  memset(message, 7, sizeof message);
  EXPECT_EQ(net_pack_erode(d, 9, message, 20), 24);
  // A 4-byte race number and at most 462 bytes of the message give 466, exactly the payload room
  // of one reliable packet.
  EXPECT_EQ(net_pack_erode(d, 9, message, 500), 466);
  char text[300];
  std::string long_text(300, 'm');
  // The race number and a blank take 3 characters, and the 300-character text is cut to 128.
  EXPECT_EQ(net_pack_script_message(text, sizeof text, 12, long_text.c_str()), 3 + 128);
  EXPECT_EQ(std::string(text, 3), "12 ");
  EXPECT_EQ(strlen(net_keep_alive_text), 29u);
  EXPECT_EQ(strlen(net_alive_reply_text), 25u);

  char flags[40];
  // The 40 flags have no terminating zero, so the report must take them by count.
  memset(flags, '-', sizeof flags);
  flags[0] = 'a';
  flags[39] = 'Z';
  // 20 characters of prefix, 40 flags and a line feed make 61; the last byte is for the
  // terminating zero.
  char report[62];
  ASSERT_EQ(net_setup_change_report(report, flags), 61);
  EXPECT_EQ(std::string(report), "[SPAM] Setup change a--------------------------------------Z\n");

  char version[256];
  int n = net_version_report(version, 1000, "0.1.0", "llvmpipe", "3.1 Mesa");
  std::string v(version, (size_t)n);
  // The report is checked in slices: 13 characters of prefix, 40 zeros from 13, the ten characters
  // " 1000 0 0 " from 53, 64 zeros from 63, and the free texts from 127.
  EXPECT_EQ(v.rfind("version 0 43 ", 0), 0u);
  EXPECT_EQ(v.substr(13, 40), std::string(40, '0'));
  EXPECT_EQ(v.substr(53, 10), " 1000 0 0 ");
  EXPECT_EQ(v.substr(63, 64), std::string(64, '0'));
  EXPECT_EQ(v.substr(127), " 0.1.0 llvmpipe 3.1 Mesa");
  std::string renderer(400, 'r');
  // The long renderer name is cut so that the text and its terminating zero fill the 256 bytes
  // exactly.
  EXPECT_EQ(net_version_report(version, 1000, "b", renderer.c_str(), "v"), 255);
  EXPECT_EQ(strlen(version), 255u);
  uint8_t offset[3] = {'v', 0, 200};
  // Shifts each byte by 128 modulo 256, so 0 becomes 128 and 200 becomes 72. Doing it twice gives
  // the original back.
  net_version_offset(offset, 3);
  EXPECT_EQ(offset[0], (uint8_t)('v' - 128));
  EXPECT_EQ(offset[1], 128);
  EXPECT_EQ(offset[2], 72);
}

TEST(NetRead, EveryServerKindCutBelowItsFixedPartIsRefused) {
  struct cut_case {
    int kind, fixed;
  };
  // Each row pairs a kind with the smallest length its reader accepts. A track info of 36 bytes is
  // refused and one of 37 is taken, even though the rest of it is all zeros.
  const cut_case cases[] = {{2, 13}, {4, 37}, {6, 9}, {8, 9}, {10, 13}, {11, 17}, {14, 5}, {17, 6}, {18, 5}, {25, 5}};
  static net_track_info track;
  static net_rider_message rider;
  for (const cut_case &c : cases) {
    uint8_t d[64] = {};
    d[0] = (uint8_t)c.kind;
    for (int length : {c.fixed - 1, c.fixed}) {
      net_welcome w;
      net_timing t;
      net_redirect r;
      net_reliable_in in;
      uint32_t v;
      // Starts at -1, which is neither result, so a kind added to the table without a case in the
      // switch fails at both lengths.
      int got = -1;
      switch (c.kind) {
        case 2: got = net_read_welcome(d, length, &w); break;
        case 4: got = net_read_track_info(d, length, &track); break;
        case 6: got = net_read_roster_entry(d, length, &rider); break;
        case 8: got = net_read_race_start(d, length, &rider); break;
        case 10: got = net_read_timing(d, length, &t); break;
        case 11: got = net_read_states(d, length, &t); break;
        case 14: got = net_read_new_race(d, length, &v); break;
        case 17: got = net_read_reliable(d, length, &in); break;
        case 18: got = net_read_ack(d, length, &v); break;
        case 25: got = net_read_redirect(d, length, &r); break;
      }
      EXPECT_EQ(got, length == c.fixed ? 1 : 0) << "kind " << c.kind << " length " << length;
    }
  }
}

// A states datagram with the count announced and the entries present.
static std::vector<uint8_t> states(uint32_t count, int entries, int extra = 0) {
  // 17 bytes of header, 47 for each entry, and extra bytes for a cut entry at the end. The
  // announced count is written separately so that it can disagree with the entries.
  std::vector<uint8_t> d(17 + 47 * entries + extra, 0);
  d[0] = 11;
  net_put_u32(&d[13], count);
  for (int k = 0; k < entries; k++) {
    // Slot and tic follow from the position: entry 1 has slot 2 and tic 101, which lets a test
    // tell which entry was read.
    d[17 + 47 * k] = (uint8_t)(k + 1);
    net_put_u32(&d[17 + 47 * k + 4], 100u + k);
  }
  return d;
}

TEST(NetRead, StatesTakeOnlyTheWholeEntriesThere) {
  struct states_case {
    uint32_t count;
    int entries, extra;
    uint32_t present;
  };
  // The entries present are the smaller of the announced count and the whole entries that fit. The
  // first row has 17 + 46 = 63 bytes, one short of an entry.
  const states_case cases[] = {
      {1, 0, 46, 0},           // 63 bytes: no whole entry
      {3, 2, 0, 2},            // announced 3, holds 2
      {0xffffffffu, 2, 0, 2},  // a huge count takes what is there
      {1, 2, 0, 1},            // fewer announced than held
      {0, 0, 0, 0},
  };
  for (const states_case &c : cases) {
    std::vector<uint8_t> d = states(c.count, c.entries, c.extra);
    net_timing t;
    ASSERT_EQ(net_read_states(d.data(), (int32_t)d.size(), &t), 1);
    // The announced count is handed on unchanged, so loops over the entries must use present.
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.present, c.present) << d.size() << " bytes";
  }
  // Bytes past 1023 are never counted.
  std::vector<uint8_t> d = states(40, 40);
  net_timing t;
  ASSERT_EQ(net_read_states(d.data(), (int32_t)d.size(), &t), 1);
  // 40 entries would take 1897 bytes, but only (1023 - 17) / 47 = 21 whole ones are counted.
  EXPECT_EQ(t.present, (1023u - 17) / 47);
  net_state_entry e;
  net_read_state_entry(d.data(), 1, &e);
  EXPECT_EQ(e.slot, 2);
  EXPECT_EQ(e.tic, 101u);
}

TEST(NetRead, TextsEndWithTheDatagram) {
  uint8_t d[64] = {4};
  memcpy(d + 37, "rabbithillJUNK", 14);
  static net_track_info t;
  // The length ends right after the ten letters of the folder, so the bytes behind it in the
  // buffer must not reach the text.
  ASSERT_EQ(net_read_track_info(d, 37 + 10, &t), 1);
  EXPECT_STREQ(t.folder, "rabbithill");
  uint8_t r[300] = {25};
  memset(r + 5, 'h', 200);
  net_redirect red;
  ASSERT_EQ(net_read_redirect(r, 205, &red), 1);
  // The 200 characters of host are cut to 127.
  EXPECT_EQ(strlen(red.host), 127u);
}

TEST(NetRead, CheckpointTimesReadOnlyEntriesWhollyInside) {
  // 8 bytes of header, three entries of 12 bytes, and 5 bytes that are not a whole entry.
  uint8_t p[8 + 36 + 5] = {};
  net_put_u32(p + 4, 50);
  uint32_t race, count;
  ASSERT_EQ(net_read_checkpoint_times(p, sizeof p, &race, &count), 1);
  EXPECT_EQ(count, 50u);
  int taken = 0;
  int32_t slot, index, tic;
  // The count stays at the announced 50, so the loop asks for all of them and net_checkpoint_entry
  // turns down the 47 that are not inside.
  for (uint32_t k = 0; k < count; k++)
    taken += net_checkpoint_entry(p, sizeof p, k, &slot, &index, &tic);
  EXPECT_EQ(taken, 3);
}

// All steps work on slot 4 without clearing in between, because each one checks what the previous
// descriptors left behind.
TEST(RiderDescriptor, FieldsPresentReplaceAndMissingOnesKeep) {
  net_roster_clear();
  char full[] = "yz250f(2017)|gear.png|bike.png|wheel.png|helmet.png\n12345\nJoe Motocross";
  rider_descriptor_parse(4, full);
  EXPECT_STREQ(roster_model[4], "yz250f(2017)");
  EXPECT_STREQ(roster_head_texture[4], "helmet.png");
  EXPECT_STREQ(roster_number[4], "123");  // five characters: the first three
  EXPECT_STREQ(rider_names[4], "Joe Motocross");

  // Model and two textures: wheel and helmet keep theirs.
  char partial[] = "cr125|g2|b2\n7\nAnn";
  rider_descriptor_parse(4, partial);
  EXPECT_STREQ(roster_model[4], "cr125");
  EXPECT_STREQ(roster_rider_texture[4], "g2");
  EXPECT_STREQ(roster_bike_texture[4], "b2");
  EXPECT_STREQ(roster_wheel_texture[4], "wheel.png");
  EXPECT_STREQ(roster_head_texture[4], "helmet.png");
  // Compares all four bytes, so nothing of the earlier "123" may remain behind the 7.
  EXPECT_EQ(memcmp(roster_number[4], "7\0\0", 4), 0);
  EXPECT_STREQ(rider_names[4], "Ann");

  // No second line feed: the name stays.
  char no_name[] = "kx250\n42";
  rider_descriptor_parse(4, no_name);
  EXPECT_STREQ(roster_model[4], "kx250");
  EXPECT_STREQ(roster_number[4], "42");
  EXPECT_STREQ(rider_names[4], "Ann");

  // The short form: only the model of the first line.
  char short_form[] = "yz250f(2017)\n999\nJoe";
  rider_descriptor_parse(4, short_form);
  EXPECT_STREQ(roster_model[4], "yz250f(2017)");
  EXPECT_STREQ(roster_rider_texture[4], "g2");
  EXPECT_STREQ(rider_names[4], "Joe");

  // The fifth field ends at a further bar; a name ends at a further line feed.
  char extra[] = "m|a|b|c|d|e\n1\nname\nmore";
  rider_descriptor_parse(4, extra);
  EXPECT_STREQ(roster_head_texture[4], "d");
  EXPECT_STREQ(rider_names[4], "name");

  // Slots outside the tables are ignored.
  char other[] = "m\n1\nx";
  rider_descriptor_parse(160, other);
  rider_descriptor_parse(-1, other);
  // The tables are global, so the slot's name pointer and the roster are emptied for the tests
  // that follow.
  rider_names[4] = nullptr;
  net_roster_clear();
}
