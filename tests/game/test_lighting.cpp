// The track's lighting file: keys and partial values, the clip-plane
// clamps, the unknown-key stop (a blank line included), lens flares, the
// post-processing a track gets with or without a file (unit sun, default
// skies, its own fog in the programs), and the default sky box drawn from a
// camera and read back (each frame written as a PNG beside the build).
#include "core/console.h"
#include "core/stream.h"
#include "game/cameras.h"
#include "game/game_gl_fixture.h"
#include "game/lighting.h"
#include "game/loading.h"
#include "game/scene.h"
#include "game/sky_draw.h"
#include "render/gl_procs.h"
#include "render/imm.h"
#include "render/model.h"
#include "render/tex.h"

namespace {

// Every message since the console was last cleared, oldest first.
std::string messages() {
  std::string all;
  for (int i = 0; i < CONSOLE_LINE_COUNT; i++)
    all += console_lines.lines[(console_lines.write_index + i) % CONSOLE_LINE_COUNT];
  return all;
}
int error_count() {
  int n = 0;
  for (size_t at = 0; (at = messages().find("Error reading lighting", at)) != std::string::npos; at++)
    n++;
  return n;
}

class Lighting : public GameWindowGL {
 protected:
  void SetUp() override {
    GameWindowGL::SetUp();
    ASSERT_NE(file_index_build(), nullptr);
    console_clear();
  }
  // Reads text as a lighting file and post-processes it; the read's result.
  int read_text(const std::string &text) {
    stream *s = stream_open_memory(text.data(), text.size());
    int ok = lighting_read(s);
    stream_close(s);
    lighting_finish();
    return ok;
  }
  float uniform(int slot, const char *name, int index = 0) {
    typedef void (*get_fn)(GLuint, GLint, GLfloat *);
    get_fn get = (get_fn)velk_get_proc(ctx, "glGetUniformfv");
    GLint loc = gl_fn.GetUniformLocation(gl_program_id(slot), name);
    EXPECT_GE(loc, 0) << name;
    float v[4] = {NAN, NAN, NAN, NAN};
    if (loc >= 0 && get)
      get(gl_program_id(slot), loc, v);
    return v[index];
  }
  static void expect_default_skies() {
    const char *names[6] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};
    for (int i = 0; i < 6; i++) {
      EXPECT_NE(game_state.sky_textures[i], 0) << names[i];
      EXPECT_EQ(game_state.sky_textures[i], (int32_t)tex_load(names[i])) << names[i];
    }
  }
  static void expect_unit_sun(float x, float y, float z) {
    float n = std::sqrt(x * x + y * y + z * z);
    EXPECT_NEAR(lighting.sun_vector[0], x / n, 1e-6);
    EXPECT_NEAR(lighting.sun_vector[1], y / n, 1e-6);
    EXPECT_NEAR(lighting.sun_vector[2], z / n, 1e-6);
  }
};

TEST_F(Lighting, UnknownFirstKeyStopsReadingAndTheDefaultSkiesLoad) {
  EXPECT_EQ(read_text("Sky_n x\nsun_vector [ 0 1 0 ]\n"), 0);
  EXPECT_NE(messages().find("Error reading lighting: Unknown identifier 'Sky_n'\n"), std::string::npos)
      << messages();
  EXPECT_EQ(error_count(), 1);
  expect_unit_sun(1, 1, 1);  // the line after the unknown key was not read
  expect_default_skies();
}

TEST_F(Lighting, BlankLineEndsTheReadingWhatCameBeforeStays) {
  EXPECT_EQ(read_text("sun_color [ 0.5 0.25 0.125 ]\n\nambient [ 0 0 0 ]\n"), 0);
  // The line end is quoted as an escape, never as a raw byte.
  EXPECT_NE(messages().find("Error reading lighting: Unknown identifier '\\x0a'\n"), std::string::npos) << messages();
  EXPECT_EQ(lighting.sun_color[2], 0.125f);
  EXPECT_EQ(lighting.ambient[0], 0.5f) << "after the blank line nothing is read";
  // A key alone on its line keeps its line end and is unknown too; a last
  // line of only blanks without a line end is skipped.
  EXPECT_EQ(read_text("sun_color\n"), 0);
  EXPECT_NE(messages().find("Unknown identifier 'sun_color\\x0a'\n"), std::string::npos) << messages();
  console_clear();
  EXPECT_EQ(read_text("near_plane 0.5\n  \t"), 1);
  EXPECT_EQ(lighting.near_plane, 0.5f);
  EXPECT_EQ(error_count(), 0);
}

TEST_F(Lighting, ClipPlanesAreClamped) {
  struct plane_case {
    const char *text;
    float near_plane, far_plane;
  } cases[] = {
      {"near_plane 0\n", 1.0f / 1024, 5000},
      {"near_plane -3\n", 1.0f / 1024, 5000},
      {"near_plane 2\n", 0.875f, 5000},
      {"far_plane 0.1\n", 0.25f, 0.25f},
      {"far_plane 2000000\n", 0.25f, 1048576},
      {"near_plane 0.5\nfar_plane 0.3\n", 0.5f, 0.5f},
      {"near_plane 0.125\nfar_plane 900\n", 0.125f, 900},
      {"near_plane nonsense\n", 0.25f, 5000},
  };
  for (const plane_case &c : cases) {
    EXPECT_EQ(read_text(c.text), 1) << c.text;
    EXPECT_EQ(lighting.near_plane, c.near_plane) << c.text;
    EXPECT_EQ(lighting.far_plane, c.far_plane) << c.text;
  }
}

TEST_F(Lighting, PartialVectorsChangeOnlyWhatWasRead) {
  read_text("sun_color [ 0.5 0.25\nambient [ 0.1\nglobal_ambient junk\nsun_vector [ 0 2 0 ]\n");
  EXPECT_EQ(lighting.sun_color[0], 0.5f);
  EXPECT_EQ(lighting.sun_color[1], 0.25f);
  EXPECT_EQ(lighting.sun_color[2], 1.0f);
  EXPECT_EQ(lighting.ambient[0], 0.1f);
  EXPECT_EQ(lighting.ambient[1], 0.5f);
  EXPECT_EQ(lighting.ambient[2], 0.5f);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(lighting.global_ambient[i], 0.2f);
  expect_unit_sun(0, 1, 0);
  // A sun of which only x reads keeps the default y and z.
  read_text("sun_vector [ -2\n");
  expect_unit_sun(-2, 1, 1);
  // The model renderer gets the light.
  EXPECT_EQ(model_light.sun_color[1], 1.0f);
  read_text("ambient [ 0.3 0.4 0.6 ]\nglobal_ambient [ 0.05 0.1 0.15 ]\n");
  EXPECT_EQ(model_light.ambient[2], 0.6f);
  EXPECT_EQ(model_light.global_ambient[1], 0.1f);
}

// "inf" and "nan" read as numbers, but no light, fog or flare is made of
// them: a vector takes the components before the first one, a fog or
// flare-element line with one changes nothing.
TEST_F(Lighting, NonFiniteNumbersAreNotTaken) {
  read_text("fog [ 0.5 0.5 0.5 ] 0.01\n");
  ASSERT_EQ(read_text("sun_color [ 0.5 inf 0.25 ]\nglobal_ambient [ 0inf.2 ]\nambient [ nan 0 0 ]\n"
                      "sun_vector [ 1e39 1 0 ]\nfog [ 1 0 nan ] 0.02\nfog [ 1 0 0 ] inf\n"
                      "flare_element [ 0 0 ] [ 1 1 1 ] inf @flare-glow.png\n"
                      "flare_element [ nan 0 ] [ 1 1 1 ] 1 @flare-glow.png\nflare_point [ 1 -inf 3 ]\n"),
            1);
  EXPECT_EQ(lighting.sun_color[0], 0.5f);
  EXPECT_EQ(lighting.sun_color[1], 1.0f);
  EXPECT_EQ(lighting.sun_color[2], 1.0f);
  EXPECT_EQ(lighting.global_ambient[0], 0.0f);
  EXPECT_EQ(lighting.global_ambient[1], 0.2f);
  EXPECT_EQ(lighting.ambient[0], 0.5f);
  expect_unit_sun(1, 1, 1);  // 1e39 is beyond a float: none of it is taken
  EXPECT_EQ(fog_density, 0.0f) << "each load starts without fog";
  EXPECT_EQ(fog_color[0], 0.5f);
  ASSERT_EQ(lens_flares.count, 1);
  const lens_flare *f = (const lens_flare *)lens_flares.data;
  EXPECT_EQ(f->element_count, 0);
  EXPECT_EQ(f->source[0], 1);
  EXPECT_EQ(f->source[1], 0) << "the source keeps its start value";
  // A sun whose squared length is beyond a float still comes out a unit.
  read_text("sun_vector [ -6e29 3e29 0 ]\n");
  expect_unit_sun(-2, 1, 0);
}

TEST_F(Lighting, ZeroSunAndSwitchesAreSafe) {
  read_text("sun_vector [ 0 0 0 ]\ndynamic_lighting 3\n");
  expect_unit_sun(1, 1, 1);
  EXPECT_EQ(lighting.dynamic_lighting, 1);
  read_text("dynamic_lighting -1\n");
  EXPECT_EQ(lighting.dynamic_lighting, 0);
  read_text("dynamic_lighting x\n");
  EXPECT_EQ(lighting.dynamic_lighting, 0);
}

TEST_F(Lighting, FlareElementsBelongToTheFlareLineAfterThem) {
  std::string text;
  for (int i = 0; i < 9; i++)
    text += "flare_element [ " + std::to_string(i) + " 0.5 ] [ 1 0.5 0.25 ] 0.3 @flare-glow.png\n";
  text += "flare_element [ 1 2 ] [ 1 1 ] 0.3 @flare-glow.png\n";  // incomplete: ignored
  text += "flare_vector [ 0 1 0 ]\n";
  text += "flare_element [ 0 0 ] [ 1 1 1 ] 2 @flare-ring.png\n";
  text += "flare_point [ 10 20 30 ]\n";
  text += "flare_element [ 0 0 ] [ 1 1 1 ] 2 @flare-ring.png\n";  // belongs to no flare
  ASSERT_EQ(read_text(text), 1);
  ASSERT_EQ(lens_flares.count, 2);
  const lens_flare *f = (const lens_flare *)lens_flares.data;
  EXPECT_EQ(f[0].kind, LENS_FLARE_DIRECTION);
  EXPECT_EQ(f[0].element_count, 8) << "a ninth element is ignored";
  EXPECT_EQ(f[0].placement[7][0], 7);
  EXPECT_EQ(f[0].color[3][2], 0.25f);
  EXPECT_EQ(f[0].source[1], 1);
  EXPECT_NE(f[0].texture[0], 0);
  EXPECT_EQ(f[0].texture[0], (int32_t)tex_load("@flare-glow.png"));
  EXPECT_EQ(f[1].kind, LENS_FLARE_POINT);
  EXPECT_EQ(f[1].element_count, 1);
  EXPECT_EQ(f[1].source[2], 30);
  EXPECT_EQ(f[1].size[0], 2);
  EXPECT_EQ(f[1].size[1], 1) << "unused elements keep size 1";
  EXPECT_EQ(f[1].color[1][0], 1);
  EXPECT_EQ(f[1].visibility, 0);
  // The next read starts with no flares.
  read_text("near_plane 0.5\n");
  EXPECT_EQ(lens_flares.count, 0);
}

TEST_F(Lighting, NamedSkyAndFogReachThePrograms) {
  ASSERT_EQ(read_text("sky_u @flare-ring.png\nfog [ 0.5 0.25 0.75 ] 0.01\n"), 1);
  EXPECT_EQ(game_state.sky_textures[4], (int32_t)tex_load("@flare-ring.png"));
  EXPECT_EQ(game_state.sky_textures[0], (int32_t)tex_load("@sky-n.ppm"));
  for (int slot : {GL_SLOT_NORM_SPEC_LIT, GL_SLOT_TERRAIN, GL_SLOT_UNLIT}) {
    EXPECT_EQ(uniform(slot, "u_fog_density"), 0.01f) << slot;
    EXPECT_EQ(uniform(slot, "u_fog_color", 1), 0.25f) << slot;
  }
  EXPECT_EQ(gl_program_table.current, GL_SLOT_UNLIT);
  // A fog line short of its density changes nothing.
  read_text("fog [ 1 0 0 ]\n");
  EXPECT_EQ(fog_density, 0);
  EXPECT_EQ(fog_color[0], 0.5f) << "the colour stays from track to track";
}

TEST_F(Lighting, TrackWithoutAFileGetsSkiesAUnitSunAndNoFog) {
  std::string foggy = dir.root + "/foggy_lighting";
  fixture::write_file(foggy, "sun_vector [ 3 0 4 ]\nfog [ 1 0 0 ] 0.02\nsky_n @flare-glow.png\n");
  lighting_load(foggy.c_str());
  EXPECT_EQ(uniform(GL_SLOT_TERRAIN, "u_fog_density"), 0.02f);
  expect_unit_sun(3, 0, 4);
  EXPECT_EQ(game_state.sky_textures[0], (int32_t)tex_load("@flare-glow.png"));
  EXPECT_STREQ(loading_current_step(), "Loading lighting...done");

  lighting_load((dir.root + "/no_such_lighting").c_str());
  for (int slot : {GL_SLOT_NORM_SPEC_LIT, GL_SLOT_TERRAIN, GL_SLOT_UNLIT})
    EXPECT_EQ(uniform(slot, "u_fog_density"), 0.0f) << "the last track's fog must not stay, slot " << slot;
  expect_unit_sun(1, 1, 1);
  expect_default_skies();
  EXPECT_EQ(lighting.near_plane, 0.25f);
  EXPECT_EQ(lens_flares.count, 0);
}

TEST_F(Lighting, DefaultTrackReadsCompletely) {
  console_clear();
  lighting_load("@rabbithill/lighting");
  EXPECT_EQ(error_count(), 0) << messages();
  ASSERT_EQ(lens_flares.count, 1);
  const lens_flare &sun = *(const lens_flare *)lens_flares.data;
  EXPECT_EQ(sun.kind, LENS_FLARE_DIRECTION);
  EXPECT_GE(sun.element_count, 3);
  for (int i = 0; i < sun.element_count; i++)
    EXPECT_NE(sun.texture[i], 0) << i;
  EXPECT_GT(fog_density, 0);
  expect_default_skies();
  // The flare comes from where the sun is.
  float n = std::sqrt(sun.source[0] * sun.source[0] + sun.source[1] * sun.source[1] + sun.source[2] * sun.source[2]);
  for (int i = 0; i < 3; i++)
    EXPECT_NEAR(sun.source[i] / n, lighting.sun_vector[i], 1e-5);
}

// The sky box of the default data drawn from a yaw/pitch camera.
class SkyBox : public Lighting {
 protected:
  std::vector<uint8_t> draw(float yaw, float pitch, const char *name) {
    EXPECT_NE(velk_begin_frame(ctx), nullptr);
    camera_pose pose;
    pose.position[0] = pose.position[1] = pose.position[2] = 0;
    camera_rotation_yaw_pitch(yaw, pitch, pose.rotation);
    camera_view_begin(&pose);
    scene_set_projection(W, H, 90);
    float m[16];
    sky_view_matrix(pose.rotation, m);
    qzglLoadMatrixf(m);
    gl_use_program(GL_SLOT_UNLIT);
    qzglClearColor(1, 0, 1, 1);
    qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    qzglEnable(GL_DEPTH_TEST);
    qzglDepthFunc(GL_ALWAYS);
    sky_draw_box();
    std::vector<uint8_t> px = read_frame(name);
    velk_swap(ctx);
    return px;
  }
  static const uint8_t *at(const std::vector<uint8_t> &px, int x, int row_from_top) {
    return &px[4 * ((size_t)(H - 1 - row_from_top) * W + x)];
  }
};

TEST_F(SkyBox, TheSunShinesWhereTheLightComesFrom) {
  lighting_load("@rabbithill/lighting");
  const float *s = lighting.sun_vector;
  std::vector<uint8_t> px = draw(std::atan2(s[0], s[2]), std::asin(s[1]), "sky_toward_sun");
  const uint8_t *centre = at(px, W / 2, H / 2);
  for (int c = 0; c < 3; c++)
    EXPECT_GT(centre[c], 245) << "the sun's disc, channel " << c;
  // Far from the centre the sky is not white.
  const uint8_t *corner = at(px, 4, 4);
  EXPECT_LT(corner[0], 230);
  for (size_t i = 0; i < (size_t)W * H; i++)
    ASSERT_FALSE(px[4 * i] == 255 && px[4 * i + 1] == 0 && px[4 * i + 2] == 255) << "a hole in the box at " << i;
}

TEST_F(SkyBox, TheHorizonIsLevelAcrossEveryFace) {
  lighting_load("@rabbithill/lighting");
  // Level views in four headings, each seeing the seam between two faces:
  // the sky above the middle row is bluer and lighter than the land below.
  const float headings[] = {0.7854f, 2.3562f, -2.3562f, -0.7854f};
  int index = 0;
  for (float yaw : headings) {
    std::string name = "sky_level_" + std::to_string(index++);
    std::vector<uint8_t> px = draw(yaw, 0, name.c_str());
    for (int x = 0; x < W; x += 16) {
      const uint8_t *above = at(px, x, H / 2 - 40), *below = at(px, x, H / 2 + 40), *top = at(px, x, 0);
      EXPECT_GT(above[2], below[2] + 20) << name << " column " << x;
      EXPECT_GT(top[2], top[0] + 30) << name << " column " << x << ": blue overhead";
      EXPECT_GE(below[1], below[2] - 10) << name << " column " << x << ": land, not sky";
    }
    // No seam: neighbouring columns of a row change gently.
    for (int row : {20, H / 2 - 40, H / 2 + 60})
      for (int x = 1; x < W; x++)
        ASSERT_LE(std::abs(at(px, x, row)[2] - at(px, x - 1, row)[2]), 24) << name << " row " << row << " x " << x;
  }
  // Looking straight up: the blue top face.
  std::vector<uint8_t> up = draw(0, 1.55f, "sky_up");
  const uint8_t *c = at(up, W / 2, H / 2);
  EXPECT_GT(c[2], c[0] + 60);
}

}  // namespace
