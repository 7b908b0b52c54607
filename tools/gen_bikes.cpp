// The bike and rider art: every model and texture the bike model table
// names (data/bikes.txt). One low-poly dirt bike serves every art stem (a
// two-stroke's expansion chamber or a four-stroke's header and silencer),
// each part in its body's own frame; each bike texture is a small atlas
// in a maker's colour with the number-plate colours in its info text. The
// rider is one skinned body in the T-pose of the skeleton's rest
// positions, a helmet, a first-person body and a back number plate.
//
// Units are feet; positions below are the bike's rest pose (x sideways,
// y up, the bike faces -z) and are moved into each body's frame.
#include "tools/bike_rows.h"
#include "tools/data_generators.h"
#include "tools/zm_builder.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace {

// ---------------------------------------------------------------- shared geometry

// The material value that marks a reflection mesh.
const float MODEL_REFLECTION = -1;

// Rest positions of the bodies (the table's shared values).
const float FRAME[3] = {0, 1.98f, 3.6f};
const float FORK_UPPER[3] = {0, 2.9f, 2.16f};
const float FORK_LOWER[3] = {0, 1.77f, 1.59f};
const float SWINGARM[3] = {0, 1.34f, 4.99f};
const float PIVOT[3] = {0, 1.6f, 4.08f};
const float FRONT_AXLE[3] = {0, 1.09f, 1.11f};
const float REAR_AXLE[3] = {0, 1.04f, 6.0f};
const float FORK_LEG_X = 0.416667f;  // half the fork leg spacing
// The fork legs run parallel to the steering axis through the front axle.
const float FORK_SLOPE = 0.57f / 1.13f;  // dz per dy of the steering axis

// The rider skeleton (rider frame, T-pose) and points.
const float SHOULDER_X = 0.556f, ELBOW_X = 1.456f, HAND_X = 2.606f, ARM_Y = 0.875f;
const float HIP_X = 0.269f, HIP_Y = -0.88f, KNEE_Y = -2.208f, ANKLE_Y = -3.909f;
const float BONE_Z = 0.01f;
enum { LEFT_FOREARM, RIGHT_FOREARM, LEFT_UPPER_ARM, RIGHT_UPPER_ARM, LEFT_SHIN, RIGHT_SHIN, LEFT_THIGH,
       RIGHT_THIGH, TORSO, BONES };

// A point on a fork leg line at height y (side -1 left, 1 right).
void fork_point(float side, float y, float *out) {
  out[0] = side * FORK_LEG_X;
  out[1] = y;
  out[2] = FRONT_AXLE[2] + (y - FRONT_AXLE[1]) * FORK_SLOPE;
}

// Both fork tubes from height y0 to y1.
void fork_legs(zm_mesh *m, float y0, float y1, float r, uv_rect uv) {
  for (float s : {-1.0f, 1.0f}) {
    float a[3], b[3];
    fork_point(s, y0, a);
    fork_point(s, y1, b);
    zm_tube(m, a, b, r, r, 10, uv);
  }
}

// ---------------------------------------------------------------- textures

struct rgb {
  float r, g, b;
};

rgb scaled(rgb c, float k) { return {fminf(c.r * k, 1), fminf(c.g * k, 1), fminf(c.b * k, 1)}; }

// A texture atlas of columns x rows cells, each one colour, some with
// stripes of a second colour across them.
struct atlas {
  int side, columns, rows;
  std::vector<uint8_t> rgba;
  atlas(int s, int c, int r) : side(s), columns(c), rows(r), rgba((size_t)s * s * 4, 255) {}
  void cell(int column, int row, rgb c, rgb stripe = {-1, 0, 0}, int stripes = 0, uint32_t grain = 0) {
    int w = side / columns, h = side / rows;
    for (int y = row * h; y < (row + 1) * h; y++)
      for (int x = column * w; x < (column + 1) * w; x++) {
        rgb k = c;
        // Diagonal stripes: a decal band across a panel.
        if (stripes > 0 && stripe.r >= 0) {
          int d = ((x - column * w) + (y - row * h)) * stripes / (w + h);
          if (d % 2 == 1)
            k = stripe;
        }
        // A little deterministic grain so flat plastic is not dead flat.
        float g = grain ? 1 + 0.04f * ((float)(data_hash((uint32_t)x, (uint32_t)y, grain) & 255) / 255.0f - 0.5f) : 1;
        uint8_t *p = &rgba[((size_t)y * side + x) * 4];
        p[0] = (uint8_t)lrintf(fminf(fmaxf(k.r * g, 0), 1) * 255);
        p[1] = (uint8_t)lrintf(fminf(fmaxf(k.g * g, 0), 1) * 255);
        p[2] = (uint8_t)lrintf(fminf(fmaxf(k.b * g, 0), 1) * 255);
        p[3] = 255;
      }
  }
};

// Bike atlas cells (4 x 4).
enum { C_MAIN, C_SHADE, C_ACCENT, C_GRAPHIC, C_SEAT, C_SILVER, C_FRAME, C_ENGINE, C_GOLD, C_CHROME, C_CHAIN,
       C_PIPE, C_BLACK, C_SPRING, C_RADIATOR, C_GUARD };
uv_rect bike_uv(int cell) { return uv_cell(cell % 4, cell / 4, 4, 4); }

struct bike_colours {
  rgb main, accent, frame, spring;
  rgb number_background, number_foreground;
};

uint32_t text_hash(const std::string &text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text)
    h = (h ^ c) * 16777619u;
  return data_hash(h);
}

// The maker's colour comes from the stem's letters; a hash of the texture
// name shades it and picks the accent, frame and number-plate colours.
bike_colours colours_for(const std::string &stem, const std::string &texture) {
  rgb maker;
  if (stem.rfind("crf", 0) == 0 || stem.rfind("cr", 0) == 0)
    maker = {0.80f, 0.06f, 0.06f};
  else if (stem.rfind("kx", 0) == 0)
    maker = {0.36f, 0.74f, 0.10f};
  else if (stem.rfind("rm", 0) == 0)
    maker = {0.95f, 0.80f, 0.05f};
  else if (stem.rfind("yz", 0) == 0)
    maker = {0.06f, 0.22f, 0.72f};
  else if (stem.rfind("fc", 0) == 0)
    maker = {0.92f, 0.92f, 0.95f};
  else
    maker = {0.98f, 0.42f, 0.02f};
  uint32_t h = text_hash(texture);
  const rgb white = {0.94f, 0.94f, 0.94f}, black = {0.08f, 0.08f, 0.09f};
  bike_colours c;
  c.main = scaled(maker, 0.92f + 0.12f * (float)(h & 255) / 255.0f);
  c.accent = (h >> 8) & 1 ? white : black;
  if (stem.rfind("fc", 0) == 0)
    c.accent = {0.05f, 0.2f, 0.6f};
  // A special edition (a texture other than its stem) swaps main and accent.
  if (texture != stem) {
    rgb t = c.main;
    c.main = (h >> 8) & 1 ? white : scaled(maker, 0.6f);
    c.accent = t;
  }
  const rgb frames[3] = {{0.62f, 0.63f, 0.66f}, {0.12f, 0.12f, 0.13f}, scaled(maker, 0.8f)};
  c.frame = frames[(h >> 9) % 3];
  c.spring = (h >> 11) & 1 ? scaled(maker, 0.9f) : rgb{0.85f, 0.1f, 0.1f};
  switch ((h >> 12) % 3) {
    case 0:
      c.number_background = white, c.number_foreground = black;
      break;
    case 1:
      // Numbers that stand out from a plate in the bike's own colour.
      c.number_background = c.main;
      c.number_foreground = 0.3f * c.main.r + 0.6f * c.main.g + 0.1f * c.main.b > 0.5f ? black : white;
      break;
    default:
      c.number_background = black, c.number_foreground = white;
      break;
  }
  return c;
}

std::string colour_text(rgb c) {
  char text[64];
  snprintf(text, sizeof text, "%.3f,%.3f,%.3f", (double)c.r, (double)c.g, (double)c.b);
  return text;
}

int bike_texture(data_list *list, const std::string &stem, const std::string &texture) {
  bike_colours c = colours_for(stem, texture);
  uint32_t grain = text_hash(texture);
  atlas a(128, 4, 4);
  a.cell(0, 0, c.main, {-1, 0, 0}, 0, grain);
  a.cell(1, 0, scaled(c.main, 0.7f), {-1, 0, 0}, 0, grain);
  a.cell(2, 0, c.accent, {-1, 0, 0}, 0, grain);
  a.cell(3, 0, c.main, c.accent, 11, grain);
  a.cell(0, 1, {0.07f, 0.07f, 0.08f}, {0.16f, 0.16f, 0.18f}, 9);  // seat cover ribs
  a.cell(1, 1, {0.72f, 0.73f, 0.76f});
  a.cell(2, 1, c.frame);
  a.cell(3, 1, {0.30f, 0.30f, 0.32f}, {0.22f, 0.22f, 0.24f}, 7);  // engine fins
  a.cell(0, 2, {0.83f, 0.62f, 0.18f});
  a.cell(1, 2, {0.88f, 0.88f, 0.9f});
  a.cell(2, 2, {0.16f, 0.14f, 0.13f});
  a.cell(3, 2, {0.58f, 0.55f, 0.52f});
  a.cell(0, 3, {0.05f, 0.05f, 0.05f});
  a.cell(1, 3, c.spring);
  a.cell(2, 3, {0.10f, 0.10f, 0.11f}, {0.25f, 0.25f, 0.27f}, 15);  // radiator grille
  a.cell(3, 3, scaled(c.accent, 0.9f));
  std::string info = "[numberbackground:" + colour_text(c.number_background) + "][numberforeground:" +
                     colour_text(c.number_foreground) + "]";
  std::string bytes;
  int ok = png_rgba8_text(&bytes, a.side, a.side, a.rgba, {{"Comment", info}});
  return data_add(list, texture + ".png", bytes, ok);
}

// Wheel atlas (2 x 2): tyre, rim, spokes and hub, brake disc.
enum { W_TYRE, W_RIM, W_SPOKE, W_DISC };
const rgb STOCK_RIM = {0.15f, 0.15f, 0.17f};
uv_rect wheel_uv(int cell) { return uv_cell(cell % 2, cell / 2, 2, 2); }

// The stock wheels have dark rims; a variant gives its rim colour.
int wheel_texture(data_list *list, const std::string &name, rgb rim) {
  atlas a(64, 2, 2);
  a.cell(0, 0, {0.11f, 0.11f, 0.11f}, {0.07f, 0.07f, 0.07f}, 6);
  a.cell(1, 0, rim);
  a.cell(0, 1, {0.75f, 0.76f, 0.78f});
  a.cell(1, 1, {0.55f, 0.55f, 0.58f}, {0.42f, 0.42f, 0.45f}, 8);
  std::string bytes;
  int ok = png_rgba8(&bytes, a.side, a.side, a.rgba);
  return data_add(list, name, bytes, ok);
}

// Rider atlas (4 x 4).
enum { R_JERSEY, R_JERSEY_ACCENT, R_JERSEY_GRAPHIC, R_PANTS, R_PANTS_ACCENT, R_BOOT, R_BOOT_TRIM, R_GLOVE,
       R_BRACE, R_NECK, R_PLATE_BACK, R_SPARE };
uv_rect rider_uv(int cell) { return uv_cell(cell % 4, cell / 4, 4, 4); }

const rgb JERSEY = {0.10f, 0.28f, 0.70f}, GEAR_ACCENT = {0.93f, 0.93f, 0.93f}, GEAR_RED = {0.80f, 0.10f, 0.10f};

// The stock gear is blue; a variant gives its jersey colour.
int rider_texture(data_list *list, const std::string &name, rgb jersey) {
  atlas a(128, 4, 4);
  a.cell(0, 0, jersey, {-1, 0, 0}, 0, 7);
  a.cell(1, 0, GEAR_ACCENT);
  a.cell(2, 0, jersey, GEAR_RED, 9, 7);
  a.cell(3, 0, {0.12f, 0.14f, 0.22f}, {-1, 0, 0}, 0, 9);
  a.cell(0, 1, GEAR_ACCENT, jersey, 3);
  a.cell(1, 1, {0.92f, 0.92f, 0.92f});
  a.cell(2, 1, {0.08f, 0.08f, 0.08f});
  a.cell(3, 1, {0.06f, 0.06f, 0.07f}, jersey, 7);
  a.cell(0, 2, {0.10f, 0.10f, 0.10f});
  a.cell(1, 2, {0.15f, 0.15f, 0.17f});
  a.cell(2, 2, GEAR_ACCENT);
  a.cell(3, 2, jersey);
  std::string bytes;
  int ok = png_rgba8(&bytes, a.side, a.side, a.rgba);
  return data_add(list, name, bytes, ok);
}

// Helmet atlas (2 x 2): shell graphic, peak, goggle lens, strap and trim.
enum { H_SHELL, H_PEAK, H_LENS, H_TRIM };
uv_rect head_uv(int cell) { return uv_cell(cell % 2, cell / 2, 2, 2); }

// The helmet's shell carries stripes in the gear's colour.
int head_texture(data_list *list, const std::string &name, rgb stripes) {
  atlas a(64, 2, 2);
  a.cell(0, 0, GEAR_ACCENT, stripes, 9);
  a.cell(1, 0, GEAR_RED);
  a.cell(0, 1, {0.95f, 0.50f, 0.10f});
  a.cell(1, 1, {0.05f, 0.05f, 0.06f});
  std::string bytes;
  int ok = png_rgba8(&bytes, a.side, a.side, a.rgba);
  return data_add(list, name, bytes, ok);
}

// ---------------------------------------------------------------- model helpers

// A model's meshes by surface: plastic, metal, rubber and matte, each
// with its own shininess and specular tint; all in one body's frame. The
// plastics also go out again as a reflection mesh, last in the file,
// which the sky-reflection pass draws with its colour times opacity as
// the strength.
struct part_meshes {
  zm_mesh plastic, metal, rubber, matte;
  explicit part_meshes(const float *origin, int bone = 0, const zm_detail &detail = {}) {
    zm_mesh *all[4] = {&plastic, &metal, &rubber, &matte};
    const float shine[4] = {24, 48, 4, 8}, tint[4] = {0.35f, 0.75f, 0.04f, 0.12f};
    for (int i = 0; i < 4; i++) {
      all[i]->material = shine[i];
      for (int k = 0; k < 3; k++) {
        all[i]->colour[k] = tint[i];
        all[i]->origin[k] = origin ? origin[k] : 0;
      }
      all[i]->bone = bone;
      all[i]->detail = detail;
    }
  }
  void set_bone(int bone) { plastic.bone = metal.bone = rubber.bone = matte.bone = bone; }
  std::string text(int bones = 0, int reflective = 1) const {
    zm_model m;
    m.bones = bones;
    for (const zm_mesh *x : {&plastic, &metal, &rubber, &matte})
      if (!x->triangles.empty())
        m.meshes.push_back(*x);
    if (reflective) {
      zm_mesh gloss = plastic;
      gloss.material = MODEL_REFLECTION;
      gloss.opacity = 0.3f;
      for (float &c : gloss.colour)
        c = 0.5f;
      if (!gloss.triangles.empty())
        m.meshes.push_back(gloss);
    }
    return zm_text(m);
  }
};

// ---------------------------------------------------------------- levels of detail

// The parts that carry the triangles are also written at lower levels of
// detail, "<part>_lod<N>.zm", which the game draws from 2^N feet on in
// place of the full model. Every level keeps the full model's meshes in
// the same order with the same materials (the reflection mesh last), its
// outline and its texture cells; only the cuts of the curved primitives
// get coarser, and the smallest pieces go where they are under a pixel.
struct detail_level {
  const char *suffix;  // "" for the full model
  zm_detail detail;
  int small_parts;  // 0: levers and axles left out, half the spokes
};
// At 640 x 480 and 90 degrees across, a foot is 20 pixels at 16 feet, 10
// at 32 and 5 at 64. From 16 feet about two thirds of the triangles are
// left; from 32 about half (the balls in bent tubes go: their joints are
// under a pixel wide); from 64 about a third (plain tyres, square edges,
// no levers or axles).
const detail_level LEVELS[] = {
    {"", {}, 1},
    {"_lod4", {.sides = 0.75f, .rings = 0.75f, .around = 0.75f, .section = 0.75f}, 1},
    {"_lod5", {.sides = 0.6f, .rings = 0.6f, .around = 0.6f, .section = 0.75f, .joints = 0}, 1},
    {"_lod6", {.sides = 0.4f, .rings = 0.5f, .around = 0.34f, .section = 0.5f, .knobs = 0, .joints = 0, .bevels = 0}, 0},
};

// ---------------------------------------------------------------- bike parts

std::string frame_model(int two_stroke, const detail_level &level) {
  part_meshes p(FRAME, 0, level.detail);
  // Head tube along the steering axis, between the triple clamps.
  const float head_a[3] = {0, 2.45f, 1.933f}, head_b[3] = {0, 2.95f, 2.185f};
  zm_tube(&p.metal, head_a, head_b, 0.12f, 0.12f, 8, bike_uv(C_FRAME));
  // Twin main spars from the head back over the engine down to the pivot,
  // the cradle under the engine, and the subframe under the seat.
  for (float s : {-1.0f, 1.0f}) {
    zm_bent_tube(&p.metal, {0, 2.85f, 2.2f, s * 0.3f, 2.75f, 3.2f, s * 0.3f, 2.45f, 3.95f, s * 0.3f, 1.7f, 4.1f},
                 0.09f, 6, bike_uv(C_FRAME));
    zm_bent_tube(&p.metal, {0, 1.45f, 2.55f, s * 0.2f, 1.0f, 2.95f, s * 0.2f, 0.98f, 3.95f, s * 0.3f, 1.5f, 4.1f},
                 0.07f, 6, bike_uv(C_FRAME));
    zm_bent_tube(&p.metal, {s * 0.3f, 2.7f, 3.9f, s * 0.25f, 3.1f, 5.6f}, 0.06f, 6, bike_uv(C_FRAME));
    zm_bent_tube(&p.metal, {s * 0.3f, 1.95f, 4.1f, s * 0.25f, 3.05f, 5.45f}, 0.05f, 6, bike_uv(C_FRAME));
    // Pivot plates.
    zm_box_span(&p.metal, s * 0.24f, 1.35f, 3.9f, s * 0.36f, 1.9f, 4.25f, bike_uv(C_FRAME));
    // Foot pegs.
    zm_box_span(&p.metal, s * 0.3f, 1.37f, 4.12f, s * 0.78f, 1.46f, 4.27f, bike_uv(C_SILVER));
  }
  const float down_a[3] = {0, 2.5f, 2.05f}, down_b[3] = {0, 1.45f, 2.55f};
  zm_tube(&p.metal, down_a, down_b, 0.09f, 0.08f, 6, bike_uv(C_FRAME));
  // Engine: crankcase, cylinder and head, clutch and ignition covers.
  zm_prism(&p.matte, {2.85f, 1.55f, 3.1f, 1.95f, 3.95f, 1.9f, 4.0f, 1.3f, 3.7f, 1.05f, 3.0f, 1.08f}, -0.3f, 0.3f,
           bike_uv(C_ENGINE), 0.05f);
  const float cyl_c[3] = {0, two_stroke ? 2.2f : 2.25f, 3.0f};
  const float cyl_x[3] = {0.24f, 0, 0}, cyl_y[3] = {0, 0.34f, -0.1f}, cyl_z[3] = {0, 0.07f, 0.26f};
  zm_box(&p.matte, cyl_c, cyl_x, cyl_y, cyl_z, bike_uv(C_ENGINE));
  if (!two_stroke) {
    const float head_c[3] = {0, 2.62f, 2.95f}, hx[3] = {0.27f, 0, 0}, hy[3] = {0, 0.12f, -0.03f},
                hz[3] = {0, 0.03f, 0.3f};
    zm_box(&p.matte, head_c, hx, hy, hz, bike_uv(C_BLACK));
  }
  const float clutch[3] = {0.31f, 1.5f, 3.45f};
  zm_ellipsoid(&p.metal, clutch, 0.07f, 0.3f, 0.33f, 4, 10, bike_uv(C_SILVER));
  const float ignition[3] = {-0.31f, 1.45f, 3.55f};
  zm_ellipsoid(&p.matte, ignition, 0.06f, 0.25f, 0.27f, 4, 10, bike_uv(C_BLACK));
  // Radiators in front of the shrouds.
  for (float s : {-1.0f, 1.0f})
    zm_box_span(&p.matte, s * 0.22f, 1.95f, 2.45f, s * 0.46f, 2.75f, 2.85f, bike_uv(C_RADIATOR));
  // Tank, radiator shrouds with their graphic, seat, side panels, rear fender.
  zm_prism(&p.plastic, {2.35f, 2.75f, 2.5f, 3.12f, 3.3f, 3.3f, 3.75f, 3.25f, 3.7f, 2.7f, 3.0f, 2.55f}, -0.42f, 0.42f,
           bike_uv(C_MAIN), 0.1f);
  for (float s : {-1.0f, 1.0f})
    zm_prism(&p.plastic, {2.2f, 2.95f, 2.45f, 3.15f, 3.5f, 3.22f, 3.35f, 2.5f, 2.9f, 1.95f, 2.4f, 2.1f},
             s < 0 ? -0.5f : 0.42f, s < 0 ? -0.42f : 0.5f, bike_uv(C_GRAPHIC));
  zm_prism(&p.rubber, {3.3f, 3.28f, 3.5f, 3.45f, 5.7f, 3.55f, 5.78f, 3.38f, 3.6f, 3.15f}, -0.27f, 0.27f,
           bike_uv(C_SEAT), 0.06f);
  for (float s : {-1.0f, 1.0f})
    zm_prism(&p.plastic, {4.2f, 3.25f, 5.6f, 3.45f, 5.5f, 2.7f, 4.4f, 2.45f}, s < 0 ? -0.34f : 0.26f,
             s < 0 ? -0.26f : 0.34f, bike_uv(C_ACCENT));
  // Rear fender: from under the seat up and back past the wheel.
  zm_prism(&p.plastic, {5.2f, 3.4f, 6.95f, 3.66f, 7.0f, 3.55f, 6.3f, 3.3f, 5.3f, 3.05f}, -0.3f, 0.3f,
           bike_uv(C_MAIN), 0.07f);
  zm_box_span(&p.matte, -0.25f, 2.4f, 4.0f, 0.25f, 3.2f, 5.2f, bike_uv(C_BLACK));  // airbox
  // Rear shock with its spring.
  const float shock_a[3] = {0, 2.75f, 4.05f}, shock_b[3] = {0, 1.55f, 4.35f};
  zm_tube(&p.metal, shock_a, shock_b, 0.07f, 0.07f, 8, bike_uv(C_GOLD));
  const float spring_a[3] = {0, 2.55f, 4.1f}, spring_b[3] = {0, 1.85f, 4.27f};
  zm_tube(&p.plastic, spring_a, spring_b, 0.13f, 0.13f, 8, bike_uv(C_SPRING));
  // Exhaust on the right.
  if (two_stroke) {
    // Expansion chamber: out of the cylinder's front, fat under the tank
    // shroud, then the thin stinger into the silencer.
    zm_bent_tube(&p.metal, {0.05f, 2.0f, 2.7f, 0.12f, 1.75f, 2.5f, 0.22f, 1.55f, 2.65f}, 0.08f, 8,
                 bike_uv(C_PIPE));
    const float c0[3] = {0.22f, 1.55f, 2.65f}, c1[3] = {0.36f, 1.62f, 3.3f}, c2[3] = {0.42f, 2.25f, 4.25f};
    zm_tube(&p.metal, c0, c1, 0.1f, 0.22f, 10, bike_uv(C_PIPE));
    zm_tube(&p.metal, c1, c2, 0.22f, 0.08f, 10, bike_uv(C_PIPE));
    zm_bent_tube(&p.metal, {0.42f, 2.25f, 4.25f, 0.42f, 2.62f, 4.7f}, 0.05f, 6, bike_uv(C_PIPE));
    const float s0[3] = {0.42f, 2.62f, 4.65f}, s1[3] = {0.42f, 2.95f, 5.9f};
    zm_tube(&p.metal, s0, s1, 0.16f, 0.15f, 10, bike_uv(C_SILVER));
  } else {
    zm_bent_tube(&p.metal,
                 {0.1f, 2.4f, 2.72f, 0.18f, 2.1f, 2.48f, 0.32f, 1.75f, 2.6f, 0.42f, 1.95f, 3.6f, 0.43f, 2.5f, 4.5f},
                 0.07f, 8, bike_uv(C_PIPE));
    const float s0[3] = {0.43f, 2.5f, 4.45f}, s1[3] = {0.43f, 3.02f, 6.15f};
    zm_tube(&p.metal, s0, s1, 0.2f, 0.17f, 10, bike_uv(C_SILVER));
  }
  return p.text();
}

std::string fork_upper_model(const detail_level &level) {
  part_meshes p(FORK_UPPER, 0, level.detail);
  fork_legs(&p.metal, 1.95f, 3.05f, 0.14f, bike_uv(C_GOLD));
  // Triple clamps around the legs and the steering stem.
  float top[3], bottom[3];
  fork_point(0, 2.97f, top);
  fork_point(0, 2.5f, bottom);
  for (const float *c : {top, bottom}) {
    const float cx[3] = {0.56f, 0, 0}, cy[3] = {0, 0.055f, 0}, cz[3] = {0, 0, 0.16f};
    const float centre[3] = {0, c[1], c[2] + 0.06f};
    zm_box(&p.metal, centre, cx, cy, cz, bike_uv(C_SILVER));
  }
  // Bar risers, handlebar, crossbar pad, grips and levers.
  for (float s : {-1.0f, 1.0f})
    zm_bent_tube(&p.metal, {s * 0.25f, 3.0f, 2.2f, s * 0.25f, 3.45f, 2.5f}, 0.05f, 6, bike_uv(C_BLACK));
  zm_bent_tube(&p.metal,
               {-0.85f, 4.02f, 2.87f, -0.75f, 3.92f, 2.8f, -0.35f, 3.45f, 2.5f, 0.35f, 3.45f, 2.5f, 0.75f, 3.92f, 2.8f,
                0.85f, 4.02f, 2.87f},
               0.05f, 6, bike_uv(C_SILVER));
  zm_box_span(&p.plastic, -0.3f, 3.42f, 2.42f, 0.3f, 3.6f, 2.6f, bike_uv(C_ACCENT));
  for (float s : {-1.0f, 1.0f}) {
    const float g0[3] = {s * 0.85f, 4.02f, 2.87f}, g1[3] = {s * 1.27f, 4.06f, 2.93f};
    zm_tube(&p.rubber, g0, g1, 0.075f, 0.075f, 8, bike_uv(C_SEAT));
    if (level.small_parts)
      zm_bent_tube(&p.metal, {s * 0.8f, 4.0f, 2.82f, s * 1.2f, 3.95f, 2.55f}, 0.025f, 4, bike_uv(C_SILVER));
  }
  // Front fender under the bottom clamp, bent over the tyre in three
  // pieces, its nose dropping ahead of the wheel.
  zm_prism(&p.plastic, {-0.05f, 1.98f, 0.02f, 2.1f, 0.55f, 2.4f, 0.52f, 2.28f}, -0.25f, 0.25f, bike_uv(C_MAIN), 0.05f);
  zm_prism(&p.plastic, {0.52f, 2.28f, 0.55f, 2.4f, 1.3f, 2.53f, 1.3f, 2.41f}, -0.25f, 0.25f, bike_uv(C_MAIN), 0.05f);
  zm_prism(&p.plastic, {1.3f, 2.41f, 1.3f, 2.53f, 2.0f, 2.47f, 1.98f, 2.36f}, -0.25f, 0.25f, bike_uv(C_MAIN), 0.05f);
  // The number plate's backing, behind the plate model.
  float lo[3], hi[3];
  fork_point(0, 2.62f, lo);
  fork_point(0, 3.46f, hi);
  lo[2] -= 0.24f, hi[2] -= 0.24f;
  zm_beam(&p.plastic, lo, hi, 0.4f, 0.028f, bike_uv(C_MAIN));
  return p.text();
}

std::string fork_lower_model(const detail_level &level) {
  part_meshes p(FORK_LOWER, 0, level.detail);
  fork_legs(&p.metal, 1.15f, 2.2f, 0.095f, bike_uv(C_CHROME));
  for (float s : {-1.0f, 1.0f}) {
    // Axle lug and fork guard.
    zm_box_span(&p.matte, s * 0.35f, 0.98f, 1.03f, s * 0.49f, 1.28f, 1.27f, bike_uv(C_BLACK));
    float g0[3], g1[3];
    fork_point(s, 1.3f, g0);
    fork_point(s, 1.95f, g1);
    g0[2] -= 0.11f, g1[2] -= 0.11f;
    zm_beam(&p.plastic, g0, g1, 0.07f, 0.045f, bike_uv(C_GUARD));
  }
  // Brake caliper behind the left leg, and the axle.
  zm_box_span(&p.metal, -0.36f, 1.25f, 1.35f, -0.26f, 1.55f, 1.6f, bike_uv(C_GOLD));
  const float axle_a[3] = {-0.5f, FRONT_AXLE[1], FRONT_AXLE[2]}, axle_b[3] = {0.5f, FRONT_AXLE[1], FRONT_AXLE[2]};
  if (level.small_parts)
    zm_tube(&p.metal, axle_a, axle_b, 0.045f, 0.045f, 6, bike_uv(C_SILVER));
  return p.text();
}

std::string swingarm_model(const detail_level &level) {
  part_meshes p(SWINGARM, 0, level.detail);
  float dy = REAR_AXLE[1] - PIVOT[1], dz = REAR_AXLE[2] - PIVOT[2];
  for (float s : {-1.0f, 1.0f}) {
    // Each arm a beam from the pivot to the axle, deeper at the pivot
    // end (two beams).
    for (int half = 0; half < 2; half++) {
      float t0 = half ? 0.5f : 0.0f, t1 = half ? 1.0f : 0.5f;
      const float a[3] = {s * 0.3f, PIVOT[1] + dy * t0, PIVOT[2] + dz * t0},
                  b[3] = {s * 0.3f, PIVOT[1] + dy * t1, PIVOT[2] + dz * t1};
      zm_beam(&p.metal, a, b, 0.055f, half ? 0.09f : 0.13f, bike_uv(C_SILVER));
    }
  }
  zm_box_span(&p.metal, -0.3f, 1.42f, 4.3f, 0.3f, 1.62f, 4.55f, bike_uv(C_SILVER));
  // The pivot tube and the axle sit inside the frame's plates and the
  // hub: only close up do their ends show.
  const float pivot_a[3] = {-0.37f, PIVOT[1], PIVOT[2]}, pivot_b[3] = {0.37f, PIVOT[1], PIVOT[2]};
  if (level.small_parts)
    zm_tube(&p.metal, pivot_a, pivot_b, 0.08f, 0.08f, 8, bike_uv(C_SILVER));
  // Chain on the left: the top and bottom runs between the engine
  // sprocket (radius 0.12 at the pivot's front) and the wheel's (0.34).
  for (float r : {1.0f, -1.0f}) {
    const float a[3] = {-0.225f, 1.6f + 0.12f * r, 3.95f}, b[3] = {-0.225f, REAR_AXLE[1] + 0.34f * r, REAR_AXLE[2]};
    zm_beam(&p.matte, a, b, 0.025f, 0.03f, bike_uv(C_CHAIN));
  }
  // Chain slider, rear brake caliper, axle.
  zm_box_span(&p.plastic, -0.35f, 1.5f, 4.2f, -0.25f, 1.72f, 4.9f, bike_uv(C_BLACK));
  zm_box_span(&p.metal, 0.22f, 1.2f, 5.55f, 0.32f, 1.42f, 5.85f, bike_uv(C_GOLD));
  const float axle_a[3] = {-0.42f, REAR_AXLE[1], REAR_AXLE[2]}, axle_b[3] = {0.42f, REAR_AXLE[1], REAR_AXLE[2]};
  if (level.small_parts)
    zm_tube(&p.metal, axle_a, axle_b, 0.045f, 0.045f, 6, bike_uv(C_SILVER));
  return p.text();
}

// Number plates carry the whole number texture across each face.
const uv_rect FULL = {0, 0, 1, 1};

std::string side_plates_model() {
  part_meshes p(FRAME);
  p.plastic.colour[0] = p.plastic.colour[1] = p.plastic.colour[2] = 0.2f;
  float z0 = 4.35f, z1 = 5.4f, y0 = 2.55f, y1 = 3.28f, x = 0.355f;
  // Each reads left to right from its own side.
  const float la[3] = {-x, y0, z0}, lb[3] = {-x, y0, z1}, lc[3] = {-x, y1, z1}, ld[3] = {-x, y1, z0};
  zm_quad(&p.plastic, la, lb, lc, ld, FULL);
  const float ra[3] = {x, y0, z1}, rb[3] = {x, y0, z0}, rc[3] = {x, y1, z0}, rd[3] = {x, y1, z1};
  zm_quad(&p.plastic, ra, rb, rc, rd, FULL);
  return p.text(0, 0);
}

std::string front_plate_model() {
  part_meshes p(FORK_UPPER);
  p.plastic.colour[0] = p.plastic.colour[1] = p.plastic.colour[2] = 0.2f;
  float lo[3], hi[3];
  fork_point(0, 2.62f, lo);
  fork_point(0, 3.46f, hi);
  // Clear of the backing's face on the fork-upper model.
  float z_lo = lo[2] - 0.31f, z_hi = hi[2] - 0.31f, w = 0.4f;
  // Seen from ahead (-z) the rider's right (+x) is on the left.
  const float a[3] = {w, lo[1], z_lo}, b[3] = {-w, lo[1], z_lo}, c[3] = {-w, hi[1], z_hi}, d[3] = {w, hi[1], z_hi};
  zm_quad(&p.plastic, a, b, c, d, FULL);
  return p.text(0, 0);
}

std::string wheel_model(int front, const detail_level &level) {
  // About the wheel's own axle (x), so no body origin to take off.
  part_meshes p(nullptr, 0, level.detail);
  float rim = front ? 0.875f : 0.79f, outer = front ? 1.1667f : 1.0833f;
  float width = front ? 0.14f : 0.18f;
  // The tyre ring and its knobs, the rim inside it.
  float mid = (rim + outer) / 2 - 0.015f, half = (outer - rim) / 2 - 0.015f;
  zm_tyre(&p.rubber, mid, width, half, 0.03f, 36, 8, wheel_uv(W_TYRE));
  zm_tyre(&p.matte, rim, 0.085f, 0.035f, 0, 36, 6, wheel_uv(W_RIM));
  const float hub_a[3] = {-0.2f, 0, 0}, hub_b[3] = {0.2f, 0, 0};
  zm_tube(&p.metal, hub_a, hub_b, 0.12f, 0.12f, 10, wheel_uv(W_SPOKE));
  // Spokes: alternately from each hub flange to the rim. Far off, where
  // a spoke is a fraction of a pixel, half as many twice as thick cover
  // as much of the wheel.
  int step = level.small_parts ? 1 : 2;
  for (int i = 0; i < 18; i += step) {
    float a = 6.2831853f * (float)i / 18.0f, b = a + 0.5f;
    float side = (i / step) % 2 ? 0.15f : -0.15f;
    const float s0[3] = {side, 0.12f * cosf(a), 0.12f * sinf(a)};
    const float s1[3] = {side * 0.4f, (rim - 0.03f) * cosf(b), (rim - 0.03f) * sinf(b)};
    zm_tube(&p.metal, s0, s1, 0.014f * (float)step, 0.014f * (float)step, 3, wheel_uv(W_SPOKE));
  }
  // Brake disc (left at the front, right at the rear) and the rear sprocket.
  zm_disc(&p.metal, front ? -0.19f : 0.2f, front ? 0.45f : 0.36f, 20, wheel_uv(W_DISC));
  if (!front)
    zm_disc(&p.matte, -0.22f, 0.34f, 24, wheel_uv(W_RIM));
  return p.text();
}

// ---------------------------------------------------------------- rider

// The rider body in the T-pose: arms straight out along x at shoulder
// height, legs straight down from the hips, each piece on its bone. The
// first-person body leaves out the chest and neck, which would fill the
// view from the rider's eyes.
std::string rider_model(int first_person, const detail_level &level) {
  part_meshes p(nullptr, 0, level.detail);
  zm_mesh &cloth = p.matte, &gear = p.plastic;
  p.set_bone(TORSO);
  // Torso (side view outline, chest forward at -z), shoulders, hips, neck.
  float top = first_person ? 0.1f : 0.98f;
  zm_prism(&cloth, {-0.3f, -0.95f, -0.32f, top - 0.2f, -0.2f, top, 0.22f, top, 0.3f, top - 0.25f, 0.3f, -0.95f},
           -0.44f, 0.44f, rider_uv(R_JERSEY_GRAPHIC), 0.1f);
  const float hips[3] = {0, -0.9f, 0.02f};
  zm_ellipsoid(&cloth, hips, 0.43f, 0.26f, 0.31f, 6, 12, rider_uv(R_PANTS));
  if (!first_person) {
    for (float s : {-1.0f, 1.0f}) {
      const float shoulder[3] = {s * 0.5f, ARM_Y - 0.02f, BONE_Z};
      zm_ellipsoid(&cloth, shoulder, 0.2f, 0.19f, 0.22f, 6, 10, rider_uv(R_JERSEY));
    }
    const float neck_a[3] = {0, 0.9f, 0.02f}, neck_b[3] = {0, 1.3f, 0.02f};
    zm_tube(&gear, neck_a, neck_b, 0.3f, 0.16f, 10, rider_uv(R_NECK));
    // Chest protector plate over the jersey.
    zm_prism(&gear, {-0.37f, 0.0f, -0.39f, 0.75f, -0.3f, 0.78f, -0.28f, 0.0f}, -0.3f, 0.3f, rider_uv(R_BRACE), 0.03f);
  }
  // Arms: upper arms, elbows and forearms, gloves at the grips.
  for (int left = 1; left >= 0; left--) {
    float s = left ? -1.0f : 1.0f;
    p.set_bone(left ? LEFT_UPPER_ARM : RIGHT_UPPER_ARM);
    const float sh[3] = {s * SHOULDER_X, ARM_Y, BONE_Z}, el[3] = {s * ELBOW_X, ARM_Y, BONE_Z};
    zm_tube(&cloth, sh, el, 0.16f, 0.13f, 8, rider_uv(R_JERSEY));
    p.set_bone(left ? LEFT_FOREARM : RIGHT_FOREARM);
    zm_ellipsoid(&cloth, el, 0.14f, 0.14f, 0.14f, 4, 8, rider_uv(R_JERSEY_ACCENT));
    const float wrist[3] = {s * (HAND_X - 0.2f), ARM_Y, BONE_Z};
    zm_tube(&cloth, el, wrist, 0.13f, 0.11f, 8, rider_uv(R_JERSEY));
    const float hand[3] = {s * (HAND_X + 0.08f), ARM_Y, BONE_Z};
    zm_tube(&gear, wrist, hand, 0.125f, 0.1f, 8, rider_uv(R_GLOVE));
  }
  // Legs: thighs, knee braces, boots up the shins and feet forward.
  for (int left = 1; left >= 0; left--) {
    float s = left ? -1.0f : 1.0f;
    p.set_bone(left ? LEFT_THIGH : RIGHT_THIGH);
    const float hip[3] = {s * HIP_X, HIP_Y, BONE_Z}, knee[3] = {s * HIP_X, KNEE_Y, BONE_Z};
    zm_tube(&cloth, hip, knee, 0.23f, 0.17f, 8, rider_uv(R_PANTS));
    p.set_bone(left ? LEFT_SHIN : RIGHT_SHIN);
    const float knee_pad[3] = {s * HIP_X, KNEE_Y, BONE_Z - 0.04f};
    zm_ellipsoid(&gear, knee_pad, 0.18f, 0.24f, 0.19f, 5, 8, rider_uv(R_BRACE));
    const float boot_top[3] = {s * HIP_X, KNEE_Y - 0.2f, BONE_Z}, ankle[3] = {s * HIP_X, ANKLE_Y + 0.05f, BONE_Z};
    zm_tube(&cloth, knee, boot_top, 0.16f, 0.17f, 8, rider_uv(R_PANTS));
    zm_tube(&gear, boot_top, ankle, 0.19f, 0.15f, 8, rider_uv(R_BOOT));
    zm_box_span(&gear, s * (HIP_X - 0.13f), ANKLE_Y - 0.12f, BONE_Z - 0.5f, s * (HIP_X + 0.13f), ANKLE_Y + 0.12f,
                BONE_Z + 0.2f, rider_uv(R_BOOT));
    zm_box_span(&gear, s * (HIP_X - 0.14f), ANKLE_Y - 0.16f, BONE_Z - 0.52f, s * (HIP_X + 0.14f), ANKLE_Y - 0.1f,
                BONE_Z + 0.22f, rider_uv(R_BOOT_TRIM));
  }
  return p.text(BONES, 0);
}

// The number on the back of the jersey, skinned to the torso.
std::string rider_plate_model() {
  part_meshes p(nullptr, TORSO);
  float z = 0.315f;
  const float a[3] = {-0.3f, -0.15f, z}, b[3] = {0.3f, -0.15f, z}, c[3] = {0.3f, 0.5f, z}, d[3] = {-0.3f, 0.5f, z};
  zm_quad(&p.plastic, a, b, c, d, FULL);
  return p.text(BONES, 0);
}

// Turns every vertex of the meshes about the x axis through the origin,
// taking -z toward +y by the angle (radians).
void pitch_up(part_meshes *p, float angle) {
  float c = cosf(angle), s = sinf(angle);
  for (zm_mesh *m : {&p->plastic, &p->metal, &p->rubber, &p->matte})
    for (zm_vertex &v : m->vertices)
      for (float *a : {v.p, v.n}) {
        float y = a[1], z = a[2];
        a[1] = c * y - s * z;
        a[2] = s * y + c * z;
      }
}

// The helmet in the head's frame: its origin the base of the neck, y up
// through the crown, the face toward -z, then tipped back by 25 degrees:
// the drawing's head frame leans forward with the crouched rider by
// about as much, so that the rider looks ahead.
std::string head_model(const detail_level &level) {
  part_meshes p(nullptr, 0, level.detail);
  const float shell[3] = {0, 0.5f, 0.03f};
  zm_ellipsoid(&p.plastic, shell, 0.4f, 0.46f, 0.48f, 8, 14, head_uv(H_SHELL));
  // Chin bar, goggles and strap, peak.
  zm_prism(&p.plastic, {-0.62f, 0.1f, -0.56f, 0.36f, -0.3f, 0.4f, -0.25f, 0.06f}, -0.27f, 0.27f,
           head_uv(H_PEAK), 0.06f);
  zm_box_span(&p.metal, -0.29f, 0.46f, -0.52f, 0.29f, 0.64f, -0.42f, head_uv(H_LENS));
  zm_box_span(&p.matte, -0.41f, 0.48f, -0.42f, 0.41f, 0.6f, 0.2f, head_uv(H_TRIM));
  // The peak starts inside the shell so it never looks stuck on.
  zm_prism(&p.plastic, {-0.15f, 1.0f, -0.7f, 0.9f, -0.7f, 0.84f, -0.2f, 0.86f}, -0.28f, 0.28f, head_uv(H_PEAK), 0.03f);
  pitch_up(&p, 25 * 3.14159265f / 180);
  return p.text();
}

// The engine classes that get the two-stroke's expansion chamber.
int is_two_stroke(const bike_row &row) {
  return row.engine_class == "50" || row.engine_class == "125" || row.engine_class == "250";
}

}  // namespace

int gen_bikes(data_list *list) {
  std::vector<bike_row> rows;
  std::string error;
  if (!bike_rows_read(std::string(TORVALE_DATA_DIR) + "/bikes.txt", &rows, &error)) {
    fprintf(stderr, "databuild: %s\n", error.c_str());
    return 0;
  }
  const detail_level &full = LEVELS[0];
  int ok = data_add(list, "front_wheel.zm", wheel_model(1, full)) &&
           data_add(list, "rear_wheel.zm", wheel_model(0, full)) && wheel_texture(list, "wheels.png", STOCK_RIM) &&
           data_add(list, "rider_head.zm", head_model(full)) && head_texture(list, "rider_head.png", JERSEY) &&
           data_add(list, "rider_body.zm", rider_model(0, full)) &&
           data_add(list, "rider_body_fp.zm", rider_model(1, full)) &&
           data_add(list, "rider_plate.zm", rider_plate_model()) && rider_texture(list, "rider_body.png", JERSEY);
  // Every stem's parts (in table order, each once) and every bike texture.
  std::set<std::string> stems, textures;
  const int level_count = (int)(sizeof LEVELS / sizeof LEVELS[0]);
  // The lower levels are stored gzipped (the game opens "x_lod5.zm.gz" as
  // "x_lod5.zm"): every stem holds copies of the same bytes.
  auto stored = [&ok](const std::string &text, int level) {
    std::string packed;
    if (level == 0)
      return text;
    ok = ok && data_gzip(&packed, text);
    return packed;
  };
  std::vector<std::string> two[2], upper, lower, arm;
  for (int i = 0; i < level_count; i++) {
    two[0].push_back(stored(frame_model(0, LEVELS[i]), i));
    two[1].push_back(stored(frame_model(1, LEVELS[i]), i));
    upper.push_back(stored(fork_upper_model(LEVELS[i]), i));
    lower.push_back(stored(fork_lower_model(LEVELS[i]), i));
    arm.push_back(stored(swingarm_model(LEVELS[i]), i));
  }
  const std::string sides = side_plates_model(), plate = front_plate_model();
  for (const bike_row &row : rows) {
    if (stems.insert(row.stem).second) {
      int two_stroke = is_two_stroke(row);
      ok = ok && data_add(list, row.stem + "_frame.zm", two[two_stroke][0]) &&
           data_add(list, row.stem + "_fork_upper.zm", upper[0]) &&
           data_add(list, row.stem + "_fork_lower.zm", lower[0]) && data_add(list, row.stem + "_swingarm.zm", arm[0]) &&
           data_add(list, row.stem + "_side_plates.zm", sides) && data_add(list, row.stem + "_front_plate.zm", plate);
    }
    if (textures.insert(row.texture).second)
      ok = ok && bike_texture(list, row.stem, row.texture);
  }
  // The lower levels after everything else, so the members above keep
  // their places in the archive. The first-person body, drawn at the eye,
  // needs none; plates and other small parts neither.
  for (int i = 1; i < level_count; i++) {
    const detail_level &level = LEVELS[i];
    std::string s = level.suffix;
    ok = ok && data_add(list, "front_wheel" + s + ".zm.gz", stored(wheel_model(1, level), i)) &&
         data_add(list, "rear_wheel" + s + ".zm.gz", stored(wheel_model(0, level), i)) &&
         data_add(list, "rider_head" + s + ".zm.gz", stored(head_model(level), i)) &&
         data_add(list, "rider_body" + s + ".zm.gz", stored(rider_model(0, level), i));
    stems.clear();
    for (const bike_row &row : rows)
      if (stems.insert(row.stem).second)
        ok = ok && data_add(list, row.stem + "_frame" + s + ".zm.gz", two[is_two_stroke(row)][i]) &&
             data_add(list, row.stem + "_fork_upper" + s + ".zm.gz", upper[i]) &&
             data_add(list, row.stem + "_fork_lower" + s + ".zm.gz", lower[i]) &&
             data_add(list, row.stem + "_swingarm" + s + ".zm.gz", arm[i]);
  }
  // Alternative looks the rider setup offers beside "default" (each file
  // name is its list's prefix and the look's name), last for the same
  // reason; the default bike, yz250f(2017), gets one graphics kit.
  ok = ok && rider_texture(list, "rider_body-red.png", GEAR_RED) &&
       head_texture(list, "rider_head-red.png", GEAR_RED) &&
       wheel_texture(list, "wheels-gold.png", {0.83f, 0.62f, 0.18f}) &&
       bike_texture(list, "yz250fv2014", "yz250fv2014-blue");
  return ok;
}
