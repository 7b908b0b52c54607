// Bikes built with their art under Xvfb: every model loads all its part
// models, textures and a number plate from the game data; a rider's own
// texture in a folder brings its model variant from beside it and its
// normal and specular maps by the name search; a texture with no variants
// warns and falls back to the stock parts; freeing gives the plate's
// texture memory back.
#include "render/gl_fixture.h"

#include "bike/bike.h"
#include "bike/bike_load.h"
#include "core/core_fixture.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "core/stream.h"
#include "state/game_state.h"
#include "render/font.h"
#include "render/image_mip.h"
#include "render/image_png.h"
#include "render/model.h"
#include "render/tex.h"
#include "render/tex_upload.h"
#include "terrain/sphere_set.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int console_has(const std::string &text) {
  for (int i = 0; i < CONSOLE_LINE_COUNT; i++)
    if (text == console_lines.lines[i])
      return 1;
  return 0;
}

class BikeLoadGL : public GLFixture {
 protected:
  std::string user;

  void SetUp() override {
    GLFixture::SetUp();
    user = "/tmp/torvale_bike_load_" + std::to_string(getpid());
    std::filesystem::create_directories(user + "/Torvale");
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    index_files();
    static int started = dInitODE2(0);
    (void)started;
    game_state.world = dWorldCreate();
    bike_records_init();
    console_clear();
    bike_art_enable();
  }
  void TearDown() override {
    for (bike_record &b : bike_records)
      bike_free(&b);
    bike_art = nullptr;
    dWorldDestroy(game_state.world);
    game_state.world = nullptr;
    model_flush(1);
    tex_flush(1);
    sphere_set_free_all();
    file_index_free();
    search_folders_free();
    std::error_code error;
    std::filesystem::remove_all(user, error);
    GLFixture::TearDown();
  }
  void index_files() {
    file_index_free();
    search_folders_free();
    file_index_build();
  }
  // Writes a file into the user folder (which "@" names search first).
  void write_user(const std::string &rest, const std::string &bytes) {
    std::string path = user + "/Torvale/" + rest;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  void write_png(const std::string &rest, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(8 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
      pixels[i] = r;
      pixels[i + 1] = g;
      pixels[i + 2] = b;
    }
    std::string path = user + "/Torvale/" + rest;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(img_write_png_rgb(path.c_str(), pixels.data(), 8, 8), 1) << path;
  }
};

TEST_P(BikeLoadGL, EveryModelLoadsAllItsArt) {
  for (int i = 0; i < BIKE_INFO_COUNT; i++) {
    const bike_info &info = bike_info_table[i];
    int64_t bytes_before = tex_bytes_total;
    bike_record *b = bike_create(info.id, i % BIKE_SLOTS, 1, "42", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr) << info.id;
    struct {
      const model_record *model;
      int file;
    } models[] = {{b->frame_model, BIKE_FILE_FRAME_MODEL},
                  {b->fork_upper_model, BIKE_FILE_FORK_UPPER_MODEL},
                  {b->fork_lower_model, BIKE_FILE_FORK_LOWER_MODEL},
                  {b->swingarm_model, BIKE_FILE_SWINGARM_MODEL},
                  {b->front_wheel_model, BIKE_FILE_FRONT_WHEEL_MODEL},
                  {b->rear_wheel_model, BIKE_FILE_REAR_WHEEL_MODEL},
                  {b->head_model, BIKE_FILE_HEAD_MODEL},
                  {b->rider_model, BIKE_FILE_RIDER_MODEL},
                  {b->rider_fp_model, BIKE_FILE_RIDER_FP_MODEL},
                  {b->side_plates_model, BIKE_FILE_SIDE_PLATES_MODEL},
                  {b->front_plate_model, BIKE_FILE_FRONT_PLATE_MODEL},
                  {b->rider_plate_model, BIKE_FILE_RIDER_PLATE_MODEL}};
    for (auto &m : models) {
      ASSERT_NE(m.model, nullptr) << info.id << " " << info.files[m.file];
      EXPECT_STREQ(model_name(m.model), info.files[m.file]);
    }
    struct {
      const char *name;
      int file;
    } textures[] = {{bike_texture_name(b), BIKE_FILE_BIKE_TEXTURE},
                    {bike_wheel_texture_name(b), BIKE_FILE_WHEEL_TEXTURE},
                    {bike_rider_texture_name(b), BIKE_FILE_RIDER_TEXTURE},
                    {bike_head_texture_name(b), BIKE_FILE_HEAD_TEXTURE}};
    for (auto &t : textures) {
      ASSERT_NE(t.name, nullptr) << info.id << " " << info.files[t.file];
      EXPECT_STREQ(t.name, info.files[t.file]);
    }
    ASSERT_NE(b->number_texture, 0u) << info.id;
    // The plate's upload counts its mip chain; its deletion takes off the
    // fixed 87381 bytes a 128 x 128 plate stands for.
    EXPECT_GE(tex_bytes_total - bytes_before, (int64_t)img_mip_chain_bytes(128, 128, 4)) << info.id;
    int64_t bytes_built = tex_bytes_total;
    bike_free(b);
    EXPECT_EQ(tex_bytes_total, bytes_built - 87381) << info.id;
    EXPECT_EQ(b->number_texture, 0u);
  }
  // No part went missing on the way.
  for (int i = 0; i < CONSOLE_LINE_COUNT; i++)
    EXPECT_EQ(strstr(console_lines.lines[i], "Warning: Can't load"), nullptr) << console_lines.lines[i];
}

TEST_P(BikeLoadGL, ARidersTextureBringsItsVariantAndMaps) {
  std::string frame = fixture::read_named("@cr125_frame.zm");
  ASSERT_FALSE(frame.empty());
  write_png("x/my-red-a.png", 200, 20, 20);
  write_user("x/cr125_frame-red.zm", frame);  // beside the texture, as a rider ships it
  write_png("x/my-red-a_norm.png", 128, 128, 255);
  write_png("x/my-red_spec.png", 40, 40, 40);  // found through the texture's own variant
  index_files();
  bike_record *b = bike_create("cr125", 0, 1, "5", nullptr, nullptr, "@x/my-red-a.png", nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(bike_texture_name(b), "@x/my-red-a.png");
  ASSERT_NE(b->frame_model, nullptr);
  EXPECT_STREQ(model_name(b->frame_model), "@x/cr125_frame-red.zm");
  // Parts that have no red variant are warned about and not drawn.
  EXPECT_EQ(b->swingarm_model, nullptr);
  EXPECT_TRUE(console_has("Warning: Can't load @cr125_swingarm-red.zm or @x/cr125_swingarm-red.zm"));
  EXPECT_NE(b->bike_normal_map, 0u);
  EXPECT_STREQ(tex_name(b->bike_normal_map), "@x/my-red-a_norm.png");
  EXPECT_NE(b->bike_specular_map, 0u);
  EXPECT_STREQ(tex_name(b->bike_specular_map), "@x/my-red_spec.png");
  // The stock textures have no maps.
  EXPECT_EQ(b->wheel_normal_map, 0u);
  EXPECT_EQ(b->head_specular_map, 0u);
}

TEST_P(BikeLoadGL, MissingTexturesAndVariantsFallBackToTheStockParts) {
  struct {
    const char *texture;
    const char *warning;  // null: none expected
  } cases[] = {
      {"@x/gone-red-a.png", "Warning: Can't load @cr125_frame-red.zm or @x/cr125_frame-red.zm"},
      {"@gone-blue-b.png", "Warning: Can't load @cr125_frame-blue.zm"},
      {"@gone.png", nullptr},
      {"x/my-red-a.png", nullptr},  // not an "@" name: refused before any load
  };
  for (auto &c : cases) {
    console_clear();
    bike_record *b = bike_create("cr125", 1, 1, "5", nullptr, nullptr, c.texture, nullptr);
    ASSERT_NE(b, nullptr) << c.texture;
    EXPECT_STREQ(bike_texture_name(b), "@cr125.png") << c.texture;
    ASSERT_NE(b->frame_model, nullptr) << c.texture;
    EXPECT_STREQ(model_name(b->frame_model), "@cr125_frame.zm") << c.texture;
    EXPECT_NE(b->swingarm_model, nullptr) << c.texture;
    if (c.warning) {
      EXPECT_TRUE(console_has(c.warning)) << c.texture;
    }
  }
  EXPECT_TRUE(console_has("Refusing texture name 'x/my-red-a.png'"));
}

INSTANTIATE_TEST_SUITE_P(Core, BikeLoadGL, ::testing::Values(gl_context_kinds[0]), gl_kind_name);

}  // namespace
