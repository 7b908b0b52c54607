// The ".zm" reader on memory: the three forms, bone weights, broken
// triangles, tangents, texel ratios and hostile input. Nothing here needs
// OpenGL: parsed meshes are never uploaded.
#include "core/console.h"
#include "render/zm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

model_record *parse(const std::string &text, const char *name = "test.zm") {
  return model_parse_memory(text.data(), text.size(), name);
}

// Each test's messages start at the console's line 0.
struct ZmReader : ::testing::Test {
  void SetUp() override {
    console_clear();
    console_lines.write_index = 0;
  }
};

// Every console line since the start of the test, oldest first.
std::string console_text() {
  std::string all;
  for (int i = 0; i < console_lines.write_index; i++)
    all += std::string(console_lines.lines[i]) + "\n";
  return all;
}

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    n++;
  return n;
}

int mesh_count(const model_record *m) {
  int n = 0;
  for (; m; m = m->next_mesh)
    n++;
  return n;
}

// A unit square in the xy plane as two triangles, texture u along x and
// the file's v along y.
const char *SQUARE_VERTICES =
    "0 0 0  0 0 1  0 0\n"
    "1 0 0  0 0 1  1 0\n"
    "1 1 0  0 0 1  1 1\n"
    "0 1 0  0 0 1  0 1\n";

TEST_F(ZmReader, Version1ChainWithReflectionMesh) {
  std::string file = std::string("ZM1\n") + "32 0.5 0.1 0.2 0.3 4 2\n" + SQUARE_VERTICES + "0 1 2  0 2 3\n" +
                     "-1 0.5 0.8 0.6 0.4 4 1\n" + SQUARE_VERTICES + "0 1 2\n";
  model_record *m = parse(file, "two.zm");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(mesh_count(m), 2);
  model_record *second = m->next_mesh;
  EXPECT_STREQ(m->name, "two.zm");
  EXPECT_EQ(m->reflection, 1) << "the first mesh stands for the model";
  EXPECT_EQ(second->reflection, 1);
  EXPECT_EQ(m->bone_count, 0);
  EXPECT_EQ(m->weights, nullptr);
  EXPECT_FLOAT_EQ(m->material, 32);
  EXPECT_FLOAT_EQ(m->opacity, 1) << "opacity is read only for materials below 0";
  EXPECT_FLOAT_EQ(second->opacity, 0.5f);
  EXPECT_FLOAT_EQ(m->red, 0.1f);
  EXPECT_FLOAT_EQ(m->blue, 0.3f);
  EXPECT_EQ(m->vertex_count, 4);
  EXPECT_EQ(m->triangle_count, 2);
  EXPECT_EQ(second->triangle_count, 1);
  EXPECT_EQ(m->vertex_array, 0u);
  // v is stored flipped.
  EXPECT_FLOAT_EQ(m->texcoords[2 * 3 + 1], 0);
  EXPECT_FLOAT_EQ(m->texcoords[2 * 0 + 1], 1);
  const int32_t want[6] = {0, 1, 2, 0, 2, 3};
  EXPECT_EQ(memcmp(m->triangles, want, sizeof want), 0);
  model_free(m);
}

TEST_F(ZmReader, StoredVIsOneMinusFileV) {
  model_record *m = parse("ZM1\n1 1 1 1 1 1 0\n0 0 0 0 1 0 0.3 0.25\n");
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->texcoords[0], 0.3f);
  EXPECT_FLOAT_EQ(m->texcoords[1], 0.75f);
  model_free(m);
}

TEST_F(ZmReader, HeaderlessFormIsOneWhiteMesh) {
  model_record *m = parse(std::string("4 2\n") + SQUARE_VERTICES + "0 1 2 0 2 3\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mesh_count(m), 1);
  EXPECT_FLOAT_EQ(m->material, 32);
  EXPECT_FLOAT_EQ(m->red, 1);
  EXPECT_FLOAT_EQ(m->green, 1);
  EXPECT_FLOAT_EQ(m->blue, 1);
  EXPECT_FLOAT_EQ(m->opacity, 1);
  EXPECT_EQ(m->bone_count, 0);
  EXPECT_EQ(m->triangle_count, 2);
  model_free(m);
}

// The four strongest bone influences per vertex, normalised.
TEST_F(ZmReader, Version2KeepsTopFourWeights) {
  std::string file =
      "ZM2 6 skeleton\n"
      "8 1 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 0  0.5 0 0.3 0.1 0.05 0.05\n"
      "1 0 0 0 0 1 1 0  0 0 0 0 0 0\n"
      "0 1 0 0 0 1 0 1  0.1 0.1 0.1 0.1 0.1 0.5\n"
      "0 1 2\n";
  model_record *m = parse(file, "rider.zm");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->bone_count, 6);
  ASSERT_NE(m->weights, nullptr);
  // Bone 5's weight displaces bone 4's equal one in the fourth slot.
  const int32_t bones0[4] = {0, 2, 3, 5};
  const float weights0[4] = {0.5f, 0.3f, 0.1f, 0.05f};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(m->bones[k], bones0[k]) << k;
    EXPECT_NEAR(m->weights[k], weights0[k] / 0.95f, 1e-6) << k;
  }
  // All weights 0: an even split on bone 0.
  for (int k = 0; k < 4; k++) {
    EXPECT_FLOAT_EQ(m->weights[4 + k], 0.25f);
    EXPECT_EQ(m->bones[4 + k], 0);
  }
  // Equal weights: the earliest bones keep their slots until bone 5's
  // larger weight replaces the weakest (slot 0, ties to the lowest).
  const int32_t bones2[4] = {5, 1, 2, 3};
  for (int k = 0; k < 4; k++)
    EXPECT_EQ(m->bones[8 + k], bones2[k]) << k;
  EXPECT_NEAR(m->weights[8], 0.5f / 0.8f, 1e-6);
  // Two crowded vertices, one warning for the mesh.
  EXPECT_EQ(count_of(console_text(), "Warning: vertex with more than 4 bone influences in 'rider.zm'"), 1);
  model_free(m);
}

TEST_F(ZmReader, BrokenTrianglesAreRemovedAndCounted) {
  std::string file = std::string("ZM1\n") + "16 1 1 1 1 4 6\n" + SQUARE_VERTICES +
                     "0 1 2\n"      // kept
                     "0 1 4\n"      // index equal to V
                     "0 1 -1\n"     // negative index
                     "0 2 2\n"      // two corners at one place
                     "2 3 0\n"      // kept
                     "0 1 2000000000\n";
  model_record *m = parse(file, "broken.zm");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->triangle_count, 2);
  const int32_t want[6] = {0, 1, 2, 2, 3, 0};
  EXPECT_EQ(memcmp(m->triangles, want, sizeof want), 0);
  EXPECT_NE(console_text().find("4 degenerate triangles deleted in broken.zm"), std::string::npos) << console_text();
  model_free(m);
}

TEST_F(ZmReader, CollinearTriangleIsRemoved) {
  std::string file =
      "ZM1\n1 1 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 0\n"
      "1 1 1 0 0 1 1 0\n"
      "2 2 2 0 0 1 0 1\n"
      "0 1 2\n";
  model_record *m = parse(file, "line.zm");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->triangle_count, 0);
  EXPECT_NE(console_text().find("1 degenerate triangles deleted in line.zm"), std::string::npos);
  model_free(m);
}

TEST_F(ZmReader, NoMessageWithoutRemovedTriangles) {
  model_record *m = parse(std::string("4 2\n") + SQUARE_VERTICES + "0 1 2 0 2 3\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(console_text().find("degenerate"), std::string::npos);
  model_free(m);
}

// What the reader refuses outright, and where it stops part-way.
TEST_F(ZmReader, RefusedFiles) {
  const std::string body = std::string("32 1 1 1 1 4 2\n") + SQUARE_VERTICES + "0 1 2 0 2 3\n";
  const struct {
    const char *what;
    std::string file;
  } refused[] = {
      {"version 3", "ZM3\n" + body},
      {"version missing", "ZM\n" + body},
      {"not ZM after Z", "ZX1\n" + body},
      {"bone word missing", "ZM2 4\n"},
      {"bone count above the palette", "ZM2 33 skeleton\n" + body},
      {"negative bone count", "ZM2 -1 skeleton\n" + body},
      {"no mesh", "ZM1\n"},
      {"first mesh cut short", "ZM1\n32 1 1 1 1 4 2\n0 0 0 0 0 1 0 0\n"},
      {"triangles cut short", std::string("ZM1\n32 1 1 1 1 4 2\n") + SQUARE_VERTICES + "0 1 2 0 2\n"},
      {"weights cut short", "ZM2 3 s\n1 1 1 1 1 1 0\n0 0 0 0 0 1 0 0 0.5 0.5\n"},
      {"negative vertex count", "ZM1\n32 1 1 1 1 -4 2\n"},
      {"negative triangle count", "ZM1\n32 1 1 1 1 4 -2\n"},
      {"vertex count too large", "ZM1\n32 1 1 1 1 1048577 0\n"},
      {"triangle count too large", "ZM1\n32 1 1 1 1 3 2097153\n"},
      {"count overflowing 32 bits", "ZM1\n32 1 1 1 1 4294967300 1\n"},
      {"headerless cut short", "4 2\n0 0 0\n"},
      {"headerless without counts", "hello\n"},
      {"empty", ""},
  };
  for (const auto &c : refused)
    EXPECT_EQ(parse(c.file), nullptr) << c.what;
}

TEST_F(ZmReader, MeshBrokenPartWayEndsTheModel) {
  const std::string mesh = std::string("32 1 1 1 1 4 2\n") + SQUARE_VERTICES + "0 1 2 0 2 3\n";
  model_record *m = parse("ZM1\n" + mesh + mesh + "-1 1 1 1 1 4 2\n0 0 0\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mesh_count(m), 2);
  EXPECT_EQ(m->reflection, 0) << "the discarded mesh does not count";
  model_free(m);
}

TEST_F(ZmReader, BonesAtThePaletteSizeAreAccepted) {
  std::string weights;
  for (int j = 0; j < 32; j++)
    weights += j == 31 ? " 1" : " 0";
  model_record *m = parse("ZM2 32 s\n1 1 1 1 1 1 0\n0 0 0 0 0 1 0 0" + weights + "\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bones[0], 31);
  EXPECT_FLOAT_EQ(m->weights[0], 1);
  model_free(m);
}

// Every prefix of a valid file: never a crash or an index outside the
// vertices, whatever is refused.
TEST_F(ZmReader, EveryPrefixIsSafe) {
  std::string file =
      "ZM2 3 s\n"
      "16 1 1 1 1 4 3\n"
      "0 0 0 0 0 1 0 0 1 0 0\n"
      "1 0 0 0 0 1 1 0 0 1 0\n"
      "1 1 0 0 0 1 1 1 0 0 1\n"
      "0 1 0 0 0 1 0 1 0.5 0.5 0\n"
      "0 1 2 0 2 3 3 9 1\n"
      "-2 1 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 0 1 0 0\n"
      "1 0 0 0 0 1 1 0 0 1 0\n"
      "1 1 0 0 0 1 1 1 0 0 1\n"
      "0 1 2\n";
  for (size_t length = 0; length <= file.size(); length++) {
    std::string prefix = file.substr(0, length);
    model_record *m = parse(prefix);
    for (model_record *mesh = m; mesh; mesh = mesh->next_mesh)
      for (int32_t i = 0; i < 3 * mesh->triangle_count; i++)
        ASSERT_LT((uint32_t)mesh->triangles[i], (uint32_t)mesh->vertex_count) << length;
    model_free(m);
  }
  model_record *whole = parse(file);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(mesh_count(whole), 2);
  EXPECT_EQ(whole->triangle_count, 2);
  EXPECT_FLOAT_EQ(whole->next_mesh->material, -2);
  model_free(whole);
}

// ---------------------------------------------------------------- tangents

struct tangent_case {
  const char *what;
  const char *file;
  float want[3];  // tangent of vertex 0
};

TEST(ZmTangents, FollowTheTextureMapping) {
  const tangent_case cases[] = {
      // u along +x, v along +y: the stored v runs the other way, and the
      // winding test turns the tangent to -x.
      {"u along x",
       "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n",
       {-1, 0, 0}},
      // A mirrored u gives the same tangent: the sign follows the winding.
      {"u mirrored",
       "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 -1 0\n0 1 0 0 0 1 0 1\n0 1 2\n",
       {-1, 0, 0}},
      // u along +y.
      {"u along y",
       "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0 1\n0 1 0 0 0 1 1 0\n0 1 2\n",
       {0, 1, 0}},
      // No texture extent: along the longer edge.
      {"flat mapping, longer second edge",
       "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0 0\n0 3 0 0 0 1 0 0\n0 1 2\n",
       {0, 1, 0}},
      // A vertex no triangle uses.
      {"unused vertex",
       "4 1\n5 5 5 0 0 1 0 0\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n1 2 3\n",
       {1, 0, 0}},
  };
  for (const tangent_case &c : cases) {
    model_record *m = parse(c.file);
    ASSERT_NE(m, nullptr) << c.what;
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(m->tangents[k], c.want[k], 1e-5) << c.what << " component " << k;
    model_free(m);
  }
}

TEST(ZmTangents, SharedVerticesAverageAndStayUnit) {
  // Two triangles folded at a right angle sharing the edge 0-1.
  model_record *m = parse(
      "4 2\n"
      "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 0 1 0 0 1 0 1\n"
      "0 1 2 1 0 3\n");
  ASSERT_NE(m, nullptr);
  for (int v = 0; v < 4; v++) {
    const float *t = m->tangents + 3 * v;
    EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1, 1e-5) << v;
  }
  model_free(m);
}

// ---------------------------------------------------------------- texel ratios

TEST(ZmTexels, RatiosAndLimits) {
  std::string file =
      "ZM1\n"
      // The short edge 0-1 jumps in v and is not counted; the long edges
      // spread half of it over 2 feet.
      "1 1 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 0\n"
      "0.01 0 0 0 0 1 0 0.9\n"
      "0 2 0 0 0 1 0 0.45\n"
      "0 1 2\n"
      // u changes by 1 over 4 feet.
      "1 1 1 1 1 3 1\n"
      "0 0 0 0 0 1 0 0\n"
      "4 0 0 0 0 1 1 0\n"
      "0 4 0 0 0 1 0 0\n"
      "0 1 2\n";
  model_record *m = parse(file);
  ASSERT_NE(m, nullptr);
  model_record *second = m->next_mesh;
  EXPECT_NEAR(second->max_du, 0.25f, 1e-6);
  EXPECT_NEAR(second->max_dv, 0, 1e-6);
  // The first mesh keeps the largest over the model.
  EXPECT_NEAR(m->max_du, 0.25f, 1e-6);
  EXPECT_NEAR(m->max_dv, 0.225f, 1e-5);
  float lu, lv;
  model_texel_limits(m, 256, &lu, &lv);
  EXPECT_FLOAT_EQ(lu, 1024);
  EXPECT_NEAR(lv, 256 / 0.225f, 0.1);
  model_texel_limits(second, 256, &lu, &lv);
  EXPECT_FLOAT_EQ(lv, 8192) << "no v extent: any size is useful";
  model_free(m);
}

}  // namespace
