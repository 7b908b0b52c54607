// The bike and rider art of the built game data under Xvfb: every model,
// shape and texture the bike model table names loads from the archive, the
// rider is skinned to the nine bones in their T-pose, and a cr125 with its
// rider drawn from the side reads as a dirt bike with a rider in riding
// gear (its frames are written to the build folder to look at).
#include "render/gl_fixture.h"

#include "bike/bike_info.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/paths.h"
#include "render/font.h"
#include "render/image_png.h"
#include "render/model.h"
#include "render/tex.h"
#include "terrain/sphere_set.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

// ---------------------------------------------------------------- vectors

struct vec3 {
  float x, y, z;
};
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
vec3 unit(vec3 a) {
  float l = sqrtf(dot(a, a));
  return l > 0 ? a * (1 / l) : vec3{1, 0, 0};
}
vec3 v3(const float *p) { return {p[0], p[1], p[2]}; }

// The elbow or knee of a limb from root to target bent toward the hint,
// the reach held below 0.95 of full stretch.
vec3 two_bone(vec3 root, float upper, vec3 target, float lower, vec3 hint) {
  vec3 d = target - root;
  float h = sqrtf(dot(d, d));
  vec3 dn = unit(d);
  vec3 off = hint - root;
  vec3 bend = unit(off - dn * dot(off, dn));
  if (h >= 0.95f * (upper + lower))
    h = 0.95f * (upper + lower);
  float a = (upper * upper - lower * lower + h * h) / (2 * h);
  float b = sqrtf(fmaxf(upper * upper - a * a, 0));
  return root + bend * b + dn * a;
}

// The nine bone poses of a rider sitting on a bike at its rest pose: arms
// to the grips, legs to the pegs.
struct rider_pose {
  float centres[27], translations[27], rotations[81];
};

void set_bone(rider_pose *p, int bone, vec3 at, vec3 r0, vec3 r1, vec3 r2) {
  const float t[3] = {at.x, at.y, at.z};
  const float r[9] = {r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z};
  memcpy(&p->translations[3 * bone], t, sizeof t);
  memcpy(&p->rotations[9 * bone], r, sizeof r);
}

void look_frame(rider_pose *p, int bone, vec3 at, vec3 origin, vec3 target, vec3 up) {
  vec3 d = unit(target - origin), s = unit(cross(up, d));
  set_bone(p, bone, at, cross(d, s), d, s);
}

rider_pose seated_pose(const bike_info &b) {
  rider_pose p;
  memcpy(p.centres, b.bone_rest, sizeof p.centres);
  vec3 rider = v3(b.rider_position), fork = v3(b.fork_upper_position), frame = v3(b.frame_position);
  vec3 sl = v3(b.shoulders[0]), sr = v3(b.shoulders[1]), hl = v3(b.hips[0]), hr = v3(b.hips[1]);
  vec3 Sl = rider + sl, Sr = rider + sr, Hl = rider + hl, Hr = rider + hr;
  vec3 Gl = fork + v3(b.grips[0]), Gr = fork + v3(b.grips[1]);
  vec3 spine = {0, sl.y - hl.y, sl.z - hl.z};
  vec3 El = two_bone(Sl, b.upper_arm_length, Gl, b.forearm_length, rider + vec3{sl.x - 0.5f, sl.y - 1, sl.z + 2} + (Gl - Gr));
  vec3 Er = two_bone(Sr, b.upper_arm_length, Gr, b.forearm_length, rider + vec3{sr.x + 0.5f, sr.y - 0.9f, sr.z + 2} + (Gr - Gl));
  vec3 f0 = unit(El - Gl), f1 = unit(cross(Gr - Gl, Gl - El));
  set_bone(&p, BIKE_BONE_LEFT_FOREARM, El, f0, f1, cross(f0, f1));
  f0 = unit(Gr - Er), f1 = unit(cross(Gr - Gl, Gr - Er));
  set_bone(&p, BIKE_BONE_RIGHT_FOREARM, Er, f0, f1, cross(f0, f1));
  vec3 u0 = unit(Sl - El), u2 = unit(cross(u0, spine));
  set_bone(&p, BIKE_BONE_LEFT_UPPER_ARM, Sl, u0, cross(u2, u0), u2);
  u0 = unit(Er - Sr), u2 = unit(cross(u0, spine));
  set_bone(&p, BIKE_BONE_RIGHT_UPPER_ARM, Sr, u0, cross(u2, u0), u2);
  vec3 Fl = frame + v3(b.pegs[0]), Fr = frame + v3(b.pegs[1]);
  vec3 Kl = two_bone(Hl, b.thigh_length, Fl, b.shin_length, rider + vec3{hl.x - 0.5f, hl.y, hl.z - 2});
  vec3 Kr = two_bone(Hr, b.thigh_length, Fr, b.shin_length, rider + vec3{hr.x + 0.5f, hr.y, hr.z - 2});
  vec3 h = Hr - Hl;
  look_frame(&p, BIKE_BONE_LEFT_THIGH, Hl, Kl, Hl, h);
  look_frame(&p, BIKE_BONE_RIGHT_THIGH, Hr, Kr, Hr, h);
  look_frame(&p, BIKE_BONE_LEFT_SHIN, Kl, Fl, Kl, h);
  look_frame(&p, BIKE_BONE_RIGHT_SHIN, Kr, Fr, Kr, h);
  vec3 hip_centre = rider + vec3{0, hl.y, hl.z}, shoulder_centre = rider + vec3{0, sl.y, sl.z};
  vec3 t0 = {1, 0, 0}, t1 = unit(shoulder_centre - hip_centre);
  set_bone(&p, BIKE_BONE_TORSO, hip_centre, t0, t1, cross(t0, t1));
  return p;
}

// The head's frame of a rider at rest (no motion): the helmet tilted with
// the crouch, the face toward the track ahead.
void head_matrix(const bike_info &b, float *m) {
  vec3 y = {0, 1, 0}, z = {0, 0, 1};
  vec3 w = z;  // at rest: w = z
  float mag = sqrtf(w.x * w.x + w.z * w.z);
  float lift = fmaxf((60 - mag) * mag * 0.005833333333333333f, 0) + 0.25f * mag;
  vec3 look = unit({w.x, lift, w.z});
  vec3 pitch = (y * 1.5f - z) * 0.5547002f, centre = (y * 1.5f + z) * 0.5547002f;
  vec3 f = look + pitch * (2 * dot(pitch, look));
  vec3 off = f - centre;
  float l = sqrtf(dot(off, off));
  if (l > 0.75f)
    f = centre + off * (0.75f / l);
  f = f + pitch * (-0.6666666f * dot(pitch, f));
  vec3 up = {0, 1, 0};
  vec3 r0 = unit(cross(up, f)), r1 = unit(cross(f, r0)), r2 = unit(f);
  vec3 at = v3(b.rider_position) + v3(b.head);
  const float mm[16] = {r0.x, r0.y, r0.z, 0, r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0, at.x, at.y, at.z, 1};
  memcpy(m, mm, sizeof mm);
}

class BikeArtGL : public GLFixture {
 protected:
  std::string user;
  GLuint frame_texture = 0, depth_texture = 0, frame_fbo = 0;
  static constexpr int FW = 640, FH = 480;

  void SetUp() override {
    GLFixture::SetUp();
    user = "/tmp/torvale_bike_art_" + std::to_string(getpid());
    std::filesystem::create_directories(user);
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
    search_folders_free();
    file_index_build();
  }

  void TearDown() override {
    model_flush(1);
    tex_flush(1);
    font_free_all();
    sphere_set_free_all();
    if (frame_fbo) {
      qzglBindFramebuffer(GL_FRAMEBUFFER, 0);
      qzglDeleteFramebuffers(1, &frame_fbo);
      qzglDeleteTextures(1, &frame_texture);
      qzglDeleteTextures(1, &depth_texture);
    }
    file_index_free();
    std::error_code error;
    std::filesystem::remove_all(user, error);
    GLFixture::TearDown();
  }

  // A larger target with a depth buffer for the pictures.
  void make_frame_target() {
    make_depth_frame(FW, FH, &frame_fbo, &frame_texture, &depth_texture);
    qzglViewport(0, 0, FW, FH);
  }

  std::vector<uint8_t> frame_rgb() {
    gl_queue_run();
    std::vector<GLubyte> px((size_t)FW * FH * 4);
    qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qzglReadPixels(0, 0, FW, FH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::vector<uint8_t> rgb((size_t)FW * FH * 3);
    for (size_t i = 0; i < (size_t)FW * FH; i++)
      memcpy(&rgb[3 * i], &px[4 * i], 3);
    return rgb;
  }

  void textures(GLuint colour) {
    qzglActiveTexture(GL_TEXTURE2);
    qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
    qzglActiveTexture(GL_TEXTURE1);
    qzglBindTexture(GL_TEXTURE_2D, gl_flat_normal_texture);
    qzglActiveTexture(GL_TEXTURE0);
    qzglBindTexture(GL_TEXTURE_2D, colour);
    model_specular_flag = 0;
  }

  void rigid(const bike_info &b, int file, const float *position) {
    model_record *m = model_load(b.files[file]);
    ASSERT_NE(m, nullptr) << b.files[file];
    qzglPushMatrix();
    qzglTranslatef(position[0], position[1], position[2]);
    model_draw_rigid(m, position, position, nullptr);
    qzglPopMatrix();
  }

  // Draws the bike and its seated rider at the rest pose with the current
  // view; the number plates show "23".
  void draw_bike(const bike_info &b) {
    GLuint bike_tex = tex_load(b.files[BIKE_FILE_BIKE_TEXTURE]);
    GLuint wheel_tex = tex_load(b.files[BIKE_FILE_WHEEL_TEXTURE]);
    GLuint rider_tex = tex_load(b.files[BIKE_FILE_RIDER_TEXTURE]);
    GLuint head_tex = tex_load(b.files[BIKE_FILE_HEAD_TEXTURE]);
    ASSERT_TRUE(bike_tex && wheel_tex && rider_tex && head_tex);
    float bg[3], fg[3];
    const char *info = tex_info(bike_tex);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(sscanf(strstr(info, "[numberbackground:") + 18, "%f,%f,%f", &bg[0], &bg[1], &bg[2]), 3) << info;
    ASSERT_EQ(sscanf(strstr(info, "[numberforeground:") + 18, "%f,%f,%f", &fg[0], &fg[1], &fg[2]), 3) << info;
    uint8_t bgb[3], fgb[3];
    for (int i = 0; i < 3; i++)
      bgb[i] = (uint8_t)(bg[i] * 255), fgb[i] = (uint8_t)(fg[i] * 255);
    GLuint number = tex_render_number("23", 128, 128, bgb, fgb);
    gl_use_program(GL_SLOT_NORM_SPEC_LIT);
    const float light[3] = {-0.35f, 0.75f, 0.56f};
    gl_set_light_position(light);
    model_light = {{0.32f, 0.32f, 0.34f}, {0.08f, 0.08f, 0.08f}, {0.72f, 0.7f, 0.66f}};
    qzglEnable(GL_DEPTH_TEST);
    qzglEnable(GL_BLEND);
    qzglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    textures(bike_tex);
    rigid(b, BIKE_FILE_FRAME_MODEL, b.frame_position);
    rigid(b, BIKE_FILE_FORK_UPPER_MODEL, b.fork_upper_position);
    rigid(b, BIKE_FILE_FORK_LOWER_MODEL, b.fork_lower_position);
    rigid(b, BIKE_FILE_SWINGARM_MODEL, b.swingarm_position);
    textures(wheel_tex);
    rigid(b, BIKE_FILE_FRONT_WHEEL_MODEL, b.front_wheel.centre);
    rigid(b, BIKE_FILE_REAR_WHEEL_MODEL, b.rear_wheel.centre);
    rider_pose pose = seated_pose(b);
    textures(rider_tex);
    model_record *body = model_load(b.files[BIKE_FILE_RIDER_MODEL]);
    ASSERT_NE(body, nullptr);
    model_draw(body, b.rider_position, b.rider_position, nullptr, pose.centres, pose.translations, pose.rotations,
               BIKE_BONES);
    textures(head_tex);
    float head[16];
    head_matrix(b, head);
    qzglPushMatrix();
    qzglMultMatrixf(head);
    model_draw_rigid(model_load(b.files[BIKE_FILE_HEAD_MODEL]), head + 12, head + 12, nullptr);
    qzglPopMatrix();
    textures(number);
    rigid(b, BIKE_FILE_FRONT_PLATE_MODEL, b.fork_upper_position);
    rigid(b, BIKE_FILE_SIDE_PLATES_MODEL, b.frame_position);
    model_draw(model_load(b.files[BIKE_FILE_RIDER_PLATE_MODEL]), b.rider_position, b.rider_position, nullptr,
               pose.centres, pose.translations, pose.rotations, BIKE_BONES);
    gl_queue_run();
    qzglDeleteTextures(1, &number);
  }
};

// The side view: the camera on the bike's left (-x) looking across, the
// front wheel to the left, z to the right and y up, in an orthographic
// projection so world points map straight onto pixels.
const float VIEW_LEFT = -1.5f, VIEW_RIGHT = 8.0f, VIEW_BOTTOM = -0.4f, VIEW_TOP = 6.725f;

int px_of_z(float z) { return (int)((z - VIEW_LEFT) / (VIEW_RIGHT - VIEW_LEFT) * 640); }
int py_of_y(float y) { return (int)((y - VIEW_BOTTOM) / (VIEW_TOP - VIEW_BOTTOM) * 480); }

struct colour_region {
  const char *what;
  float z0, z1, y0, y1;  // world rectangle seen from the side
  int (*test)(const uint8_t *rgb);
  float share;  // of its pixels that must pass
};

int is_background(const uint8_t *c) { return abs(c[0] - 77) < 3 && abs(c[1] - 102) < 3 && abs(c[2] - 128) < 3; }
int is_dark(const uint8_t *c) { return c[0] < 70 && c[1] < 70 && c[2] < 70 && !is_background(c); }
int is_red(const uint8_t *c) { return c[0] > 110 && c[0] > 2 * c[1] + 20 && c[0] > 2 * c[2] + 20; }
int is_blue(const uint8_t *c) { return c[2] > 70 && c[2] > c[0] + 35 && c[2] > c[1] + 15 && !is_background(c); }
int is_light(const uint8_t *c) { return c[0] > 150 && c[1] > 150 && c[2] > 150; }
int is_drawn(const uint8_t *c) { return !is_background(c); }

}  // namespace

// Every file every model names loads from the built archive: its part
// models, collision shapes and textures.
TEST_P(BikeArtGL, EveryFileTheTableNamesLoads) {
  const int models[] = {BIKE_FILE_FRAME_MODEL,      BIKE_FILE_FORK_UPPER_MODEL,  BIKE_FILE_FORK_LOWER_MODEL,
                        BIKE_FILE_SWINGARM_MODEL,   BIKE_FILE_FRONT_WHEEL_MODEL, BIKE_FILE_REAR_WHEEL_MODEL,
                        BIKE_FILE_HEAD_MODEL,       BIKE_FILE_RIDER_MODEL,       BIKE_FILE_RIDER_FP_MODEL,
                        BIKE_FILE_SIDE_PLATES_MODEL, BIKE_FILE_FRONT_PLATE_MODEL, BIKE_FILE_RIDER_PLATE_MODEL};
  const int textures[] = {BIKE_FILE_BIKE_TEXTURE, BIKE_FILE_WHEEL_TEXTURE, BIKE_FILE_HEAD_TEXTURE,
                          BIKE_FILE_RIDER_TEXTURE};
  const int shapes[] = {BIKE_FILE_FRAME_SHAPE,       BIKE_FILE_FORK_UPPER_SHAPE, BIKE_FILE_FORK_LOWER_SHAPE,
                        BIKE_FILE_SWINGARM_SHAPE,    BIKE_FILE_FRONT_WHEEL_SHAPE, BIKE_FILE_REAR_WHEEL_SHAPE,
                        BIKE_FILE_RIDER_SHAPE};
  std::set<std::string> seen;
  for (const bike_info &b : bike_info_table) {
    for (int f : shapes) {
      if (seen.insert(b.files[f]).second) {
        EXPECT_NE(sphere_set_load(b.files[f]), nullptr) << b.id << " " << b.files[f];
      }
    }
    for (int f : models) {
      if (!seen.insert(b.files[f]).second)
        continue;
      model_record *m = model_load(b.files[f]);
      ASSERT_NE(m, nullptr) << b.id << " " << b.files[f];
      int skinned = f == BIKE_FILE_RIDER_MODEL || f == BIKE_FILE_RIDER_FP_MODEL || f == BIKE_FILE_RIDER_PLATE_MODEL;
      EXPECT_EQ(m->bone_count, skinned ? BIKE_BONES : 0) << b.files[f];
      // Parts with plastics carry a sky-reflection mesh after their lit
      // meshes; the wheels, the rider's clothes and the number plates not.
      int plain = skinned || f == BIKE_FILE_SIDE_PLATES_MODEL || f == BIKE_FILE_FRONT_PLATE_MODEL ||
                  f == BIKE_FILE_FRONT_WHEEL_MODEL || f == BIKE_FILE_REAR_WHEEL_MODEL;
      EXPECT_EQ(m->reflection, plain ? 0 : 1) << b.files[f];
      int seen_reflection = 0;
      for (model_record *mesh = m; mesh; mesh = mesh->next_mesh) {
        if (mesh->material == MODEL_MATERIAL_REFLECTION)
          seen_reflection = 1;
        else
          EXPECT_FALSE(seen_reflection) << b.files[f] << ": a lit mesh after the reflection mesh is never drawn";
      }
      for (model_record *mesh = m; mesh; mesh = mesh->next_mesh) {
        EXPECT_GT(mesh->triangle_count, 0) << b.files[f];
        EXPECT_NE(mesh->vertex_array, 0u) << b.files[f];
      }
    }
    for (int f : textures) {
      if (!seen.insert(b.files[f]).second)
        continue;
      GLuint id = tex_load(b.files[f]);
      EXPECT_NE(id, 0u) << b.id << " " << b.files[f];
      if (f == BIKE_FILE_BIKE_TEXTURE) {
        // The number-plate colours: three numbers 0..1 after each key.
        const char *info = tex_info(id);
        ASSERT_NE(info, nullptr) << b.files[f];
        for (const char *key : {"[numberbackground:", "[numberforeground:"}) {
          const char *at = strstr(info, key);
          ASSERT_NE(at, nullptr) << b.files[f] << " " << key;
          float c[3];
          ASSERT_EQ(sscanf(at + strlen(key), "%f,%f,%f", &c[0], &c[1], &c[2]), 3) << info;
          for (float v : c)
            EXPECT_TRUE(v >= 0 && v <= 1) << info;
        }
      }
    }
  }
  // 42 stems of six parts, the six shared models; seven shapes; 43 bike
  // textures and the three shared ones.
  EXPECT_EQ(model_count(), 42 * 6 + 6);
  EXPECT_EQ(sphere_set_cached_count(), 7);
  EXPECT_EQ(seen.size(), (size_t)(42 * 6 + 6 + 7 + 43 + 3));
  EXPECT_NE(seen.count("@yz250f_se.png"), 0u);
  // No model lost triangles to the reader's clean-up.
  for (int i = 0; i < CONSOLE_LINE_COUNT; i++)
    ASSERT_EQ(strstr(console_lines.lines[i], "degenerate"), nullptr) << console_lines.lines[i];
}

// Each vertex of the rider follows the bone whose piece of the T-pose it
// belongs to: within reach of the segment from the bone's rest position to
// the next joint of its limb.
TEST_P(BikeArtGL, RiderBodyIsSkinnedToTheTPose) {
  const bike_info &b = bike_info_table[0];
  struct segment {
    vec3 from, to;
    float reach;
  } segments[BIKE_BONES];
  for (int s = 0; s < 2; s++) {
    float side = s ? 1.0f : -1.0f;
    vec3 shoulder = v3(b.bone_rest[BIKE_BONE_LEFT_UPPER_ARM + s]), elbow = v3(b.bone_rest[BIKE_BONE_LEFT_FOREARM + s]);
    vec3 hip = v3(b.bone_rest[BIKE_BONE_LEFT_THIGH + s]), knee = v3(b.bone_rest[BIKE_BONE_LEFT_SHIN + s]);
    // The T-pose: arms straight out along x, legs straight down.
    EXPECT_NEAR(elbow.x - shoulder.x, side * b.upper_arm_length, 1e-5f);
    EXPECT_NEAR(hip.y - knee.y, b.thigh_length, 1e-5f);
    segments[BIKE_BONE_LEFT_UPPER_ARM + s] = {shoulder, elbow, 0.3f};
    segments[BIKE_BONE_LEFT_FOREARM + s] = {elbow, elbow + vec3{side * (b.forearm_length + 0.1f), 0, 0}, 0.3f};
    segments[BIKE_BONE_LEFT_THIGH + s] = {hip, knee, 0.3f};
    segments[BIKE_BONE_LEFT_SHIN + s] = {knee, knee - vec3{0, b.shin_length, 0}, 0.6f};  // the foot reaches forward
  }
  segments[BIKE_BONE_TORSO] = {v3(b.bone_rest[BIKE_BONE_TORSO]), {0, 1.3f, 0.01f}, 0.75f};  // shoulders reach 0.7
  for (int f : {BIKE_FILE_RIDER_MODEL, BIKE_FILE_RIDER_FP_MODEL, BIKE_FILE_RIDER_PLATE_MODEL}) {
    model_record *m = model_load(b.files[f]);
    ASSERT_NE(m, nullptr);
    int per_bone[BIKE_BONES] = {};
    float torso_top = -100;
    for (model_record *mesh = m; mesh; mesh = mesh->next_mesh)
      for (int v = 0; v < mesh->vertex_count; v++) {
        // One bone per vertex, with its full weight.
        ASSERT_FLOAT_EQ(mesh->weights[4 * v], 1.0f) << b.files[f];
        int bone = mesh->bones[4 * v];
        ASSERT_TRUE(bone >= 0 && bone < BIKE_BONES);
        per_bone[bone]++;
        if (bone == BIKE_BONE_TORSO)
          torso_top = fmaxf(torso_top, mesh->positions[3 * v + 1]);
        const segment &s = segments[bone];
        vec3 p = v3(&mesh->positions[3 * v]), d = s.to - s.from;
        float t = fminf(fmaxf(dot(p - s.from, d) / dot(d, d), 0), 1);
        vec3 off = p - (s.from + d * t);
        ASSERT_LT(sqrtf(dot(off, off)), s.reach) << b.files[f] << " bone " << bone << " vertex " << p.x << ","
                                                  << p.y << "," << p.z;
      }
    // The whole body reaches up the neck to the helmet; the first-person
    // body stops below the chest, clear of the eyes.
    if (f == BIKE_FILE_RIDER_MODEL) {
      EXPECT_GT(torso_top, 1.2f);
    }
    if (f == BIKE_FILE_RIDER_FP_MODEL) {
      EXPECT_LT(torso_top, 0.3f);
    }
    if (f == BIKE_FILE_RIDER_PLATE_MODEL) {
      EXPECT_EQ(per_bone[BIKE_BONE_TORSO], m->vertex_count);
    } else {
      for (int bone = 0; bone < BIKE_BONES; bone++)
        EXPECT_GT(per_bone[bone], 0) << b.files[f] << " bone " << bone;
    }
  }
}

TEST_P(BikeArtGL, SideViewReadsAsADirtBikeWithARider) {
  font_load_all();
  make_frame_target();
  const bike_info &b = *bike_info_lookup("cr125");
  qzglClearColor(0.3f, 0.4f, 0.5f, 1);
  qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  qzglOrtho(VIEW_LEFT, VIEW_RIGHT, VIEW_BOTTOM, VIEW_TOP, -10, 10);
  qzglMatrixMode(GL_MODELVIEW);
  // Eye axes: right = +z, up = +y, toward the viewer = -x.
  const float side_view[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  qzglLoadMatrixf(side_view);
  draw_bike(b);
  std::vector<uint8_t> rgb = frame_rgb();
  ASSERT_TRUE(img_write_png_rgb(TORVALE_BUILD_DIR "/bike_side_view.png", rgb.data(), FW, FH));
  auto at = [&](float z, float y) { return &rgb[3 * ((size_t)py_of_y(y) * FW + px_of_z(z))]; };
  // Regions of the side view (world z and y) and the share of their
  // pixels that must be of a kind.
  const colour_region regions[] = {
      {"front tyre tread, below the axle", 0.9f, 1.3f, -0.05f, 0.12f, is_dark, 0.6f},
      {"rear tyre tread, below the axle", 5.85f, 6.15f, -0.02f, 0.12f, is_dark, 0.6f},
      {"the front hub", 1.05f, 1.17f, 1.03f, 1.15f, is_drawn, 1.0f},
      {"the red tank and shrouds", 2.6f, 3.4f, 2.6f, 3.05f, is_red, 0.4f},
      {"the red rear fender", 6.3f, 6.8f, 3.45f, 3.55f, is_red, 0.5f},
      {"the black seat", 4.9f, 5.4f, 3.42f, 3.5f, is_dark, 0.5f},
      {"the rider's blue jersey", 3.3f, 4.5f, 4.3f, 5.2f, is_blue, 0.2f},
      {"white boots", 4.0f, 4.6f, 1.5f, 2.7f, is_light, 0.15f},
      {"the white helmet", 2.5f, 3.4f, 5.5f, 6.2f, is_light, 0.15f},
      {"sky above the helmet", 2.5f, 3.5f, 6.45f, 6.7f, is_background, 1.0f},
      {"sky between the wheels, under the engine", 2.3f, 2.6f, 0.0f, 0.4f, is_background, 1.0f},
      {"sky behind the bike", 7.6f, 7.9f, 0.2f, 1.5f, is_background, 1.0f},
  };
  for (const colour_region &r : regions) {
    int n = 0, hits = 0;
    for (int y = py_of_y(r.y0); y <= py_of_y(r.y1); y++)
      for (int x = px_of_z(r.z0); x <= px_of_z(r.z1); x++, n++)
        hits += r.test(&rgb[3 * ((size_t)y * FW + x)]);
    EXPECT_GE((float)hits, r.share * (float)n) << r.what << ": " << hits << " of " << n;
  }
  // Both wheels are round and full-sized: the tread's top and front edges.
  EXPECT_TRUE(is_drawn(at(1.11f, 1.09f + 1.1f))) << "front wheel top";
  EXPECT_TRUE(is_drawn(at(1.11f - 1.1f, 1.09f))) << "front wheel front";
  EXPECT_TRUE(is_background(at(1.11f - 1.3f, 1.09f))) << "nothing ahead of the front wheel";
}

TEST_P(BikeArtGL, ThreeQuarterViewForTheEye) {
  font_load_all();
  make_frame_target();
  const bike_info &b = *bike_info_lookup("kx450f(2018)");
  qzglClearColor(0.3f, 0.4f, 0.5f, 1);
  qzglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  qzglFrustum(-0.4f, 0.4f, -0.3f, 0.3f, 1, 100);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  qzglTranslatef(0, -2.9f, -15);
  qzglRotatef(12, 1, 0, 0);
  qzglRotatef(-150, 0, 1, 0);
  qzglTranslatef(0, 0, -3.5f);
  draw_bike(b);
  std::vector<uint8_t> rgb = frame_rgb();
  ASSERT_TRUE(img_write_png_rgb(TORVALE_BUILD_DIR "/bike_three_quarter_view.png", rgb.data(), FW, FH));
  // Something of the bike covers the middle of the picture.
  int drawn = 0;
  for (size_t i = 0; i < (size_t)FW * FH; i++)
    drawn += !is_background(&rgb[3 * i]);
  EXPECT_GT(drawn, FW * FH / 10);
}

INSTANTIATE_TEST_SUITE_P(Core, BikeArtGL, ::testing::Values(gl_context_kinds[0]), gl_kind_name);
