// The six built-in programs compiled on both dialects and drawn: pixels
// read back against each program's formulas evaluated here.
#include "gl_fixture.h"

#include <functional>

namespace {

// ---------------------------------------------------------------- math for the expected values

struct v3 {
  float x, y, z;
};
v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 operator*(v3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
v3 normalize(v3 a) { return a * (1.0f / std::sqrt(dot(a, a))); }
v3 reflect(v3 i, v3 n) { return i - n * (2 * dot(n, i)); }
float unorm(int byte) { return byte / 255.0f; }
int to_byte(float v) { return (int)std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255); }

// The flat normal-map texel (128, 128, 255) as the programs decode it.
v3 flat_map_normal() { return normalize({unorm(128) * 2 - 1, unorm(128) * 2 - 1, unorm(255) * 2 - 1}); }

float fog_factor(float density, float z) { return std::fmin(std::fmax(std::exp2(-1.4426950408889634f * density * z), 0.0f), 1.0f); }

// Eye x, y of a pixel centre under ortho(-1, 1, -1, 1, ...).
float eye_of_pixel(int p, int size) { return (p + 0.5f) / size * 2 - 1; }

// The vertex layout of the skinned programs.
struct model_vertex {
  float position[3], normal[3], tangent[3], texcoord[2], weights[4], bones[4];
};

class GLShaders : public GLFixture {
 protected:
  GLuint model_vao = 0, model_buffer = 0;

  // A unit quad at eye depth -1 covering ortho(-1, 1, -1, 1), facing the
  // viewer, tangent along x; all weight on bone 0 unless told.
  void draw_model_quad(const float weights[4] = nullptr, const float bones[4] = nullptr) {
    static const float one[4] = {1, 0, 0, 0}, none[4] = {0, 0, 0, 0};
    weights = weights ? weights : one;
    bones = bones ? bones : none;
    model_vertex q[4];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; i++) {
      q[i] = {{corners[i][0], corners[i][1], -1}, {0, 0, 1}, {1, 0, 0}, {(corners[i][0] + 1) / 2, (corners[i][1] + 1) / 2}, {}, {}};
      memcpy(q[i].weights, weights, sizeof q[i].weights);
      memcpy(q[i].bones, bones, sizeof q[i].bones);
    }
    if (!model_vao) {
      qzglGenVertexArrays(1, &model_vao);
      qzglGenBuffers(1, &model_buffer);
    }
    qzglBindVertexArray(model_vao);
    qzglBindBuffer(GL_ARRAY_BUFFER, model_buffer);
    qzglBufferData(GL_ARRAY_BUFFER, sizeof q, q, GL_STREAM_DRAW);
    const struct {
      GLuint location;
      int size;
      size_t offset;
    } attrs[] = {{GL_ATTR_POSITION, 3, offsetof(model_vertex, position)}, {GL_ATTR_NORMAL, 3, offsetof(model_vertex, normal)},
                 {GL_ATTR_TANGENT, 3, offsetof(model_vertex, tangent)},   {GL_ATTR_TEXCOORD, 2, offsetof(model_vertex, texcoord)},
                 {GL_ATTR_WEIGHTS, 4, offsetof(model_vertex, weights)},   {GL_ATTR_BONES, 4, offsetof(model_vertex, bones)}};
    for (auto &a : attrs) {
      qzglEnableVertexAttribArray(a.location);
      qzglVertexAttribPointer(a.location, a.size, GL_FLOAT, GL_FALSE, sizeof(model_vertex), (const void *)a.offset);
    }
    qzglDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    qzglBindVertexArray(0);
  }

  void eye_ortho(double n, double f) {
    qzglMatrixMode(GL_PROJECTION);
    qzglLoadIdentity();
    qzglOrtho(-1, 1, -1, 1, n, f);
    qzglMatrixMode(GL_MODELVIEW);
    qzglLoadIdentity();
  }

  // A grid of sample pixels away from the edges.
  template <typename F> void for_samples(F check) {
    for (int py = 8; py < H; py += 28)
      for (int px = 8; px < W; px += 28)
        check(px, py);
  }
};

// ---------------------------------------------------------------- unlit

TEST_P(GLShaders, UnlitMultipliesColourByTextureThroughTheTextureMatrix) {
  const std::vector<GLubyte> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  GLuint tex = make_texture(2, 2, texels);
  gl_use_program(GL_SLOT_UNLIT);
  pixel_projection();
  imm_rect(0, 0, W, H, 0.5f, 1, 1);
  expect_rgba_near(pixel(10, 10), {128, 0, 0, 255}, 1, "lower left: red x colour");
  expect_rgba_near(pixel(100, 10), {0, 255, 0, 255}, 1, "lower right");
  expect_rgba_near(pixel(10, 100), {0, 0, 255, 255}, 1, "upper left");
  expect_rgba_near(pixel(100, 100), {128, 255, 255, 128}, 1, "upper right, alpha kept");
  // Half a texture to the right through the texture matrix of unit 0.
  qzglMatrixMode(GL_TEXTURE);
  qzglTranslatef(0.5f, 0, 0);
  qzglMatrixMode(GL_MODELVIEW);
  imm_rect(0, 0, W, H, 1, 1, 1);
  expect_rgba_near(pixel(10, 10), {0, 255, 0, 255}, 1, "shifted onto green");
  expect_rgba_near(pixel(100, 10), {0, 255, 0, 255}, 1, "clamped at the edge");
  qzglDeleteTextures(1, &tex);
}

TEST_P(GLShaders, UnlitFogFollowsDepthOverW) {
  const double n = 1, f = 100;
  const float fog[3] = {0, 0.5f, 1}, density = 0.05f;
  gl_use_program(GL_SLOT_UNLIT);
  gl_set_fog_color(fog);
  gl_set_fog_density(density);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  qzglFrustum(-1, 1, -1, 1, n, f);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  // Left half at eye depth 10, right half at 40; each a flat square.
  const float depths[2] = {10, 40};
  for (int i = 0; i < 2; i++) {
    const float d = depths[i];
    imm_begin(GL_QUADS);
    imm_color(1, 0.25f, 0, 1);
    imm_vertex3(-d + i * d, -d, -d);
    imm_vertex3(i * d, -d, -d);
    imm_vertex3(i * d, d, -d);
    imm_vertex3(-d + i * d, d, -d);
    imm_end();
  }
  for (int i = 0; i < 2; i++) {
    const double d = depths[i];
    // Window depth of eye depth d, times clip w = d.
    const double z_ndc = (f + n) / (f - n) - 2 * f * n / ((f - n) * d);
    const float z = (float)((z_ndc + 1) / 2 * d);
    const float k = fog_factor(density, z);
    const rgba want = {to_byte(fog[0] + (1 - fog[0]) * k), to_byte(fog[1] + (0.25f - fog[1]) * k),
                       to_byte(fog[2] + (0 - fog[2]) * k), 255};
    expect_rgba_near(pixel(i ? 96 : 32, 64), want, 2, i ? "far square" : "near square");
  }
  // Density 0: no fog at all.
  gl_set_fog_density(0);
  imm_begin(GL_QUADS);
  imm_color(1, 0.25f, 0, 1);
  imm_vertex3(-40, -40, -40);
  imm_vertex3(40, -40, -40);
  imm_vertex3(40, 40, -40);
  imm_vertex3(-40, 40, -40);
  imm_end();
  expect_rgba_near(pixel(64, 64), {255, 64, 0, 255}, 1, "no fog");
}

// ---------------------------------------------------------------- norm_env

TEST_P(GLShaders, NormEnvLooksUpTheAngularMapAlongTheReflection) {
  // Texel (i, j) of the environment holds (4i + 2, 4j + 2): the colour says
  // where the lookup landed.
  const int N = 64;
  std::vector<GLubyte> env((size_t)N * N * 4);
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++) {
      GLubyte *p = &env[((size_t)j * N + i) * 4];
      p[0] = (GLubyte)(4 * i + 2), p[1] = (GLubyte)(4 * j + 2), p[2] = 200, p[3] = 255;
    }
  GLuint env_tex = make_texture(N, N, env);
  const float spec[3] = {1, 1, 0.5f};
  // Row by row: the environment frame turned 90 degrees about x.
  const float envmat[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  gl_set_envmat(envmat);
  gl_use_program(GL_SLOT_NORM_ENV);
  gl_set_specular_color(spec);
  gl_set_bones(0, nullptr, nullptr, nullptr);
  bind_unit(0, env_tex);
  bind_unit(1, gl_flat_normal_texture);
  eye_ortho(0.5, 2);
  draw_model_quad();
  const v3 N_shade = flat_map_normal();
  for_samples([&](int px, int py) {
    v3 viewer = {eye_of_pixel(px, W), eye_of_pixel(py, H), -1};
    v3 r = reflect(viewer, N_shade);
    v3 v = normalize({r.x, -r.z, r.y});  // envmat x r
    float h = std::sqrt(v.x * v.x + v.z * v.z);
    float radius = std::acos(v.y) * 0.15915494309189535f;
    float cs = v.x / h * radius + 0.5f, ct = v.z / h * radius + 0.5f;
    int i = (int)std::floor(cs * N), j = (int)std::floor(ct * N);
    rgba got = pixel(px, py);
    // A lookup right on a texel border may land on either side.
    EXPECT_NEAR(got.r, 4 * i + 2, 4) << px << "," << py;
    EXPECT_NEAR(got.g, 4 * j + 2, 4) << px << "," << py;
    EXPECT_NEAR(got.b, 100, 1) << px << "," << py;
  });
  qzglDeleteTextures(1, &env_tex);
}

// ---------------------------------------------------------------- norm_spec_lit

struct lit_case {
  const char *name;
  std::vector<GLubyte> colour_texel, spec_texel;  // RGBA, 1x1
  float fog_density;
};

TEST_P(GLShaders, NormSpecLitShadesAmbientDiffuseSpecularAndFog) {
  const float ambient[4] = {0.1f, 0.15f, 0.2f, 1}, diffuse[3] = {0.6f, 0.5f, 0.4f};
  const float specular[3] = {0.5f, 0.4f, 0.3f}, fog[3] = {0.2f, 0.3f, 0.9f}, shininess = 8;
  const v3 L = normalize({0.3f, 0.4f, 0.866f});
  const lit_case cases[] = {
      {"specular alpha 1 uses the shininess", {200, 220, 240, 255}, {255, 255, 255, 255}, 0},
      {"specular alpha 0 is exponent 0.125", {200, 220, 240, 255}, {128, 255, 64, 0}, 0},
      {"specular alpha 0.5", {255, 255, 255, 255}, {255, 255, 255, 128}, 0},
      {"fogged", {200, 220, 240, 255}, {255, 255, 255, 255}, 2.5f},
  };
  const v3 N = flat_map_normal();
  for (const lit_case &c : cases) {
    SCOPED_TRACE(c.name);
    GLuint colour = make_texture(1, 1, c.colour_texel), spec = make_texture(1, 1, c.spec_texel);
    gl_use_program(GL_SLOT_NORM_SPEC_LIT);
    gl_set_ambient(ambient);
    gl_set_diffuse(diffuse);
    gl_set_specular_color(specular);
    gl_set_shininess(shininess);
    gl_set_light_position(&L.x);
    gl_set_fog_color(fog);
    gl_set_fog_density(c.fog_density);
    gl_set_bones(0, nullptr, nullptr, nullptr);
    bind_unit(0, colour);
    bind_unit(1, gl_flat_normal_texture);
    bind_unit(2, spec);
    eye_ortho(0.5, 2);
    qzglClear(GL_COLOR_BUFFER_BIT);
    draw_model_quad();
    // Under this ortho the window depth of eye depth -1 is 1/3, and w is 1.
    const float fog_z = (float)((-2.0 / 1.5 * -1 - 2.5 / 1.5 + 1) / 2);
    const float k = fog_factor(c.fog_density, fog_z);
    float s[4];
    for (int i = 0; i < 4; i++)
      s[i] = unorm(c.spec_texel[i]);
    float exponent = s[3] * 128 + 0.125f;
    if (exponent >= 127.875f)
      exponent = shininess;
    for_samples([&](int px, int py) {
      v3 viewer = {eye_of_pixel(px, W), eye_of_pixel(py, H), -1};
      float ndl = dot(N, L);
      float rdl = std::fmax(dot(reflect(normalize(viewer), N), L), 0.0f);
      if (ndl < 0)
        ndl = rdl = 0;
      float out[3];
      for (int i = 0; i < 3; i++) {
        const float d[3] = {diffuse[0], diffuse[1], diffuse[2]};
        float lit = (ambient[i] + d[i] * ndl) * unorm(c.colour_texel[i]);
        lit += s[i] * specular[i] * (rdl > 0 ? std::pow(rdl, exponent) : 0.0f);
        out[i] = fog[i] + (lit - fog[i]) * k;
      }
      const rgba want = {to_byte(out[0]), to_byte(out[1]), to_byte(out[2]), to_byte(ambient[3] * unorm(c.colour_texel[3]))};
      expect_rgba_near(pixel(px, py), want, 2, "lit pixel");
    });
    qzglDeleteTextures(1, &colour);
    qzglDeleteTextures(1, &spec);
  }
}

TEST_P(GLShaders, NormSpecLitDiscardsCutOutsBelowThreeQuarters) {
  const float ambient[4] = {1, 1, 1, 1}, zero[3] = {0, 0, 0};
  for (int alpha : {180, 200}) {  // 0.706 is cut, 0.784 is kept
    GLuint colour = make_texture(1, 1, {255, 255, 255, (GLubyte)alpha});
    gl_use_program(GL_SLOT_NORM_SPEC_LIT);
    gl_set_ambient(ambient);
    gl_set_diffuse(zero);
    gl_set_specular_color(zero);
    gl_set_fog_density(0);
    gl_set_bones(0, nullptr, nullptr, nullptr);
    bind_unit(0, colour);
    bind_unit(1, gl_flat_normal_texture);
    bind_unit(2, gl_white_texture);
    eye_ortho(0.5, 2);
    qzglClear(GL_COLOR_BUFFER_BIT);
    draw_model_quad();
    if (alpha < 191)
      expect_rgba_near(pixel(64, 64), {0, 0, 0, 0}, 0, "discarded");
    else
      expect_rgba_near(pixel(64, 64), {255, 255, 255, alpha}, 1, "kept");
    qzglDeleteTextures(1, &colour);
  }
}

TEST_P(GLShaders, SkinningMovesVerticesByTheirWeightedBones) {
  const float ambient[4] = {1, 1, 1, 1}, zero[3] = {0, 0, 0};
  // The palette: bone 0 shifts right by one, bone 1 left by one, bone 2
  // turns half a turn about z around (1, 0, -1), bone 31 shifts left by
  // one; the rest stay put.
  float centres[3 * 32] = {}, translations[3 * 32] = {}, rotations[9 * 32] = {};
  for (int b = 0; b < 32; b++)
    rotations[9 * b] = rotations[9 * b + 4] = rotations[9 * b + 8] = 1;
  translations[0] = 1;
  translations[3] = -1;
  translations[3 * 31] = -1;
  centres[6] = 1, centres[8] = -1;
  translations[6] = 1, translations[8] = -1;
  rotations[18] = rotations[22] = -1;
  struct skin_case {
    const char *name;
    int nbones;
    float weights[4], bones[4];
    int covered[4];  // at x = -1.23, -0.73, 0.77, 1.27
  } cases[] = {
      {"unskinned", 0, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 1, 0}},
      {"bone 0 alone", 32, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}},
      {"bone 1, named by the second influence", 32, {0, 1, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}},
      {"half of each cancels", 32, {0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}},
      {"a zero weight between two still counts the later", 32, {0.5f, 0, 0.5f, 0}, {0, 2, 1, 2}, {0, 1, 1, 0}},
      {"a half turn about a centre", 32, {0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 1}},
      {"a bone number past the palette is the last bone", 32, {1, 0, 0, 0}, {200, 0, 0, 0}, {1, 1, 0, 0}},
  };
  // Twice as wide a view, so the quad (x from -1 to 1) covers the middle half.
  const int columns[4] = {24, 40, 88, 104};
  for (const skin_case &c : cases) {
    SCOPED_TRACE(c.name);
    gl_use_program(GL_SLOT_NORM_SPEC_LIT);
    gl_set_ambient(ambient);
    gl_set_diffuse(zero);
    gl_set_specular_color(zero);
    gl_set_fog_density(0);
    gl_set_bones(c.nbones, centres, translations, rotations);
    bind_unit(0, gl_white_texture);
    bind_unit(1, gl_flat_normal_texture);
    bind_unit(2, gl_white_texture);
    qzglMatrixMode(GL_PROJECTION);
    qzglLoadIdentity();
    qzglOrtho(-2, 2, -2, 2, 0.5, 2);
    qzglMatrixMode(GL_MODELVIEW);
    qzglLoadIdentity();
    qzglClear(GL_COLOR_BUFFER_BIT);
    draw_model_quad(c.weights, c.bones);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(pixel(columns[i], 64).a > 0, c.covered[i] == 1) << "column " << columns[i];
  }
}

// ---------------------------------------------------------------- terrain_normals

TEST_P(GLShaders, TerrainNormalsTurnTheTileNormalWithTheTextureDirection) {
  struct tn_case {
    const char *name;
    GLubyte texel[4];
    int s_along_y;  // 0: s grows to the right, 1: s grows upwards
  } cases[] = {
      {"s to the right", {200, 90, 160, 230}, 0},
      {"s upwards", {200, 90, 160, 230}, 1},
      {"a steep normal is cut to 126/128", {255, 128, 128, 255}, 0},
      {"a steep normal turned", {20, 240, 40, 255}, 1},
  };
  // Shadow map: left half value 64, right half 200, through unit 1's matrix.
  GLuint shadows = make_texture(2, 1, {64, 0, 0, 255, 200, 0, 0, 255});
  for (const tn_case &c : cases) {
    SCOPED_TRACE(c.name);
    GLuint tile = make_texture(1, 1, std::vector<GLubyte>(c.texel, c.texel + 4));
    gl_use_program(GL_SLOT_TERRAIN_NORMALS);
    bind_unit(0, tile);
    bind_unit(1, shadows);
    pixel_projection();
    qzglActiveTexture(GL_TEXTURE1);
    qzglMatrixMode(GL_TEXTURE);
    qzglLoadIdentity();
    qzglScalef(1.0f / W, 1.0f / H, 1);
    qzglMatrixMode(GL_MODELVIEW);
    qzglActiveTexture(GL_TEXTURE0);
    imm_begin(GL_QUADS);
    const float corners[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    for (auto &p : corners) {
      float s = c.s_along_y ? p[1] / H : p[0] / W, t = c.s_along_y ? p[0] / W : p[1] / H;
      imm_texcoord(s, t);
      imm_vertex2(p[0], p[1]);
    }
    imm_end();
    // Expected: n = texel.xzy * 2 - 1, x negated, (x, z) as a row vector
    // times R, whose first column is the unit screen direction of s.
    v3 n = {unorm(c.texel[0]) * 2 - 1, unorm(c.texel[2]) * 2 - 1, unorm(c.texel[1]) * 2 - 1};
    n.x = -n.x;
    const float dc = c.s_along_y ? 0 : 1, dd = c.s_along_y ? -1 : 0;  // (dFdx s, -dFdy s) normalised
    const float hx = n.x * dc + n.z * dd, hz = n.x * -dd + n.z * dc;
    n.x = hx, n.z = hz;
    n = normalize(n);
    const float limit = 126.0f / 128;
    if (n.x * n.x + n.z * n.z > limit * limit) {
      n.y = 0;
      n = normalize(n) * limit;
    }
    for (int side = 0; side < 2; side++) {
      const int shadow_value = side ? 200 : 64;
      const rgba want = {to_byte((n.x + 1) / 2), to_byte(1 - unorm(shadow_value)), to_byte((n.z + 1) / 2), c.texel[3]};
      expect_rgba_near(pixel(side ? 96 : 32, 64), want, 2, side ? "right half" : "left half");
    }
    qzglDeleteTextures(1, &tile);
  }
  qzglDeleteTextures(1, &shadows);
}

// ---------------------------------------------------------------- terrain

class GLTerrain : public GLShaders {
 protected:
  GLuint heights = 0;
  static constexpr int HN = 4;        // heights texture side
  static constexpr float SPACING = 2;  // feet between samples

  void upload_heights(const std::function<float(int, int)> &h) {
    std::vector<float> v(HN * HN);
    for (int z = 0; z < HN; z++)
      for (int x = 0; x < HN; x++)
        v[z * HN + x] = h(x, z);
    if (!heights)
      qzglGenTextures(1, &heights);
    qzglBindTexture(GL_TEXTURE_2D, heights);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    qzglTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, HN, HN, 0, GL_RED, GL_FLOAT, v.data());
    qzglBindTexture(GL_TEXTURE_2D, 0);
  }

  // The mesh square (0, 0) to (6, 6) in mesh units, seen from straight
  // above: world x to the right, world z downwards on screen, world height
  // towards the viewer. Eye = (x, -z, height).
  void draw_terrain(const float *ambient, const float *diffuse, const float *specular, const float *light,
                    float fog_density, GLuint colour, GLuint pyramid, GLuint spec_map) {
    const float zero2[2] = {0, 0}, fog[3] = {1, 1, 1};
    gl_use_program(GL_SLOT_TERRAIN);
    gl_set_terrain_spacing(SPACING);
    gl_set_heights_dim_inv(1.0f / HN);
    gl_set_mesh_offset_scale(zero2, 1);
    gl_set_tex_offset_scale(zero2, 1.0f / 6);
    gl_set_ambient(ambient);
    gl_set_diffuse(diffuse);
    gl_set_specular_color(specular);
    gl_set_light_position(light);
    gl_set_fog_color(fog);
    gl_set_fog_density(fog_density);
    bind_unit(0, colour);
    bind_unit(1, pyramid);
    bind_unit(2, spec_map);
    bind_unit(3, heights);
    qzglMatrixMode(GL_PROJECTION);
    qzglLoadIdentity();
    qzglOrtho(0, 6, -6, 0, -100, 100);
    qzglMatrixMode(GL_MODELVIEW);
    qzglLoadIdentity();
    qzglRotatef(90, 1, 0, 0);
    qzglClear(GL_COLOR_BUFFER_BIT);
    imm_begin(GL_QUADS);
    imm_vertex2(0, 0);
    imm_vertex2(6, 0);
    imm_vertex2(6, 6);
    imm_vertex2(0, 6);
    imm_end();
    gl_queue_run();
  }

  void TearDown() override {
    if (heights)
      qzglDeleteTextures(1, &heights);
    GLShaders::TearDown();
  }
};

TEST_P(GLTerrain, HeightsLiftTheMeshAndFogTheFarGround) {
  const float ambient[4] = {1, 1, 1, 1}, zero[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  const float density = 4;
  // Window depth under ortho(-100, 100) is (1 - height / 100) / 2, so the
  // fog says how high the ground was drawn.
  GLuint grey = make_texture(1, 1, {64, 128, 192, 255});
  for (float h : {0.0f, 50.0f, -60.0f}) {
    SCOPED_TRACE(h);
    upload_heights([&](int, int) { return h; });
    draw_terrain(ambient, zero, zero, up, density, grey, gl_flat_normal_texture, gl_black_texture);
    const float k = fog_factor(density, (1 - h / 100) / 2);
    const rgba want = {to_byte(1 + (unorm(64) - 1) * k), to_byte(1 + (unorm(128) - 1) * k),
                       to_byte(1 + (unorm(192) - 1) * k), 255};
    expect_rgba_near(pixel(64, 64), want, 2, "fogged by its height");
  }
  // Beyond the far plane: the whole mesh is gone.
  upload_heights([](int, int) { return 150.0f; });
  draw_terrain(ambient, zero, zero, up, 0, grey, gl_flat_normal_texture, gl_black_texture);
  expect_rgba_near(pixel(64, 64), {0, 0, 0, 0}, 0, "lifted out of view");
  qzglDeleteTextures(1, &grey);
}

TEST_P(GLTerrain, SlopesLightTheGroundThroughTheHeightFieldNormal) {
  // A plane rising 1 foot per sample eastwards and 0.5 southwards.
  const float a = 1, b = 0.5f;
  upload_heights([&](int x, int z) { return a * x + b * z; });
  const float ambient[4] = {0.1f, 0.1f, 0.1f, 1}, diffuse[3] = {0.8f, 0.7f, 0.6f}, specular[3] = {0.5f, 0.5f, 0.5f};
  const v3 light = normalize({-0.5f, 0.2f, 0.8f});  // eye space
  // Pyramid texel: a small horizontal tilt and a light factor of 0.8.
  const GLubyte pyr[4] = {150, 204, 110, 255};
  GLuint pyramid = make_texture(1, 1, std::vector<GLubyte>(pyr, pyr + 4));
  GLuint spec_map = make_texture(1, 1, {255, 32, 0, 255});
  draw_terrain(ambient, diffuse, specular, &light.x, 0, gl_white_texture, pyramid, spec_map);
  // Expected, step by step as the fragment program does it.
  const v3 T = normalize(cross({0, b, SPACING}, {SPACING, a, 0}));
  const float len = unorm(pyr[1]);
  v3 n = {2 * unorm(pyr[0]) - 1, 0, 2 * unorm(pyr[2]) - 1};
  n.y = std::sqrt(1 - n.z * n.z - n.x * n.x);
  const v3 r2 = normalize(cross({1, 0, 0}, T)), r0 = cross(T, r2);
  v3 w = r0 * n.x + T * n.y + r2 * n.z;
  const v3 ne = normalize({w.x, -w.z, w.y});  // the modelview's rotation
  const float exponent = unorm(32) * 128 + 0.125f;
  // Inner pixels only: at the mesh's edge the neighbour samples clamp.
  for (int py = 40; py < 100; py += 20)
    for (int px = 40; px < 100; px += 20) {
      const float x = (px + 0.5f) / W * 6, z = 6 - (py + 0.5f) / H * 6;
      const float height = a * x / SPACING + b * z / SPACING;
      const v3 viewer = {x, -z, height};
      float ndl = dot(ne, light);
      float rdl = std::fmax(dot(reflect(normalize(viewer), ne), light), 0.0f);
      if (ndl < 0)
        ndl = rdl = 0;
      rgba want;
      int *out[3] = {&want.r, &want.g, &want.b};
      for (int i = 0; i < 3; i++)
        *out[i] = to_byte(ambient[i] + diffuse[i] * ndl * len + specular[i] * std::pow(rdl, exponent) * len);
      want.a = 255;
      expect_rgba_near(pixel(px, py), want, 2, "lit slope");
    }
  qzglDeleteTextures(1, &pyramid);
  qzglDeleteTextures(1, &spec_map);
}

// ---------------------------------------------------------------- tilemap

TEST_P(GLShaders, TilemapPicksTheAtlasCellOfEachTileByte) {
  // 8 x 8 atlas of 4 x 4 texel cells; cell (column, row) is coloured by
  // its place.
  const int A = 8, CELL = 4, SIDE = A * CELL;
  std::vector<GLubyte> atlas((size_t)SIDE * SIDE * 4);
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      GLubyte *p = &atlas[((size_t)y * SIDE + x) * 4];
      p[0] = (GLubyte)(x / CELL * 32 + 16), p[1] = (GLubyte)(y / CELL * 32 + 16), p[2] = 77, p[3] = 255;
    }
  GLuint atlas_tex = make_texture(SIDE, SIDE, atlas);
  // 2 x 2 tiles: 0x2B is row 5, column 3; 0x30 (48) is row 6, column 0,
  // the byte that a fraction of 255 times 255 can read as 47.99.
  const GLubyte tiles[4] = {0x2B, 0x00, 0x30, 0x3F};
  GLuint tilemap = 0;
  qzglGenTextures(1, &tilemap);
  qzglBindTexture(GL_TEXTURE_2D, tilemap);
  qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  qzglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  qzglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  qzglTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 2, 2, 0, GL_RED, GL_UNSIGNED_BYTE, tiles);
  gl_use_program(GL_SLOT_TILEMAP);
  gl_set_tilemap_scales(1, 0.5f, 1.0f / A);
  bind_unit(0, atlas_tex);
  bind_unit(1, tilemap);
  // The ground square (0, 0)-(4, 4) in world x, z from above; one tile is
  // two grid spacings, so 2 x 2 tiles cover it.
  qzglMatrixMode(GL_PROJECTION);
  qzglLoadIdentity();
  qzglOrtho(0, 4, -4, 0, -1, 1);
  qzglMatrixMode(GL_MODELVIEW);
  qzglLoadIdentity();
  qzglRotatef(90, 1, 0, 0);
  imm_begin(GL_QUADS);
  imm_vertex3(0, 0, 0);
  imm_vertex3(4, 0, 0);
  imm_vertex3(4, 0, 4);
  imm_vertex3(0, 0, 4);
  imm_end();
  // Centres and corners of each tile, including pixels right at tile edges.
  for (int py : {1, 32, 62, 65, 96, 126})
    for (int px : {1, 32, 62, 65, 96, 126}) {
      const float x = (px + 0.5f) / W * 4, z = 4 - (py + 0.5f) / H * 4;
      const int tile = tiles[(int)(z / 2) * 2 + (int)(x / 2)];
      const rgba want = {(tile % A) * 32 + 16, (tile / A) * 32 + 16, 77, 255};
      expect_rgba_near(pixel(px, py), want, 0, "atlas cell");
    }
  qzglDeleteTextures(1, &atlas_tex);
  qzglDeleteTextures(1, &tilemap);
}

// ---------------------------------------------------------------- building

// Mesa's desktop contexts also accept "#version 300 es" texts, so drawing
// alone would not show the ES text reaching a desktop driver; the source
// each shader was given does.
TEST_P(GLShaders, EachContextGetsItsOwnDialect) {
  typedef void(GL_APIENTRY * get_source_fn)(GLuint, GLsizei, GLsizei *, GLchar *);
  get_source_fn get_source = (get_source_fn)velk_get_proc(ctx, "glGetShaderSource");
  ASSERT_NE(get_source, nullptr);
  const std::string want = GetParam().es ? "#version 300 es\n//#version 150\n" : "#version 150\n#define MAX_BONE 32\n";
  for (int slot = GL_SLOT_UNLIT; slot < GL_SLOT_COUNT; slot++)
    for (GLuint shader : {gl_program_table.slots[slot].vertex_shader, gl_program_table.slots[slot].fragment_shader}) {
      char text[64] = {};
      GLsizei length = 0;
      gl_queue_run();
      get_source(shader, (GLsizei)sizeof text, &length, text);
      EXPECT_EQ(std::string(text, (size_t)length).substr(0, want.size()), want) << gl_shader_sources[slot].name;
    }
}

TEST_P(GLShaders, ABrokenProgramFailsCleanlyWithItsLog) {
  GLuint p = 1, vs = 1, fs = 1;
  EXPECT_EQ(gl_compile_program(&p, &vs, &fs, "#version 300 es\n//#version 150\nvoid main() { nonsense; }\n",
                               gl_shader_sources[1].fragment, "broken"),
            0);
  EXPECT_EQ(p, 0u);
  EXPECT_EQ(vs, 0u);
  EXPECT_EQ(fs, 0u);
  const std::string log = log_text();
  EXPECT_NE(log.find("Creating \"broken\" shader\n"), std::string::npos);
  EXPECT_NE(log.find("vertex shader status for broken:\n"), std::string::npos);
  // A good vertex text with a fragment text that does not link with it:
  // v_color is a vec4 on the way out.
  EXPECT_EQ(gl_compile_program(&p, &vs, &fs, gl_shader_sources[1].vertex,
                               "#version 300 es\n//#version 150\n#ifdef GL_ES\nprecision mediump float;\n#endif\n"
                               "in vec3 v_color;\nout vec4 f_fragcolor;\nvoid main() { f_fragcolor = vec4(v_color, 1.0); }\n",
                               "unlinked"),
            0);
  EXPECT_NE(log_text().find("link status for unlinked:\n"), std::string::npos);
  EXPECT_EQ(p, 0u);
  // And the real ones still build afterwards.
  gl_delete_programs();
  EXPECT_EQ(gl_program_id(1), 0u);
  ASSERT_TRUE(gl_build_shaders());
  EXPECT_NE(gl_program_id(6), 0u);
  EXPECT_EQ(gl_program_table.current, GL_SLOT_NONE);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

GL_FIXTURE_KINDS(GLShaders);
GL_FIXTURE_KINDS(GLTerrain);

}  // namespace
