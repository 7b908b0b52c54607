// The model registry (sharing, case warnings, generations), levels of
// detail from "_lod" companions and their choice by distance, drawing lit,
// emissive, reflection and skinned meshes and a wireframe read back under
// Xvfb, and the POV-Ray export.
#include "gl_fixture.h"

#include "core/console.h"
#include "core/file_index.h"
#include "core/stream.h"
#include "core/startup.h"
#include "render/model.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <zlib.h>

namespace {

std::string console_text() {
  std::string all;
  for (int i = 0; i < console_lines.write_index; i++)
    all += std::string(console_lines.lines[i]) + "\n";
  return all;
}

// One mesh block: a quad from (x0, y0) to (x1, y1) at z = 0 facing +z,
// texture u along x and v along y.
std::string quad_block(float material, float opacity, float r, float g, float b, float x0, float y0, float x1,
                       float y1, const char *weights = "") {
  char text[1024];
  // The block carries no "ZM1" line, so callers put the header in front once and can append
  // several blocks to make a file of several meshes. The weights text ends all four vertex lines
  // alike; left empty, a vertex has just its eight numbers. Both triangles start at corner 0 and
  // run counter-clockwise when x0 < x1 and y0 < y1, which agrees with the +z normal.
  snprintf(text, sizeof text,
           "%g %g %g %g %g 4 2\n"
           "%g %g 0 0 0 1 0 0 %s\n%g %g 0 0 0 1 1 0 %s\n%g %g 0 0 0 1 1 1 %s\n%g %g 0 0 0 1 0 1 %s\n"
           "0 1 2 0 2 3\n",
           material, opacity, r, g, b, x0, y0, weights, x1, y0, weights, x1, y1, weights, x0, y1, weights);
  return text;
}

// A file of one mesh with n vertices (to tell levels apart), a fan of
// n - 2 triangles.
std::string fan_file(int n) {
  // The counts in the header must agree with the lines written below: n = 4 announces 4 vertices
  // and 2 triangles.
  std::string text = "ZM1\n1 1 1 1 1 " + std::to_string(n) + " " + std::to_string(n - 2) + "\n";
  for (int i = 0; i < n; i++) {
    // Dividing by n rather than n - 1 keeps the last vertex off the first: n = 4 gives 0, 90, 180
    // and 270 degrees.
    float a = (float)i / (float)n * 6.2831853f;
    char line[128];
    snprintf(line, sizeof line, "%f %f 0 0 0 1 0 0\n", cosf(a), sinf(a));
    text += line;
  }
  // Runs i from 1 to n - 2, which gives the n - 2 triangles promised in the header. For n = 4 they
  // are 0 1 2 and 0 2 3.
  for (int i = 1; i + 1 < n; i++)
    text += "0 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  return text;
}

// A failed ASSERT leaves only this helper. The calling test is marked as failed but carries on, so
// its later checks may fail as well.
void write_file(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

void write_gzip(const std::string &path, const std::string &bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  gzwrite(f, bytes.data(), (unsigned)bytes.size());
  gzclose(f);
}

// Reads the model straight from the string, which has to outlive the stream; closing the stream
// before returning ensures that. The result can be null, so callers check it, and they release the
// record themselves with model_free.
model_record *upload_text(const std::string &text, const char *name = "memory.zm") {
  stream *s = stream_open_memory(text.data(), text.size());
  model_record *m = model_read_stream(s, name);
  stream_close(s);
  return m;
}

// Gives each test private data and user folders, so that lookups by name and the file index see
// only files the test has written.
class ModelGL : public GLFixture {
 protected:
  // Root of both folders, set in SetUp and deleted with everything in it by TearDown.
  std::string folder;

  void SetUp() override {
    GLFixture::SetUp();
    // A data folder and a user folder of our own, before anything looks
    // up a search folder.
    folder = "/tmp/torvale_model_test_" + std::to_string(getpid());
    // Parents come before children, since mkdir creates one level at a time. The process id in the
    // name keeps test processes running at the same time apart.
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/user").c_str(), 0755);
    mkdir((folder + "/data").c_str(), 0755);
    mkdir((folder + "/data/bikes").c_str(), 0755);
    setenv("XDG_DATA_HOME", (folder + "/user").c_str(), 1);
    setenv("QZ_HOME", (folder + "/data").c_str(), 1);
    files_shutdown();  // folders and an index an earlier test built
  }

  // The models go first, while the GL context is still there to delete their arrays and buffers,
  // and the base class goes last. The argument 1 frees permanent models too, so no record reaches
  // the next test.
  void TearDown() override {
    model_flush(1);
    files_shutdown();
    // With an error code passed in, remove_all reports a failure there instead of throwing out of
    // the teardown.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    GLFixture::TearDown();
  }

  // Returns a temporary string, so path(...).c_str() is good only within the statement that calls
  // it. Keep the string itself in a variable if the pointer is needed for longer.
  std::string path(const char *name) { return folder + "/data/" + name; }

  // The lit program with white colour and specular maps and a flat normal
  // map, the light straight towards the viewer.
  void lit_setup() {
    pixel_projection();
    gl_use_program(GL_SLOT_NORM_SPEC_LIT);
    bind_unit(0, gl_white_texture);
    bind_unit(1, gl_flat_normal_texture);
    bind_unit(2, gl_white_texture);
    const float light[3] = {0, 0, 1};
    gl_set_light_position(light);
    // On a white surface facing the light these add up to 0.2 + 0.1 + 0.5 = 0.8 in red and 0.2 +
    // 0.5 = 0.7 in green and blue. The expected colours of lit meshes follow from these sums.
    model_light = {{0.2f, 0.2f, 0.2f}, {0.1f, 0, 0}, {0.5f, 0.5f, 0.5f}};
    model_specular_flag = 0;
  }
};

// ---------------------------------------------------------------- registry

TEST_P(ModelGL, SameNameSharesOneRecord) {
  std::string p = path("frame.zm");
  write_file(p, "ZM1\n" + quad_block(8, 1, 1, 1, 1, 0, 0, 1, 1));
  model_record *first = model_load(p.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->vertex_array, 0u);
  EXPECT_NE(first->vertex_buffer, 0u);
  EXPECT_NE(first->index_buffer, 0u);
  EXPECT_STREQ(model_name(first), p.c_str());
  // Read once: the file is gone and the second request still answers.
  remove(p.c_str());
  EXPECT_EQ(model_load(p.c_str()), first);
  // Checked before the upper-case request, so the warning found further down can only come from
  // that request.
  EXPECT_EQ(console_text().find("case mismatch"), std::string::npos);
  std::string upper = p;
  // "frame.zm" is eight characters long, so only the file name changes case and the folders stay
  // as they were. The lookup still finds the record, and the warning quotes the spelling that was
  // asked for.
  upper.replace(upper.size() - 8, 8, "FRAME.ZM");
  EXPECT_EQ(model_load(upper.c_str()), first);
  EXPECT_NE(console_text().find("Warning: case mismatch on '" + upper + "'"), std::string::npos);
  EXPECT_EQ(model_count(), 1);
  // A failed load returns null and leaves no entry behind, so the count stays at 1.
  EXPECT_EQ(model_load(path("missing.zm").c_str()), nullptr);
  EXPECT_EQ(model_count(), 1);
}

// A model loaded in generation 0 is permanent. Others carry the generation in which they were last
// requested, and model_flush(0) frees those that are behind the current one. Here the second model
// stays at 1 and goes in generation 2; the first is stamped 2 and goes in generation 3.
TEST_P(ModelGL, GenerationsFreeOlderTracksAndKeepPermanentModels) {
  const char *names[3] = {"permanent.zm", "first_track.zm", "second_track.zm"};
  for (const char *n : names)
    write_file(path(n), "ZM1\n" + quad_block(8, 1, 1, 1, 1, 0, 0, 1, 1));
  model_settings.verbose = 1;
  model_generation = 0;
  model_record *permanent = model_load(path(names[0]).c_str());
  ASSERT_NE(permanent, nullptr);
  model_generation = 1;
  model_record *first = model_load(path(names[1]).c_str());
  model_record *second = model_load(path(names[2]).c_str());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->generation, 1);
  // The next track load requests the permanent model and one of the two.
  model_generation = 2;
  EXPECT_EQ(model_find(path(names[0]).c_str()), permanent);
  EXPECT_EQ(model_find(path(names[1]).c_str()), first);
  EXPECT_EQ(permanent->generation, 0) << "finding a permanent model must not make it track-bound";
  EXPECT_EQ(first->generation, 2);
  // The freed model's GL objects go with it.
  auto is_buffer = (GLboolean(GL_APIENTRY *)(GLuint))velk_get_proc(ctx, "glIsBuffer");
  auto is_vertex_array = (GLboolean(GL_APIENTRY *)(GLuint))velk_get_proc(ctx, "glIsVertexArray");
  ASSERT_TRUE(is_buffer && is_vertex_array);
  // The names are copied now because the flush frees the record that holds them.
  const GLuint gone[3] = {second->vertex_array, second->vertex_buffer, second->index_buffer};
  // Without this check the three negative answers after the flush would prove nothing, as the
  // names might never have been live.
  EXPECT_TRUE(is_vertex_array(gone[0]) && is_buffer(gone[1]) && is_buffer(gone[2]));
  model_flush(0);
  EXPECT_FALSE(is_vertex_array(gone[0]));
  EXPECT_FALSE(is_buffer(gone[1]));
  EXPECT_FALSE(is_buffer(gone[2]));
  EXPECT_EQ(model_count(), 2);
  EXPECT_EQ(model_find(path(names[2]).c_str()), nullptr);
  std::string log = console_text();
  EXPECT_EQ(count_of(log, "deleting model "), 1);
  EXPECT_NE(log.find("deleting model " + path(names[2])), std::string::npos);
  // A track that uses none of them: the permanent model survives.
  model_generation = 3;
  model_flush(0);
  EXPECT_EQ(model_count(), 1);
  EXPECT_EQ(model_find(path(names[0]).c_str()), permanent);
  model_flush(1);
  EXPECT_EQ(model_count(), 0);
  // The log is cumulative: one line from each of the three flushes, for the second, the first and
  // the permanent model.
  EXPECT_EQ(count_of(console_text(), "deleting model "), 3);
}

// ---------------------------------------------------------------- levels of detail

TEST_P(ModelGL, LevelsComeFromLodCompanionsInDistanceOrder) {
  // Each file gets its own number of vertices, so a vertex count alone tells which file a level
  // came from. Level 3 is written before level 1 and compressed, so neither the order of writing
  // nor the extension can explain the result.
  write_file(path("bikes/frame.zm"), fan_file(3));
  write_gzip(path("bikes/frame_lod3.zm.gz"), fan_file(6));
  write_file(path("bikes/frame_lod1.zm"), fan_file(4));
  write_file(path("bikes/frame_lod2.zm"), "ZM1\n1 1 1");  // unreadable: skipped
  write_file(path("bikes/frame_lod.zm"), fan_file(7));     // no number
  write_file(path("bikes/frame_lodx.zm"), fan_file(8));    // no number
  write_file(path("bikes/frame2_lod0.zm"), fan_file(9));   // another stem
  write_file(path("bikes/Frame_lod0.zm"), fan_file(10));   // another stem by case
  // The index has to be built after the files are written, or it would not list the companions.
  ASSERT_NE(file_index_build(), nullptr);
  model_record *m = model_load("@bikes/frame.zm");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->lod_distance, 0);
  ASSERT_NE(m->lod_next, nullptr);
  EXPECT_EQ(m->lod_next->vertex_count, 4);
  // The switching distance is two to the power of the number in the name: _lod1 gives 2 and _lod3
  // gives 8. The broken _lod2 leaves no hole in the chain, which goes directly from 2 to 8.
  EXPECT_FLOAT_EQ(m->lod_next->lod_distance, 2);
  ASSERT_NE(m->lod_next->lod_next, nullptr);
  EXPECT_EQ(m->lod_next->lod_next->vertex_count, 6);
  EXPECT_FLOAT_EQ(m->lod_next->lod_next->lod_distance, 8);
  EXPECT_EQ(m->lod_next->lod_next->lod_next, nullptr);
  EXPECT_NE(m->lod_next->vertex_array, 0u) << "levels are uploaded too";
  EXPECT_EQ(model_count(), 1) << "levels are not registry entries";
  // A name without "@" gets no levels.
  model_record *plain = model_load(path("bikes/frame.zm").c_str());
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, m);
  EXPECT_EQ(plain->lod_next, nullptr);

  // The expected level is the farthest one whose lod_distance is at most distance * scale + bias.
  // With scale 2, a distance of 1 gives 2 and reaches the 4-vertex level, while 0.9 gives 1.8 and
  // stays at the base. With bias 5, a distance of 3 gives 8 and reaches the last level.
  struct choice {
    float scale, bias, distance;
    int vertices;
  } choices[] = {
      {1, 0, 0, 3},    {1, 0, 1.9f, 3}, {1, 0, 2, 4},     {1, 0, 7.9f, 4},  {1, 0, 8, 6},    {1, 0, 1000, 6},
      {2, 0, 0.9f, 3}, {2, 0, 1, 4},    {2, 0, 3.9f, 4},  {2, 0, 4, 6},     {0.5f, 0, 3, 3}, {0.5f, 0, 4, 4},
      {1, 5, 0, 4},    {1, 5, 2.9f, 4}, {1, 5, 3, 6},     {1, 50, 0, 6},    {1, 50, 0.1f, 6},
  };
  int axis = 0;
  for (const choice &c : choices) {
    model_settings.lod_scale = c.scale;
    model_settings.lod_bias = c.bias;
    // A camera away from the origin shows that the distance is measured from the camera and not
    // from zero.
    model_camera_position[0] = 10;
    model_camera_position[1] = -4;
    model_camera_position[2] = 3;
    // Along each axis in turn, exactly at the distance.
    float position[3] = {10, -4, 3};
    // The step along y is negative, so a choice that forgot to take the distance without its sign
    // would fail there.
    position[axis] += axis == 1 ? -c.distance : c.distance;
    axis = (axis + 1) % 3;
    const model_record *level = model_choose_level(m, position);
    EXPECT_EQ(level->vertex_count, c.vertices) << "scale " << c.scale << " bias " << c.bias << " at " << c.distance;
  }
}

// The stem must be followed directly by "_lod" and then a decimal number, which may be negative or
// start with a point. Reading stops at the first character that does not fit, so "0x10" counts as
// 0, while "inf" and "_1" are refused. The name "bikes/fram" is shorter than the stem.
TEST(ModelLod, SuffixNumbers) {
  struct suffix_case {
    const char *name;
    int ok;
    float n;
  } cases[] = {
      {"bikes/frame_lod1.zm", 1, 1},      {"bikes/frame_lod3.zm.gz", 1, 3},  {"bikes/frame_lod2.5.zm", 1, 2.5f},
      {"bikes/frame_lod-1.zm", 1, -1},    {"bikes/frame_lod.5.zm", 1, 0.5f}, {"bikes/frame_lod0x10.zm", 1, 0},
      {"bikes/frame_lod.zm", 0, 0},       {"bikes/frame_lodinf.zm", 0, 0},  {"bikes/frame_lod_1.zm", 0, 0},
      {"bikes/frame.zm", 0, 0},           {"bikes/frame2_lod1.zm", 0, 0},   {"bikes/fram", 0, 0},
  };
  for (const suffix_case &c : cases) {
    // No case expects -99, so an accepted name that left n unwritten would show up. For refused
    // names the value is not checked.
    float n = -99;
    EXPECT_EQ(model_lod_suffix(c.name, "bikes/frame", &n), c.ok) << c.name;
    if (c.ok) {
      EXPECT_FLOAT_EQ(n, c.n) << c.name;
    }
  }
}

// ---------------------------------------------------------------- drawing

TEST_P(ModelGL, DrawsLitMeshesUpToTheFirstReflectionMesh) {
  // Three quads side by side with gaps of four pixels: a lit one, then material -1 for reflection,
  // then material -2 for emissive. The order matters, because the lit pass stops at the reflection
  // mesh and so leaves out the emissive one behind it.
  model_record *m = upload_text("ZM1\n" + quad_block(16, 1, 0, 0, 0, 0, 40, 40, 80) +
                                quad_block(-1, 0.5f, 1, 0.6f, 0.2f, 44, 40, 84, 80) +
                                quad_block(-2, 1, 0.2f, 0.6f, 0.9f, 88, 40, 128, 80));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->reflection, 1);
  lit_setup();
  // Cleared because the totals below are compared exactly. They are not cleared again, so the
  // reflection pass brings 2 polygons to 4 and 1 model to 2.
  render_counters = {};
  const float eye[3] = {0, 0, 10}, at[3] = {0, 0, 0}, rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  model_draw_rigid(m, eye, at, rotation);
  // Ambient 0.2 + global 0.1 red, sun 0.5 head-on, black mesh colour so no
  // specular.
  expect_rgba_near(pixel(20, 60), {204, 179, 179, 255}, 3, "lit mesh");
  expect_rgba_near(pixel(64, 60), {0, 0, 0, 0}, 0, "reflection mesh not drawn");
  expect_rgba_near(pixel(108, 60), {0, 0, 0, 0}, 0, "mesh after the reflection mesh not drawn");
  EXPECT_EQ(render_counters.polygons, 2);
  EXPECT_EQ(render_counters.models_drawn, 1);

  // The reflection pass draws only the reflection mesh, its colour times
  // its opacity as the strength.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  gl_set_envmat(identity);
  gl_use_program(GL_SLOT_NORM_ENV);
  // Wipes the lit quad, so what is read next comes from the reflection pass alone.
  qzglClear(GL_COLOR_BUFFER_BIT);
  model_draw_reflection_rigid(m, eye, at, rotation);
  expect_rgba_near(pixel(20, 60), {0, 0, 0, 0}, 0, "lit mesh not drawn by the reflection pass");
  // Colour times opacity 0.5: 1 * 0.5 * 255 = 127.5, 0.6 * 0.5 * 255 = 76.5 and 0.2 * 0.5 * 255 =
  // 25.5, each rounded up.
  expect_rgba_near(pixel(64, 60), {128, 77, 26, 255}, 3, "reflection mesh");
  expect_rgba_near(pixel(108, 60), {0, 0, 0, 0}, 0, "emissive mesh not drawn by the reflection pass");
  EXPECT_EQ(render_counters.polygons, 4);
  EXPECT_EQ(render_counters.models_drawn, 2);
  model_free(m);
}

TEST_P(ModelGL, EmissiveMeshShowsItsOwnColour) {
  model_record *m = upload_text("ZM1\n" + quad_block(-2, 1, 0.2f, 0.6f, 0.9f, 32, 32, 96, 96));
  ASSERT_NE(m, nullptr);
  lit_setup();
  const float at[3] = {0, 0, 0};
  model_draw_rigid(m, at, at, nullptr);
  // The mesh colour times 255, with 229.5 rounded up to 230. The lights set in lit_setup add
  // nothing, and the null rotation leaves the quad where the file put it.
  expect_rgba_near(pixel(64, 64), {51, 153, 230, 255}, 3, "emissive");
  expect_rgba_near(pixel(10, 10), {0, 0, 0, 0}, 0, "outside");
  model_free(m);
}

TEST_P(ModelGL, SkinnedMeshFollowsItsBone) {
  // Two bones; every vertex hangs on bone 1 alone.
  model_record *m = upload_text("ZM2 2 skeleton\n" + quad_block(-2, 1, 1, 1, 1, 8, 8, 24, 24, "0 1"));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->bone_count, 2);
  lit_setup();
  // Centres and translations take three floats per bone and rotations nine, with bone 0 first.
  const float centres[6] = {0, 0, 0, 0, 0, 0};
  // Bone 1 moves by (64, 64), which takes the quad from 8..24 to 72..88 on both axes. Bone 0 stays
  // still, so weights read in the wrong order would leave the quad at its rest place.
  const float translations[6] = {0, 0, 0, 64, 64, 0};
  const float rotations[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float at[3] = {0, 0, 0};
  model_draw(m, at, at, nullptr, centres, translations, rotations, 2);
  expect_rgba_near(pixel(16, 16), {0, 0, 0, 0}, 0, "rest place left empty");
  expect_rgba_near(pixel(80, 80), {255, 255, 255, 255}, 2, "moved by bone 1");
  // Without a pose the mesh stays where the file put it.
  qzglClear(GL_COLOR_BUFFER_BIT);
  model_draw_rigid(m, at, at, nullptr);
  expect_rgba_near(pixel(16, 16), {255, 255, 255, 255}, 2, "unposed");
  model_free(m);
}

TEST_P(ModelGL, WireframeDrawsTheEdgesOfTheFarthestLevel) {
  std::string near_text = "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0 0\n0 1 0 0 0 1 0 0\n0 1 2\n";
  model_record *near_level = model_parse_memory(near_text.data(), near_text.size(), "near.zm");
  // Corners at .5 lie on pixel centres, so the straight edges fall in row 16 and column 16. The
  // long edge follows x + y = 129, which passes through the centre of pixel (64, 64) at (64.5,
  // 64.5).
  std::string far_text =
      "3 1\n16.5 16.5 0 0 0 1 0 0\n112.5 16.5 0 0 0 1 0 0\n16.5 112.5 0 0 0 1 0 0\n0 1 2\n";
  model_record *far_level = model_parse_memory(far_text.data(), far_text.size(), "far.zm");
  ASSERT_TRUE(near_level && far_level);
  // The two levels are linked by hand, with no companion files or registry involved.
  near_level->lod_next = far_level;
  far_level->lod_distance = 8;
  pixel_projection();
  gl_use_program(GL_SLOT_UNLIT);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  imm_color(1, 1, 0, 1);
  model_draw_wireframe(near_level);
  gl_queue_run();
  expect_rgba_near(pixel(64, 16), {255, 255, 0, 255}, 0, "bottom edge");
  expect_rgba_near(pixel(16, 64), {255, 255, 0, 255}, 0, "left edge");
  expect_rgba_near(pixel(64, 64), {255, 255, 0, 255}, 0, "long edge");
  expect_rgba_near(pixel(40, 40), {0, 0, 0, 0}, 0, "inside stays empty");
  expect_rgba_near(pixel(0, 0), {0, 0, 0, 0}, 0, "the near level is not drawn");
  model_free(near_level);
  model_free(far_level);
}

// ---------------------------------------------------------------- export

// The model's POV-Ray text, written through a file stream.
std::string export_text(const model_record *m) {
  std::string out_path = "/tmp/torvale_pov_" + std::to_string(getpid()) + ".pov";
  stream *s = stream_open(out_path.c_str(), "wb");
  EXPECT_NE(s, nullptr);
  // An ASSERT cannot be used in a function that returns a value, so the null stream is handled by
  // hand after the EXPECT.
  if (!s)
    return "";
  model_export_pov(m, s);
  // Closed before the file is read back, so that buffered output has reached it.
  stream_close(s);
  std::ifstream f(out_path);
  std::stringstream got;
  got << f.rdbuf();
  remove(out_path.c_str());
  return got.str();
}

TEST(ModelExport, TwoMeshesAreAUnionOfMesh2Objects) {
  const std::string text =
      "ZM1\n"
      "8 1 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0.25\n0 2 0 0 1 0 0.5 1\n0 1 2\n"
      "8 1 1 1 1 3 1\n"
      "0 0 1 1 0 0 0 0\n1 0 1 1 0 0 1 0\n0 1 1 1 0 0 0 1\n2 1 0\n";
  model_record *m = model_parse_memory(text.data(), text.size(), "two.zm");
  ASSERT_NE(m, nullptr);
  std::string got = export_text(m);
  // The export turns v over as 1 - v: the second vertex has 0.25 in the model and 0.75 here. Each
  // mesh counts its vertices from 0 again, so the second mesh's face stays <2,1,0>, with its order
  // kept and no offset from the first mesh.
  const std::string want =
      "union {\n"
      "mesh2 {\n"
      "\tvertex_vectors {\n\t\t3\n"
      "\t\t<0.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n\t\t<0.000000,2.000000,0.000000>\n"
      "\t}\n"
      "\tnormal_vectors {\n\t\t3\n"
      "\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,1.000000,0.000000>\n"
      "\t}\n"
      "\tuv_vectors {\n\t\t3\n"
      "\t\t<0.000000,1.000000>,\n\t\t<1.000000,0.750000>,\n\t\t<0.500000,0.000000>\n"
      "\t}\n"
      "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n"
      "}\n"
      "mesh2 {\n"
      "\tvertex_vectors {\n\t\t3\n"
      "\t\t<0.000000,0.000000,1.000000>,\n\t\t<1.000000,0.000000,1.000000>,\n\t\t<0.000000,1.000000,1.000000>\n"
      "\t}\n"
      "\tnormal_vectors {\n\t\t3\n"
      "\t\t<1.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>\n"
      "\t}\n"
      "\tuv_vectors {\n\t\t3\n"
      "\t\t<0.000000,1.000000>,\n\t\t<1.000000,1.000000>,\n\t\t<0.000000,0.000000>\n"
      "\t}\n"
      "\tface_indices {\n\t\t1\n\t\t<2,1,0>\n\t}\n"
      "}\n"
      "}\n";
  EXPECT_EQ(got, want);
  model_free(m);
}

TEST(ModelExport, OneMeshIsABareMesh2) {
  const std::string text = "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
  model_record *m = model_parse_memory(text.data(), text.size(), "one.zm");
  ASSERT_NE(m, nullptr);
  std::string got = export_text(m);
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // text begins.
  EXPECT_EQ(got.rfind("mesh2 {\n", 0), 0u);
  EXPECT_EQ(got.find("union"), std::string::npos);
  EXPECT_NE(got.find("\t\t<0,1,2>\n\t}\n}\n"), std::string::npos);
  model_free(m);
}

// The TEST_P bodies run only for an instantiated suite; the plain TEST cases above do not depend
// on this.
GL_FIXTURE_KINDS(ModelGL);

}  // namespace
