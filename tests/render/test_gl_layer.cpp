// GL start-up, the flushing wrappers, program choice and the uniform
// setters with their location caches.
#include "gl_fixture.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace {

// The accepted rows are a leading "OpenGL ES " or a bare number, each followed by major.minor,
// with anything after that ignored: "4.6.0 NVIDIA 535.54.03" gives 4 and 6. "OpenGL ES-CM 1.1" has
// to be refused although it also contains a version number, and so do empty and null text.
TEST(GLVersion, TextsParseAsDesktopOrES) {
  struct version_case {
    const char *text;
    int ok, major, minor, es;
  } cases[] = {
      {"OpenGL ES 3.0 Mesa 22.3.6", 1, 3, 0, 1},
      {"OpenGL ES 3.2 build 1.13@5776728", 1, 3, 2, 1},
      {"4.6.0 NVIDIA 535.54.03", 1, 4, 6, 0},
      {"3.1 Mesa 22.3.6", 1, 3, 1, 0},
      {"4.5 (Core Profile) Mesa 22.3.6", 1, 4, 5, 0},
      {"OpenGL ES-CM 1.1", 0, 0, 0, 0},
      {"garbage", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {nullptr, 0, 0, 0, 0},
  };
  for (const version_case &c : cases) {
    // Starting at -1 shows that a refused text still stores its results: those rows expect 0, 0,
    // 0, so a function that left the outputs untouched would fail.
    int32_t major = -1, minor = -1, es = -1;
    EXPECT_EQ(gl_parse_version(c.text, &major, &minor, &es), c.ok) << (c.text ? c.text : "null");
    EXPECT_EQ(major, c.major) << (c.text ? c.text : "null");
    EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "null");
    EXPECT_EQ(es, c.es) << (c.text ? c.text : "null");
  }
}

TEST(GLVersion, SufficientMeansDesktop31OrES30) {
  struct {
    int major, minor, es, ok;
  } cases[] = {{3, 0, 1, 1}, {2, 0, 1, 0}, {3, 0, 0, 0}, {3, 1, 0, 1}, {4, 0, 0, 1}, {2, 1, 0, 0}, {0, 0, 0, 0}};
  // The check takes no arguments, so each row goes through the global version variables, and the
  // loop leaves them at the last row's zeros. Row {4, 0, 0} passes because a higher major
  // outweighs the minor, while 3.0 passes only with the ES flag set.
  for (auto &c : cases) {
    gl_version_major = c.major, gl_version_minor = c.minor, gl_is_es = c.es;
    EXPECT_EQ(gl_version_sufficient(), c.ok) << c.major << "." << c.minor << (c.es ? " ES" : "");
  }
}

// Every entry point comes through velk_get_proc: the program that holds the
// GL layer names no GL library among the ones it needs.
TEST(GLLink, NoOpenGLLibraryIsNeeded) {
  // On Linux this path is the running executable itself, so the test inspects the very binary it
  // is linked into.
  std::ifstream f("/proc/self/exe", std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr eh;
  memcpy(&eh, file.data(), sizeof eh);
  ASSERT_EQ(memcmp(eh.e_ident, ELFMAG, SELFMAG), 0);
  ASSERT_EQ(eh.e_ident[EI_CLASS], ELFCLASS64);
  // The section table must lie wholly inside the file before it is copied out below; a short read
  // fails here instead of reading past the vector.
  ASSERT_LE(eh.e_shoff + (size_t)eh.e_shnum * sizeof(Elf64_Shdr), file.size());
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  memcpy(sections.data(), file.data() + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  std::vector<std::string> needed;
  for (const Elf64_Shdr &sh : sections) {
    // In ELF the dynamic section lists its entries by tag, and its sh_link is the index of the
    // section holding their strings. That index is checked before it is used.
    if (sh.sh_type != SHT_DYNAMIC) continue;
    ASSERT_LT(sh.sh_link, sections.size());
    const Elf64_Shdr &strings = sections[sh.sh_link];
    ASSERT_LE(sh.sh_offset + sh.sh_size, file.size());
    ASSERT_LE(strings.sh_offset + strings.sh_size, file.size());
    // The bound counts a whole entry, so a trailing fragment shorter than Elf64_Dyn is not read.
    for (size_t at = 0; at + sizeof(Elf64_Dyn) <= sh.sh_size; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      // Copying the entry out avoids reading it through a cast pointer, as an arbitrary offset
      // into a char vector promises no alignment for Elf64_Dyn.
      memcpy(&d, file.data() + sh.sh_offset + at, sizeof d);
      // For DT_NEEDED the value is an offset into the string table, not a pointer. It has to fall
      // inside that table before a name is built from it.
      if (d.d_tag == DT_NEEDED && d.d_un.d_val < strings.sh_size)
        needed.push_back(file.data() + strings.sh_offset + d.d_un.d_val);
    }
  }
  // An empty list would let the loop below pass without comparing anything.
  ASSERT_FALSE(needed.empty());  // at least the C library
  // rfind with position 0 can match only at the start, which makes it a prefix test: "libGLX.so.0"
  // yields 0 and fails, while a name with "libGL" further in yields npos and passes.
  for (const std::string &lib : needed)
    for (const char *gl : {"libGL", "libOpenGL", "libEGL", "libGLES", "libGLX"})
      EXPECT_NE(lib.rfind(gl, 0), 0u) << lib;
}

// The tests on this fixture share one pattern: choose a program, issue qzgl and imm calls that may
// only be queued, then look at the result through pixel(), uniform_int() or uniform_floats().
// Queries through t go straight to OpenGL and do not replay the queue, so a test that needs queued
// work finished calls gl_queue_run() before using them.
class GLLayer : public GLFixture {};

TEST_P(GLLayer, StartUpReadsTheDriverAndLeavesNoError) {
  // "NULL" is compared as text here, not as a null pointer.
  EXPECT_STRNE(gl_vendor_text, "NULL");
  EXPECT_STRNE(gl_renderer_text, "NULL");
  int32_t major, minor, es;
  // Parsing the stored text again ties the global version numbers to the driver's own string, so
  // the two cannot drift apart.
  ASSERT_TRUE(gl_parse_version(gl_version_text, &major, &minor, &es));
  EXPECT_EQ(major, gl_version_major);
  EXPECT_EQ(minor, gl_version_minor);
  EXPECT_GE(gl_version_major, 3);
  if (gl_is_es) {
    EXPECT_NE(strstr(gl_extensions_text, "GL_"), nullptr);
  }
  EXPECT_NE(gl_white_texture, 0u);
  EXPECT_NE(gl_black_texture, gl_white_texture);
  EXPECT_NE(gl_flat_normal_texture, gl_black_texture);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
  // The six programs were logged in slot order.
  const std::string log = log_text();
  // Each search starts where the previous line was found, which turns a search for presence into a
  // check of order: if slot 3 were logged before slot 2, the search from slot 2's line would miss
  // it.
  size_t at = 0;
  for (int slot = 1; slot <= 6; slot++) {
    std::string line = std::string("Creating \"") + gl_shader_sources[slot].name + "\" shader\n";
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    // After a miss the position stays put, so one missing line gives one failure and the later
    // slots are still searched for.
    at = found == std::string::npos ? at : found;
  }
}

// Every extension the driver lists by index is in the text as a whole
// word, on a core profile (no GL_EXTENSIONS string there) as on ES.
TEST_P(GLLayer, ExtensionsTextHoldsEveryIndexedName) {
  // The indexed query is fetched through velk_get_proc and called directly, giving a list to
  // compare that does not pass through the layer's text.
  auto get_stringi = (const GLubyte *(GL_APIENTRY *)(GLenum, GLuint))velk_get_proc(ctx, "glGetStringi");
  ASSERT_NE(get_stringi, nullptr);
  GLint count = 0;
  t.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  ASSERT_GT(count, 0);
  ASSERT_STRNE(gl_extensions_text, "NULL");
  // The added spaces make a plain find match whole words: " GL_A " is not found inside " GL_A_B ".
  // They also let the first and last names match like the ones between.
  std::string text = std::string(" ") + gl_extensions_text + " ";
  for (GLint i = 0; i < count; i++) {
    const char *name = (const char *)get_stringi(GL_EXTENSIONS, (GLuint)i);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(text.find(std::string(" ") + name + " "), std::string::npos) << name;
  }
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

// Read-backs as packed RGB on both kinds of context (ES reads RGBA only).
TEST_P(GLLayer, ReadsBackPackedRgbRows) {
  gl_use_program(GL_SLOT_UNLIT);
  pixel_projection();
  qzglClearColor(0, 0, 0, 1);
  qzglClear(GL_COLOR_BUFFER_BIT);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  // An odd-width block: rows of 7 x 3 bytes would be padded at the default
  // pack alignment.
  imm_color(1, 0.5f, 0.25f, 1);
  // Coordinates are in pixels here, so x from 3 to 6 and y from 2 to 4 fill columns 3, 4, 5 and
  // rows 2, 3. The white texture leaves the vertex colour as the result.
  imm_begin(GL_QUADS);
  imm_vertex2(3, 2);
  imm_vertex2(6, 2);
  imm_vertex2(6, 4);
  imm_vertex2(3, 4);
  imm_end();
  // Tight rows need 7 x 5 x 3 = 105 bytes, and index 105 is a guard. With 4-byte alignment each
  // row would start 24 bytes after the last instead of 21, so the final row would end at byte 117
  // and overwrite the guard.
  uint8_t rgb[7 * 5 * 3 + 1];
  rgb[sizeof rgb - 1] = 0xAB;
  ASSERT_EQ(gl_read_rgb(0, 0, 7, 5, rgb), 1);
  EXPECT_EQ(rgb[sizeof rgb - 1], 0xAB) << "wrote past w x h x 3 bytes";
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 7; x++) {
      const uint8_t *p = rgb + 3 * (y * 7 + x);
      int inside = x >= 3 && x < 6 && y >= 2 && y < 4;
      EXPECT_EQ(p[0], inside ? 255 : 0) << x << "," << y;
      // 0.5 x 255 is 127.5 and 0.25 x 255 is 63.75, so the rounding may differ between drivers by
      // one step; red and the background are exact.
      EXPECT_NEAR(p[1], inside ? 128 : 0, 1) << x << "," << y;
      EXPECT_NEAR(p[2], inside ? 64 : 0, 1) << x << "," << y;
    }
  // A block of zero width is refused with 0, and the check after it shows that this raises no
  // OpenGL error.
  EXPECT_EQ(gl_read_rgb(0, 0, 0, 5, rgb), 0);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(GLLayer, DefaultTexturesSampleAsTheirColours) {
  gl_use_program(GL_SLOT_UNLIT);
  pixel_projection();
  const GLuint textures[3] = {gl_white_texture, gl_black_texture, gl_flat_normal_texture};
  // By the usual 2c - 1 decoding, 128, 128, 255 is very nearly the vector (0, 0, 1).
  const rgba want[3] = {{255, 255, 255, 255}, {0, 0, 0, 255}, {128, 128, 255, 255}};
  // The squares span x 10 to 20, 30 to 40 and 50 to 60 and are read only after all three are
  // issued. Each queued draw must therefore keep the texture bound at its own moment, not the last
  // one.
  for (int i = 0; i < 3; i++) {
    qzglBindTexture(GL_TEXTURE_2D, textures[i]);
    // Coordinates outside [0, 1] repeat.
    imm_begin(GL_QUADS);
    imm_texcoord(-3.3f, 7.9f);
    imm_vertex2(10.0f + 20 * i, 10);
    imm_vertex2(20.0f + 20 * i, 10);
    imm_texcoord(5.5f, -2);
    imm_vertex2(20.0f + 20 * i, 20);
    imm_vertex2(10.0f + 20 * i, 20);
    imm_end();
  }
  for (int i = 0; i < 3; i++)
    expect_rgba_near(pixel(15 + 20 * i, 15), want[i], 0, "default texture");
}

TEST_P(GLLayer, ProgramChangesCountOnlyRealChanges) {
  // Start-up may already have switched programs, so the count is taken from zero here.
  render_counters.program_changes = 0;
  gl_use_program(GL_SLOT_NONE);  // already current
  // Valid slots are 1 to 6, with 0 for none. The numbers 7 and -1 lie outside that range and must
  // change neither the current slot nor the count.
  gl_use_program(7);
  gl_use_program(-1);
  EXPECT_EQ(render_counters.program_changes, 0);
  EXPECT_EQ(gl_program_table.current, 0);
  gl_use_program(GL_SLOT_TERRAIN);
  gl_use_program(GL_SLOT_TERRAIN);
  EXPECT_EQ(render_counters.program_changes, 1);
  // OpenGL is asked directly, with no gl_queue_run() in between, so gl_use_program must have
  // switched the real program by the time it returns and not just its own record.
  GLint current = 0;
  t.GetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ((GLuint)current, gl_program_id(GL_SLOT_TERRAIN));
  EXPECT_EQ(gl_program_id(0), 0u);
  EXPECT_EQ(gl_program_id(7), 0u);
  for (int a = 1; a <= 6; a++)
    for (int b = a + 1; b <= 6; b++)
      EXPECT_NE(gl_program_id(a), gl_program_id(b));
  // The sampler units were set once at build time.
  EXPECT_EQ(uniform_int(GL_SLOT_NORM_SPEC_LIT, "u_smap"), 2);
  // Of the programs checked here only terrain has been made current in this test, so the units of
  // the others cannot come from gl_use_program.
  EXPECT_EQ(uniform_int(GL_SLOT_TERRAIN, "u_heights"), 3);
  EXPECT_EQ(uniform_int(GL_SLOT_TILEMAP, "u_tilemap"), 1);
  EXPECT_EQ(uniform_int(GL_SLOT_TERRAIN_NORMALS, "u_shadows"), 1);
  EXPECT_EQ(uniform_int(GL_SLOT_NORM_ENV, "u_tex"), 0);
}

TEST_P(GLLayer, EnvironmentMatrixGoesToNormEnvAndLeavesUnlitCurrent) {
  // This matrix differs from its transpose: the 1 at index 1 and the -1 at index 3 would trade
  // places if the rows were uploaded as columns.
  const float m[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // row by row
  for (int before : {GL_SLOT_NONE, GL_SLOT_TERRAIN, GL_SLOT_NORM_ENV, GL_SLOT_UNLIT}) {
    gl_use_program(before);
    // Zeroed after the starting program is chosen, so that only the switches made inside
    // gl_set_envmat are counted. From unlit that is still two, one to norm_env and one back.
    render_counters.program_changes = 0;
    gl_set_envmat(m);
    EXPECT_EQ(gl_program_table.current, GL_SLOT_UNLIT) << before;
    // To norm_env unless there already, then to unlit.
    EXPECT_EQ(render_counters.program_changes, before == GL_SLOT_NORM_ENV ? 1 : 2) << before;
  }
  // Read back column-major: element (row r, column c) at 3c + r.
  std::vector<float> got = uniform_floats(GL_SLOT_NORM_ENV, "u_envmat", 9);
  // For row 0, column 1 this compares got[3] with m[1], and both must be 1.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      EXPECT_EQ(got[3 * c + r], m[3 * r + c]) << r << "," << c;
}

TEST_P(GLLayer, BonesSetTheirCountAndPalette) {
  // Forty bones exceed the palette of 32, so the same arrays serve for the cut-off case further
  // down.
  float centres[3 * 40], translations[3 * 40], rotations[9 * 40];
  // Every value tells its own index: bone i has centre 3i, 3i + 1, 3i + 2 and the same numbers
  // negated as translation, so a wrong stride or swapped arrays show up.
  for (int i = 0; i < 3 * 40; i++)
    centres[i] = (float)i, translations[i] = (float)-i;
  for (int i = 0; i < 9 * 40; i++)
    rotations[i] = (float)i * 0.5f;
  // gl_set_bones writes to whichever program is current, so this choice has to come first.
  gl_use_program(GL_SLOT_NORM_SPEC_LIT);
  gl_set_bones(2, centres, translations, rotations);
  EXPECT_EQ(uniform_int(GL_SLOT_NORM_SPEC_LIT, "u_nbones"), 2);
  std::vector<float> t1 = uniform_floats(GL_SLOT_NORM_SPEC_LIT, "u_bone_t[1]", 3);
  EXPECT_EQ(t1, (std::vector<float>{-3, -4, -5}));
  std::vector<float> r1 = uniform_floats(GL_SLOT_NORM_SPEC_LIT, "u_bone_r[1]", 9);
  // Bone 1 owns rotation elements 9 to 17, and halved these run from 4.5 to 8.5. The first and
  // last elements keep their places under a transpose, so they do not depend on row or column
  // order.
  EXPECT_EQ(r1[0], 4.5f);
  EXPECT_EQ(r1[8], 8.5f);
  // n = 0 sets only the count: the palette keeps what it had.
  gl_set_bones(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(uniform_int(GL_SLOT_NORM_SPEC_LIT, "u_nbones"), 0);
  EXPECT_EQ(uniform_floats(GL_SLOT_NORM_SPEC_LIT, "u_bone_c[1]", 3), (std::vector<float>{3, 4, 5}));
  // More than the palette holds is cut to 32.
  gl_set_bones(40, centres, translations, rotations);
  EXPECT_EQ(uniform_int(GL_SLOT_NORM_SPEC_LIT, "u_nbones"), 32);
  // Bone 31 is the last one that fits, and its centre starts at 3 x 31 = 93.
  EXPECT_EQ(uniform_floats(GL_SLOT_NORM_SPEC_LIT, "u_bone_c[31]", 3), (std::vector<float>{93, 94, 95}));
  // With no program current nothing happens, not even an OpenGL error.
  gl_use_program(GL_SLOT_NONE);
  gl_set_bones(1, centres, translations, rotations);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(GLLayer, LightingAndFogSettersReachTheCurrentProgram) {
  const float fog[3] = {0.1f, 0.2f, 0.3f}, ambient[4] = {0.4f, 0.5f, 0.6f, 0.7f}, diffuse[3] = {0.8f, 0.9f, 1.0f};
  const float spec[3] = {0.25f, 0.5f, 0.75f}, light[3] = {0, 0.6f, 0.8f};
  gl_use_program(GL_SLOT_NORM_SPEC_LIT);
  gl_set_fog_color(fog);
  gl_set_fog_density(0.125f);
  gl_set_ambient(ambient);
  gl_set_diffuse(diffuse);
  gl_set_shininess(17);
  gl_set_specular_color(spec);
  gl_set_light_position(light);
  const int s = GL_SLOT_NORM_SPEC_LIT;
  // Exact comparison is right here: the same float goes in and comes back, with no arithmetic
  // between.
  EXPECT_EQ(uniform_floats(s, "u_fog_color", 3), std::vector<float>(fog, fog + 3));
  EXPECT_EQ(uniform_floats(s, "u_fog_density", 1)[0], 0.125f);
  EXPECT_EQ(uniform_floats(s, "u_ambient", 4), std::vector<float>(ambient, ambient + 4));
  EXPECT_EQ(uniform_floats(s, "u_diffuse", 3), std::vector<float>(diffuse, diffuse + 3));
  EXPECT_EQ(uniform_floats(s, "u_shininess", 1)[0], 17.0f);
  EXPECT_EQ(uniform_floats(s, "u_specular_color", 3), std::vector<float>(spec, spec + 3));
  EXPECT_EQ(uniform_floats(s, "u_light_position", 3), std::vector<float>(light, light + 3));
  // Another program has its own cache and its own values.
  gl_use_program(GL_SLOT_UNLIT);
  gl_set_fog_density(0.5f);
  gl_set_light_position(light);  // unlit has no light: ignored
  EXPECT_EQ(uniform_floats(GL_SLOT_UNLIT, "u_fog_density", 1)[0], 0.5f);
  // The 0.5 just written must have landed in unlit alone, leaving this program's 0.125 as it was.
  EXPECT_EQ(uniform_floats(s, "u_fog_density", 1)[0], 0.125f);
  gl_use_program(GL_SLOT_NONE);
  gl_set_fog_density(1);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(GLLayer, TerrainAndTileMapUniformsGoOnlyToTheirOwnPrograms) {
  const float offset[2] = {3, 4}, tex_offset[2] = {5, 6};
  // First use with the wrong program current: nothing is set, and the
  // cache is not spoiled with the other program's locations.
  gl_use_program(GL_SLOT_TILEMAP);
  gl_set_terrain_spacing(2);
  gl_set_tilemap_scales(0.25f, 1.0f / 64, 1.0f / 8);
  gl_use_program(GL_SLOT_TERRAIN);
  // This is the opposite mismatch, tile map scales while terrain is current. None of the nines may
  // turn up in the tile map values checked below.
  gl_set_tilemap_scales(9, 9, 9);
  // One call fills two uniforms, the spacing 4 and its reciprocal 0.25.
  gl_set_terrain_spacing(4);
  gl_set_mesh_offset_scale(offset, 7);
  gl_set_tex_offset_scale(tex_offset, 8);
  gl_set_heights_dim_inv(1.0f / 1025);
  const int tr = GL_SLOT_TERRAIN, tm = GL_SLOT_TILEMAP;
  EXPECT_EQ(uniform_floats(tr, "u_spacing", 1)[0], 4.0f);
  EXPECT_EQ(uniform_floats(tr, "u_spacing_inv", 1)[0], 0.25f);
  EXPECT_EQ(uniform_floats(tr, "u_meshoffset", 2), (std::vector<float>{3, 4}));
  EXPECT_EQ(uniform_floats(tr, "u_meshscale", 1)[0], 7.0f);
  EXPECT_EQ(uniform_floats(tr, "u_texoffset", 2), (std::vector<float>{5, 6}));
  EXPECT_EQ(uniform_floats(tr, "u_texscale", 1)[0], 8.0f);
  EXPECT_EQ(uniform_floats(tr, "u_heights_dim_inv", 1)[0], 1.0f / 1025);
  // This 0.25 is the first argument given to gl_set_tilemap_scales while tilemap was current; it
  // only happens to equal the terrain's reciprocal.
  EXPECT_EQ(uniform_floats(tm, "u_spacing_inv", 1)[0], 0.25f);
  EXPECT_EQ(uniform_floats(tm, "u_tilemap_dim_inv", 1)[0], 1.0f / 64);
  EXPECT_EQ(uniform_floats(tm, "u_atlas_dim_inv", 1)[0], 1.0f / 8);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(GLLayer, FlushingCallsRunTheQueuedDrawsFirst) {
  gl_use_program(GL_SLOT_UNLIT);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  pixel_projection();
  imm_rect(0, 0, W, H, 1, 0, 0);
  // The read-back sees the queued draw...
  expect_rgba_near(pixel(5, 5), {255, 0, 0, 255}, 0, "drawn before the read");
  // ...and a clear comes after the draw queued before it.
  imm_rect(0, 0, W, H, 0, 1, 0);
  // If the clear ran at once and the queued green rectangle were replayed afterwards, the pixel
  // would read green instead of blue.
  qzglClearColor(0, 0, 1, 1);
  qzglClear(GL_COLOR_BUFFER_BIT);
  expect_rgba_near(pixel(5, 5), {0, 0, 255, 255}, 0, "cleared after the draw");
}

TEST_P(GLLayer, TheBatchPutsBackTheBindingsItFound) {
  GLuint vao = 0, buffers[2] = {0, 0};
  qzglGenVertexArrays(1, &vao);
  qzglGenBuffers(2, buffers);
  // The element buffer binding belongs to the vertex array object, so the object must be bound
  // before its index buffer is.
  qzglBindVertexArray(vao);
  qzglBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  qzglBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  gl_use_program(GL_SLOT_UNLIT);
  pixel_projection();
  imm_rect(0, 0, 8, 8, 1, 1, 1);
  // The batch touches the bindings only when it draws, so without this the queries below would see
  // nothing but the test's own calls.
  gl_queue_run();
  GLint v = 0;
  t.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &v);
  EXPECT_EQ((GLuint)v, vao);
  t.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &v);
  EXPECT_EQ((GLuint)v, buffers[0]);
  // This query answers for the bound vertex array, so it depends on that object having been
  // restored as well.
  t.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &v);
  EXPECT_EQ((GLuint)v, buffers[1]);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(GLLayer, DirectDrawsUseTheCurrentProgramAndMatrices) {
  // Two triangles of the batch's vertex layout in a buffer of our own.
  const imm_batch_vertex quad[4] = {
      {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0.5f, 0, 1}},
      {{1, 0, 0, 1}, {0, 0, 0, 1}, {1, 0.5f, 0, 1}},
      {{1, 1, 0, 1}, {0, 0, 0, 1}, {1, 0.5f, 0, 1}},
      {{0, 1, 0, 1}, {0, 0, 0, 1}, {1, 0.5f, 0, 1}},
  };
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  GLuint vao = 0, buffers[2];
  qzglGenVertexArrays(1, &vao);
  qzglGenBuffers(2, buffers);
  // Bound before the attribute calls, because the vertex array records the enabled arrays, their
  // pointers and the index buffer.
  qzglBindVertexArray(vao);
  qzglBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  qzglBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  qzglBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  qzglBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
  qzglEnableVertexAttribArray(GL_ATTR_POSITION);
  // A vertex is three groups of four floats, 3 x 16 = 48 bytes, with the position at offset 0 and
  // the colour at offset 32.
  qzglVertexAttribPointer(GL_ATTR_POSITION, 4, GL_FLOAT, GL_FALSE, 48, (const void *)0);
  qzglEnableVertexAttribArray(GL_ATTR_COLOR);
  qzglVertexAttribPointer(GL_ATTR_COLOR, 4, GL_FLOAT, GL_FALSE, 48, (const void *)32);
  // The texture coordinate array is not enabled, so every vertex takes this constant value.
  qzglVertexAttrib4f(GL_ATTR_TEXCOORD, 0, 0, 0, 1);
  gl_use_program(GL_SLOT_UNLIT);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  pixel_projection();
  // The unit square scaled up to three places, one per draw call.
  const float places[3] = {10, 50, 90};
  for (int i = 0; i < 3; i++) {
    qzglPushMatrix();
    // The translation is issued first but the scale acts on the points first: the unit square
    // becomes 20 x 20 and then moves, so place 10 covers x and y from 10 to 30.
    qzglTranslatef(places[i], 10, 0);
    qzglScalef(20, 20, 1);
    // All three calls describe the same quad. The fan walks corners 0 to 3 in order, the indexed
    // calls take two triangles, and their null pointer means offset 0 in the bound index buffer.
    if (i == 0)
      qzglDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    else if (i == 1)
      qzglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    else
      qzglDrawRangeElements(GL_TRIANGLES, 0, 3, 6, GL_UNSIGNED_SHORT, nullptr);
    qzglPopMatrix();
  }
  for (int i = 0; i < 3; i++) {
    expect_rgba_near(pixel((int)places[i] + 10, 20), {255, 128, 0, 255}, 1, "inside");
    // 25 pixels from the left edge is 5 past the square and 15 short of the next one, in a gap
    // that no draw may touch.
    expect_rgba_near(pixel((int)places[i] + 25, 20), {0, 0, 0, 0}, 0, "beside");
  }
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

// GoogleTest runs TEST_P bodies only for a suite that has been instantiated, so the fixture's name
// must be passed on here.
GL_FIXTURE_KINDS(GLLayer);

}  // namespace
