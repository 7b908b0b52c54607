// The "tileinfo" and "texturelist" readers: one table of files with the
// warnings they must print and the values they must store. Textures are
// not loaded (no window): every texture id is 0, as in the headless game.
#include "terrain_fixture.h"

#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The console lines printed since mark.
std::vector<std::string> printed_since(int mark) {
  // The console is a ring, so the walk goes from mark up to write_index and wraps with the modulo.
  // With nothing printed the two are equal and the result is empty. A mark is good only while
  // fewer than CONSOLE_LINE_COUNT lines follow it: a full turn would look like no lines at all.
  std::vector<std::string> out;
  for (int i = mark; i != console_lines.write_index; i = (i + 1) % CONSOLE_LINE_COUNT)
    out.push_back(console_lines.lines[i]);
  return out;
}

// What one read gave: the reader's own return value and the console lines it printed, in print
// order.
struct read_result {
  int ok;
  std::vector<std::string> warnings;
};

// Runs one reader over text held in memory. The stream is opened on the string's own bytes, so
// text has to stay alive until stream_close. With the default null loader the texture ids stay 0.
read_result read_text(terrain_record *t, const std::string &text, tile_texture_names *names, int texturelist = 0,
                      tile_texture_loader load = nullptr) {
  stream *s = stream_open_memory(text.data(), text.size());
  // Taken just before the read, so lines printed by earlier cases are not counted as this one's
  // warnings.
  int mark = console_lines.write_index;
  int ok = texturelist ? texturelist_read(t, s, load, names) : tileinfo_read(t, s, load, names);
  stream_close(s);
  return {ok, printed_since(mark)};
}

typedef std::vector<std::string> lines;

// One row of the table: the file text, which reader gets it, the exact console output, and a check
// of what was stored.
struct tile_case {
  const char *name;
  std::string file;
  // Nonzero sends the text to texturelist_read, 0 to tileinfo_read.
  int texturelist;
  lines warnings;  // exact texts, in order
  // Called after the read and before the names are freed, so it may look at the strings in both
  // arguments.
  std::function<void(const terrain_record *, const tile_texture_names *)> check;
};

// The speed found in friction slots that no line filled. It is one above 1048575, the largest
// speed the reader stores, so a slot in use can't be mistaken for an empty one.
const float empty_speed = 1048576.0f;

TEST(TerrainTiles, ReaderEdgeCases) {
  const std::vector<tile_case> cases = {
      {"friction points are sorted by speed, the rest stay empty",
       "friction 0.9 20\nfriction 1.2 0\naddtile\n", 0, {},
       [](const terrain_record *t, const tile_texture_names *) {
         // The file gives speed 20 before speed 0; slot 0 must hold speed 0 and slot 1 speed 20,
         // with each coefficient moved along with its speed.
         EXPECT_EQ(t->tile_count, 1);
         EXPECT_FLOAT_EQ(t->friction_coef[0][0], 1.2f);
         EXPECT_FLOAT_EQ(t->friction_speed[0][0], 0.0f);
         EXPECT_FLOAT_EQ(t->friction_coef[0][1], 0.9f);
         EXPECT_FLOAT_EQ(t->friction_speed[0][1], 20.0f);
         for (int i = 2; i < 8; i++) {
           EXPECT_FLOAT_EQ(t->friction_coef[0][i], 1.0f);
           EXPECT_EQ(t->friction_speed[0][i], empty_speed);
         }
       }},
      {"friction values are clamped", "friction -1 2000000\naddtile\n", 0, {},
       [](const terrain_record *t, const tile_texture_names *) {
         // The coefficient -1 rises to 0 and the speed 2000000 drops to 1048575, just under
         // empty_speed. Neither prints a warning, since both are finite.
         EXPECT_EQ(t->friction_coef[0][0], 0.0f);
         EXPECT_EQ(t->friction_speed[0][0], 1048575.0f);
       }},
      {"a ninth friction line only warns",
       "friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\nfriction 1 7\n"
       "friction 1 8\nfriction 9 9\naddtile\n",
       0, {"tileinfo warning: too many friction points\n"},
       [](const terrain_record *t, const tile_texture_names *) {
         // Eight points fill the slots. The coefficient 9 occurs only on the refused line, so
         // finding it in a slot would mean an earlier point had been overwritten.
         EXPECT_EQ(t->friction_speed[0][7], 8.0f);
         for (int i = 0; i < 8; i++)
           EXPECT_NE(t->friction_coef[0][i], 9.0f);
       }},
      {"friction and roll_resist need finite numbers",
       "friction nan 3\nfriction 1\nroll_resist 1 inf 2\nroll_resist 1 2\nroll_resist -1 -2 0\naddtile\n", 0,
       {"tileinfo warning: bad friction parameters\n", "tileinfo warning: bad friction parameters\n",
        "tileinfo warning: bad roll_resist parameters\n", "tileinfo warning: bad roll_resist parameters\n"},
       [](const terrain_record *t, const tile_texture_names *) {
         // Both friction lines are refused, one for nan and one for its missing speed, so the tile
         // keeps the default point: coefficient 1 at speed 1.
         EXPECT_EQ(t->friction_coef[0][0], 1.0f);
         EXPECT_EQ(t->friction_speed[0][0], 1.0f);
         // Of the three roll_resist lines only the last is taken, and its -1 and -2 are raised to
         // 0.
         EXPECT_EQ(t->roll_resist[0][0].roll_resist_low, 0.0f);
         EXPECT_EQ(t->roll_resist[0][0].roll_resist_high, 0.0f);
         // The line gives speed 0, which is stored as 2^-20. Speed 0 is what the unused slot 1
         // below holds, so a point that was given stays distinct from an empty slot.
         EXPECT_EQ(t->roll_resist_speed[0][0], 0x1p-20f);
         EXPECT_EQ(t->roll_resist[0][1].roll_resist_low, 5.0f);
         EXPECT_EQ(t->roll_resist[0][1].roll_resist_high, 15.0f);
         EXPECT_EQ(t->roll_resist_speed[0][1], 0.0f);
       }},
      {"slip_function 5 warns and stays", "slip_function 5\naddtile\nslip_function x\naddtile\n", 0,
       {"tileinfo warning: bad slip_function\n", "tileinfo warning: bad slip_function\n"},
       [](const terrain_record *t, const tile_texture_names *) {
         // A readable number outside the accepted range is warned about but still stored. The
         // unreadable x leaves tile 1 with 0, not with the 5 of the tile before.
         EXPECT_EQ(t->slip_function[0], 5);
         EXPECT_EQ(t->slip_function[1], 0);
       }},
      {"a bad roost count is 0 with its warning", "roost texture=@mud.png count=x size=0.5\naddtile\n", 0,
       {"tileinfo warning: bad count\n"},
       [](const terrain_record *t, const tile_texture_names *) {
         const roost_type &r = t->roost_types[0][0];
         EXPECT_EQ(r.roost_kind, ROOST_DIRT);
         // The unreadable count becomes 0, not the default of 10 that a line without count gets.
         // The rest of the line is still read, as size shows.
         EXPECT_EQ(r.count, 0.0f);
         EXPECT_EQ(r.size, 0.5f);
         EXPECT_EQ(r.texture, 0u);
         // Slots after the last roost line carry ROOST_NONE, which marks them as unused.
         EXPECT_EQ(t->roost_types[0][1].roost_kind, ROOST_NONE);
       }},
      {"splash=1 alone makes a splash roost with defaults", "roost splash=1\naddtile\n", 0, {},
       [](const terrain_record *t, const tile_texture_names *) {
         // The kind is the only thing the line sets, so everything checked from here on is a
         // default. The slow angle is pi / 2 and the fast one pi / 16.
         const roost_type &r = t->roost_types[0][0];
         EXPECT_EQ(r.roost_kind, ROOST_SPLASH);
         EXPECT_EQ(r.count, 10.0f);
         EXPECT_EQ(r.dig, 1.0f);
         EXPECT_EQ(r.slip_threshold, 4.0f);
         EXPECT_FLOAT_EQ(r.slow_angle, 1.5707964f);
         EXPECT_FLOAT_EQ(r.fast_angle, 0.19634955f);
         EXPECT_EQ(r.fast_speed, 64.0f);
         EXPECT_EQ(r.size, 0.25f);
         EXPECT_EQ(r.grow, 4.0f);
         EXPECT_EQ(r.drag, 0.5f);
         EXPECT_EQ(r.vscale, 1.0f);
         EXPECT_EQ(r.randomize, 15.0f);
         // Index 3 is alpha: the roost starts opaque, and its default fade is negative.
         EXPECT_EQ(r.colour[3], 255);
         EXPECT_EQ(r.fade[3], -2);
       }},
      {"colour and fade keep the low byte, huge values clamped first",
       "roost r=300 fade_a=-3 g=3e9 b=-3e9 fade_r=2.9 bogus=1 a=1e300 drag=1e39\naddtile\n", 0,
       {"tileinfo warning: unknown roost parameter 'bogus=1'\n", "tileinfo warning: bad a\n",
        "tileinfo warning: bad drag\n"},
       [](const terrain_record *t, const tile_texture_names *) {
         const roost_type &r = t->roost_types[0][0];
         // 300 is 256 + 44, so the low byte is 44. The unknown bogus=1 in the middle of the line
         // warns and the parameters after it are still read.
         EXPECT_EQ(r.colour[0], 44);
         // Fade is signed, unlike colour: -3 comes back as -3 and not as 253.
         EXPECT_EQ(r.fade[3], -3);
         EXPECT_EQ(r.colour[1], 255);  // 2147483647 & 255
         EXPECT_EQ(r.colour[2], 0);    // -2147483648 & 255
         // The fraction is cut off, not rounded: 2.9 gives 2.
         EXPECT_EQ(r.fade[0], 2);
         EXPECT_EQ(r.colour[3], 0);  // beyond the float range: unreadable, 0
         EXPECT_EQ(r.drag, 0.0f);
       }},
      {"a quoted tread texture keeps its blank; bad tread numbers are 0",
       "treadmark texture=\"my knobby.png\" spacing=q size=2 front=x wobble=1\naddtile\n", 0,
       {"tileinfo warning: bad tread spacing\n", "tileinfo warning: bad tread front\n",
        "tileinfo warning: unknown tread parameter 'wobble=1'\n"},
       [](const terrain_record *t, const tile_texture_names *) {
         // The quotes are dropped, but the blank inside them does not split the token. Without
         // that the name would end at "my" and the rest would be an unknown parameter.
         const treadmark_type &m = t->treadmark_types[0][0];
         ASSERT_NE(m.tread_texture_name, nullptr);
         EXPECT_STREQ(m.tread_texture_name, "my knobby.png");
         EXPECT_EQ(m.tread_valid, 1);
         // Bad numbers cost only their own field: spacing and front become 0, while size is read
         // as given, aspect keeps its default and the type still counts as valid.
         EXPECT_EQ(m.spacing, 0.0f);
         EXPECT_EQ(m.size, 2.0f);
         EXPECT_EQ(m.front, 0);
         EXPECT_EQ(m.aspect, 0.5f);
         EXPECT_EQ(t->treadmark_types[0][1].tread_valid, 0);
       }},
      {"an erode_limit not deeper than the last is refused",
       "erode_limit 3 1 1\nerode_limit 2 1 1\nerode_limit 4 0.5 0.25\nerode_limit nan 1 1\naddtile\n", 0,
       {"tileinfo warning: erode_limit depth <= prev depth\n", "tileinfo warning: bad erode_limit\n"},
       [](const terrain_record *t, const tile_texture_names *) {
         // Depths must strictly increase, so 2 after 3 is refused, and the next line is compared
         // with the last accepted depth, 3. The nan line is refused as well, which leaves two
         // limits.
         const tile_erode_params &e = t->erode_params[0];
         EXPECT_EQ(e.erode_limit_count, 2);
         EXPECT_EQ(e.erode_limit_depth[0], 3.0f);
         EXPECT_EQ(e.erode_limit_depth[1], 4.0f);
         EXPECT_EQ(e.erode_limit_depth_scale[1], 0.5f);
         EXPECT_EQ(e.erode_limit_inner_scale[1], 0.25f);
       }},
      {"a tile without erode_limit gets one limit (0, 1, 1) and the default values", "name plain\naddtile\n", 0, {},
       [](const terrain_record *t, const tile_texture_names *) {
         // A tile can't end up with an empty limit list: addtile supplies one entry at depth 0
         // with both scales 1.
         const tile_erode_params &e = t->erode_params[0];
         EXPECT_EQ(e.erode_limit_count, 1);
         EXPECT_EQ(e.erode_limit_depth[0], 0.0f);
         EXPECT_EQ(e.erode_limit_depth_scale[0], 1.0f);
         EXPECT_EQ(e.erode_limit_inner_scale[0], 1.0f);
         EXPECT_EQ(e.erode_lower, 50.0f);
         EXPECT_EQ(e.erode_min_slope, -0.5f);
         EXPECT_EQ(e.erode_slip_scale, 1.5f);
         EXPECT_EQ(e.erode_front_scale, 1.0f);
         EXPECT_STREQ(t->tile_names[0], "plain");
       }},
      {"erosion values: non-finite refused, radii bounded",
       "erode_depth inf\nerode_upper nan\nerode_lower\nerode_radius 1e9\nerode_inner_radius -3\n"
       "erode_displacement 1e30\nerode_slip_scale 2.5\naddtile\n",
       0,
       {"tileinfo warning: bad erode_depth\n", "tileinfo warning: bad erode_upper\n",
        "tileinfo warning: bad erode_lower\n"},
       [](const terrain_record *t, const tile_texture_names *) {
         const tile_erode_params &e = t->erode_params[0];
         // inf, nan and a missing value each warn and leave the default in place: 1, 150 and 50.
         EXPECT_EQ(e.erode_depth, 1.0f);
         EXPECT_EQ(e.erode_upper, 150.0f);
         EXPECT_EQ(e.erode_lower, 50.0f);
         // Finite values out of range are bounded without a warning. The radius and the
         // displacement share the upper bound TILE_ERODE_RADIUS_MAX, and the radius of -3 becomes
         // 0.
         EXPECT_EQ(e.erode_radius, TILE_ERODE_RADIUS_MAX);
         EXPECT_EQ(e.erode_inner_radius, 0.0f);
         EXPECT_EQ(e.erode_displacement, TILE_ERODE_RADIUS_MAX);
         EXPECT_EQ(e.erode_slip_scale, 2.5f);
       }},
      {"unknown keywords warn; names fall back to the texture, cut to 47",
       "  frobnicate 3\n\n   \ntexture @groomed.png\naddtile\nname " + std::string(60, 'n') + "\naddtile\n", 0,
       {"tileinfo warning: Unknown identifier 'frobnicate'\n"},
       [](const terrain_record *t, const tile_texture_names *names) {
         // Leading blanks are skipped and blank lines pass silently, so the unknown keyword gives
         // the only warning.
         EXPECT_EQ(t->tile_count, 2);
         EXPECT_STREQ(t->tile_names[0], "@groomed.png");
         EXPECT_EQ(std::string(t->tile_names[1]), std::string(47, 'n'));
         ASSERT_NE(names->names[0], nullptr);
         EXPECT_STREQ(names->names[0], "@groomed.png");
         // Tile 1 has no texture line of its own. Its entry is null, so a texture does not carry
         // over from the tile before, yet count still includes the tile.
         EXPECT_EQ(names->names[1], nullptr);
         EXPECT_EQ(names->count, 2);
       }},
      {"a quoted keyword is cut to 80 bytes with unprintable bytes escaped",
       "fr\x1b[0m\xffob 3\n" + std::string(200, 'k') + " 1\nroost " + std::string(60, 'r') + "\x07\naddtile\n", 0,
       {"tileinfo warning: Unknown identifier 'fr\\x1b[0m\\xffob'\n",
        "tileinfo warning: Unknown identifier '" + std::string(80, 'k') + "'\n",
        "tileinfo warning: unknown roost parameter '" + std::string(40, 'r') + "'\n"},
       [](const terrain_record *t, const tile_texture_names *) { EXPECT_EQ(t->tile_count, 1); }},
      {"lines after the last addtile make no tile", "name a\naddtile\nname b\nfriction 2 2\n", 0, {},
       [](const terrain_record *t, const tile_texture_names *) {
         // Only addtile completes a tile, so the name and friction lines after it are read and
         // then dropped. That is no error once at least one tile exists.
         EXPECT_EQ(t->tile_count, 1);
         EXPECT_STREQ(t->tile_names[0], "a");
       }},
      {"the 257th addtile is never read", [] {
         // Writes 257 tiles and then an unknown keyword. The empty warning list is the proof that
         // reading stops at tile 256: going on to the last line would print a warning.
         std::string s;
         for (int i = 0; i < 257; i++)
           s += "name t" + std::to_string(i) + "\naddtile\n";
         return s + "frobnicate\n";
       }(),
       0, {},
       [](const terrain_record *t, const tile_texture_names *) {
         EXPECT_EQ(t->tile_count, 256);
         EXPECT_STREQ(t->tile_names[255], "t255");
       }},
      {"a tileinfo that yields no tile fails the load", "name lonely\nfriction 1 1\n", 0, {"No ground tiles"},
       [](const terrain_record *t, const tile_texture_names *) { EXPECT_EQ(t->tile_count, 0); }},
      {"texturelist line with numbers", "0.8 4 12 dirt.png\n", 1, {},
       [](const terrain_record *t, const tile_texture_names *names) {
         EXPECT_EQ(t->tile_count, 1);
         // The one friction number goes into all eight coefficients, though only slot 0 has a real
         // speed.
         for (int i = 0; i < 8; i++)
           EXPECT_FLOAT_EQ(t->friction_coef[0][i], 0.8f);
         EXPECT_EQ(t->friction_speed[0][0], 1.0f);
         EXPECT_EQ(t->friction_speed[0][1], empty_speed);
         EXPECT_FLOAT_EQ(t->roll_resist[0][3].roll_resist_low, 4.0f);
         EXPECT_FLOAT_EQ(t->roll_resist[0][3].roll_resist_high, 12.0f);
         EXPECT_EQ(t->roll_resist_speed[0][0], 1.0f);
         EXPECT_EQ(t->roll_resist_speed[0][1], 0.0f);
         // This format has no roost keyword, but the tile still gets one dirt roost. It gets no
         // tread mark.
         EXPECT_EQ(t->roost_types[0][0].roost_kind, ROOST_DIRT);
         EXPECT_EQ(t->roost_types[0][1].roost_kind, ROOST_NONE);
         EXPECT_EQ(t->treadmark_types[0][0].tread_valid, 0);
         EXPECT_EQ(t->erode_params[0].erode_limit_count, 1);
         ASSERT_NE(names->names[0], nullptr);
         // The reader puts an @ in front of the file name, and the same text serves as the tile's
         // name.
         EXPECT_STREQ(names->names[0], "@dirt.png");
         EXPECT_STREQ(t->tile_names[0], "@dirt.png");
       }},
      {"texturelist line without numbers; a last line loses its last character",
       "\n   grass.png\nmud.pngX", 1, {},
       [](const terrain_record *t, const tile_texture_names *names) {
         // The blank first line makes no tile. The last line has no newline and its final
         // character is dropped, which is why the text ends in an extra X: "mud.pngX" is stored as
         // "@mud.png".
         EXPECT_EQ(t->tile_count, 2);
         EXPECT_FLOAT_EQ(t->friction_coef[0][0], 1.0f);
         EXPECT_FLOAT_EQ(t->roll_resist[0][0].roll_resist_low, 5.0f);
         EXPECT_FLOAT_EQ(t->roll_resist[0][0].roll_resist_high, 15.0f);
         EXPECT_STREQ(names->names[0], "@grass.png");
         EXPECT_STREQ(names->names[1], "@mud.png");
       }},
      {"texturelist with non-finite numbers keeps the defaults", "nan 4 inf mud.png\n", 1, {},
       [](const terrain_record *t, const tile_texture_names *names) {
         // Each number is judged alone and without a warning: nan leaves friction at 1, the 4 is
         // taken, and inf leaves the high value at 15.
         EXPECT_EQ(t->friction_coef[0][0], 1.0f);
         EXPECT_EQ(t->roll_resist[0][0].roll_resist_low, 4.0f);
         EXPECT_EQ(t->roll_resist[0][0].roll_resist_high, 15.0f);
         EXPECT_STREQ(names->names[0], "@mud.png");
       }},
      {"texturelist with negative numbers stores 0", "-0.5 4 -2 mud.png\n", 1, {},
       [](const terrain_record *t, const tile_texture_names *) {
         // Negative numbers are finite, so they are not replaced by the defaults as nan and inf
         // are; they are raised to 0.
         EXPECT_EQ(t->friction_coef[0][0], 0.0f);
         EXPECT_EQ(t->roll_resist[0][0].roll_resist_low, 4.0f);
         EXPECT_EQ(t->roll_resist[0][0].roll_resist_high, 0.0f);
       }},
      {"an empty texturelist fails the load", "\n  \n", 1, {"No ground tiles"},
       [](const terrain_record *t, const tile_texture_names *) { EXPECT_EQ(t->tile_count, 0); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new terrain and empty names for each case, so that a value left by one row can't satisfy
    // the next.
    terrain_ptr t = terrain_empty();
    tile_texture_names names = {};
    read_result r = read_text(t.get(), c.file, &names, c.texturelist);
    // The return value has to agree with the tile count: reading fails exactly when no tile came
    // out.
    EXPECT_EQ(r.ok, t->tile_count > 0 ? 1 : 0);
    EXPECT_EQ(r.warnings, c.warnings);
    c.check(t.get(), &names);
    // Freed only after the check, which compares the strings held in names.
    tile_texture_names_free(&names);
  }
}

// A reload keeps no tread-mark name of the earlier track and leaks none.
TEST(TerrainTiles, ReloadReplacesTreadNames) {
  terrain_ptr t = terrain_empty();
  tile_texture_names names = {};
  // Counted after the terrain is made, so only blocks from the two reads can change the balance.
  int before = mem_tracked_count();
  read_text(t.get(), "treadmark texture=a.png\ntreadmark texture=b.png\naddtile\n", &names);
  // The second read has to release a.png and b.png. The name d.png belongs to a tile that is never
  // added, so no slot will hold it and the reader itself must let it go.
  read_text(t.get(), "treadmark texture=c.png\naddtile\ntreadmark texture=d.png\n", &names);
  EXPECT_STREQ(t->treadmark_types[0][0].tread_texture_name, "c.png");
  EXPECT_EQ(t->treadmark_types[0][1].tread_texture_name, nullptr);
  EXPECT_EQ(t->treadmark_types[0][1].tread_valid, 0);
  // Tread names hang on the terrain and texture names on names. Both sets have to be released
  // before the balance is compared.
  tile_tread_names_free(t.get());
  tile_texture_names_free(&names);
  EXPECT_EQ(mem_tracked_count(), before);
}

// Textures go through the caller's loader: the roost default and every
// named texture, and the ids land in the roost types.
TEST(TerrainTiles, TexturesComeThroughTheLoader) {
  // Static because the loader is a plain function pointer: a lambda that captured a local could
  // not be converted to one. It is cleared below, since it outlives a single run of the test.
  static std::vector<std::string> asked;
  asked.clear();
  tile_texture_loader load = [](const char *name) -> uint32_t {
    asked.push_back(name);
    // The id is 100 plus the position of the request, so it can't be confused with the 0 of an
    // unloaded texture and it tells which request it answers.
    return (uint32_t)asked.size() + 100;
  };
  terrain_ptr t = terrain_empty();
  tile_texture_names names = {};
  read_result r = read_text(t.get(), "texture @dirt.png\nroost count=2\nroost texture=@splash.png\naddtile\n", &names, 0,
                            load);
  EXPECT_EQ(r.ok, 1);
  // The roost default is requested first and once more after the two named textures, so a loader
  // must expect the same name twice.
  ASSERT_EQ(asked, lines({"@roost.png", "@dirt.png", "@splash.png", "@roost.png"}));
  // The line count=2 names no texture and gets the default, request 1, id 101. The second roost
  // gets request 3, id 103; 102 went to the ground texture.
  EXPECT_EQ(t->roost_types[0][0].texture, 101u);
  EXPECT_EQ(t->roost_types[0][1].texture, 103u);
  tile_texture_names_free(&names);
}

// Covers the token splitter, the prefix matcher and the suffix replacer on their own. In the last
// token case \b and \f are control characters, and both separate tokens like blanks do.
TEST(TerrainTiles, TextHelpers) {
  struct tok_case {
    const char *in;
    lines out;
  } toks[] = {
      {"", {}},
      {"  \t\r\n", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"texture=\"my mud.png\" size=2", {"texture=my mud.png", "size=2"}},
      {"x\"open to the end", {"xopen to the end"}},
      {"\"\"", {""}},
      {"a\b\fb", {"a", "b"}},
  };
  for (const auto &c : toks) {
    // A writable copy, because the tokenizer works in the buffer it is given.
    std::string buf = c.in;
    int n = tileinfo_tokenize(buf.data());
    lines got;
    const char *p = buf.c_str();
    // Tokens lie one after another, each ended by a zero byte, so the next starts strlen + 1
    // further on. The count n is needed to stop, since an empty token such as "" is a valid one.
    for (int i = 0; i < n; i++) {
      got.push_back(p);
      p += strlen(p) + 1;
    }
    EXPECT_EQ(got, c.out) << c.in;
  }
  const char *cur = "count=5";
  // A failed match must leave the cursor where it was, so a caller can try one prefix after
  // another on the same text. A match moves it past the prefix to the value.
  EXPECT_EQ(match_prefix(&cur, "size="), 0);
  EXPECT_STREQ(cur, "count=5");
  EXPECT_EQ(match_prefix(&cur, "count="), 1);
  EXPECT_STREQ(cur, "5");
  // The result is a new block that the caller releases with mem_free. If the suffix is absent the
  // result is null and there is nothing to release.
  char *s = string_replace_suffix("mud.png", ".png", "_tnorm.png");
  EXPECT_STREQ(s, "mud_tnorm.png");
  mem_free(s);
  EXPECT_EQ(string_replace_suffix("mud.ppm", ".png", "_tnorm.png"), nullptr);
}

}  // namespace
