// The tracks' placed objects: the shared models, textures and collision
// shapes of a hay bale, a course marker and a tent, the sprites of trees,
// banners and the flag marshals, and per track its "statues", "billboards"
// and "flaggers" files, laid out from the course: hay bales on the outside
// of the banked bends, markers along the bed's edges (on the practice
// field, pairs of them as gates across the bed), a tent out in the field,
// trees scattered where the course is far away, tinted banners along the
// start straight, and the marshals at the start, the finish and a few
// checkpoints. Heights are 0 above the ground: the game stands every
// object on its own ground. Deterministic: integer hashes only.
#include "tools/course.h"
#include "tools/data_generators.h"
#include "tools/hud_canvas.h"
#include "tools/track_view.h"
#include "tools/zm_builder.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- models

// Every object faces along its model x axis; y is up. A box of a model
// spans two corners and takes its colour from one cell of a two-cell
// texture.
struct model_box {
  float x0, y0, z0, x1, y1, z1;
  int cell;
};

// One mesh of boxes with the given shininess.
zm_model boxes_model(float material, const model_box *boxes, int count) {
  zm_model m;
  m.meshes.resize(1);
  m.meshes[0].material = material;
  for (int i = 0; i < count; i++) {
    const model_box &b = boxes[i];
    zm_box_span(&m.meshes[0], b.x0, b.y0, b.z0, b.x1, b.y1, b.z1, uv_cell(b.cell, 0, 2, 1));
  }
  return m;
}

// A bale of straw with two bands of darker twine round it.
std::string bale_model() {
  static const model_box boxes[] = {{-2.0f, 0.0f, -1.2f, 2.0f, 2.2f, 1.2f, 0},
                                    {-1.0f, -0.02f, -1.24f, -0.8f, 2.24f, 1.24f, 1},
                                    {0.8f, -0.02f, -1.24f, 1.0f, 2.24f, 1.24f, 1}};
  return zm_text(boxes_model(4, boxes, 3));
}

// A post with a flag on top, stuck in the ground.
std::string marker_model() {
  static const model_box boxes[] = {{-0.12f, 0.0f, -0.12f, 0.12f, 3.6f, 0.12f, 0},
                                    {0.12f, 2.6f, -0.03f, 1.3f, 3.5f, 0.03f, 1}};
  return zm_text(boxes_model(24, boxes, 2));
}

// A square tent: walls, and a ridge roof from the side view's outline.
std::string tent_model() {
  static const model_box walls = {-6.0f, 0.0f, -5.0f, 6.0f, 5.0f, 5.0f, 0};
  zm_model m = boxes_model(8, &walls, 1);
  zm_prism(&m.meshes[0], {-5.6f, 5.0f, 0.0f, 9.0f, 5.6f, 5.0f}, -6.4f, 6.4f, uv_cell(1, 0, 2, 1));
  return zm_text(m);
}

std::string shape_line(double x, double y, double z, double r) {
  return data_format("%.4g %.4g %.4g %.4g 0.8 10000 200\n", x, y, z, r);
}

std::string bale_shape() {
  std::string t = "3\n";
  for (int i = -1; i <= 1; i++)
    t += shape_line(1.35 * i, 1.1, 0, 1.15);
  return t;
}

std::string marker_shape() { return "2\n" + shape_line(0, 0.5, 0, 0.25) + shape_line(0, 1.6, 0, 0.25); }

std::string tent_shape() {
  std::string t = "4\n";
  for (int i = 0; i < 4; i++)
    t += shape_line(i % 2 ? 3.2 : -3.2, 2.6, i / 2 ? 2.4 : -2.4, 2.6);
  return t;
}

// Two-cell textures: main colour on the left, detail on the right, with
// a little grain so they do not look flat.
std::string two_cell_png(rgba8 left, rgba8 right, uint32_t seed) {
  const int w = 64, h = 32;
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      rgba8 c = x < w / 2 ? left : right;
      int grain = (int)(data_hash((uint32_t)x, (uint32_t)y, seed) % 25) - 12;
      uint8_t *o = &rgb[((size_t)y * w + x) * 3];
      const int ch[3] = {c.r, c.g, c.b};
      for (int k = 0; k < 3; k++) {
        int v = ch[k] + grain;
        o[k] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  std::string png;
  return png_rgb8(&png, w, h, rgb) ? png : std::string();
}

// ---------------------------------------------------------------- sprites

std::string sprite_png(const canvas &c) {
  std::string png;
  return png_rgba8(&png, c.width, c.height, c.pixels) ? png : std::string();
}

// A fir: a trunk and three stacked tiers, 64 x 128, the foot at the bottom.
std::string tree_png() {
  canvas c(64, 128);
  c.rounded_rect(28, 100, 36, 128, 2, rgba8{92, 64, 40, 255});
  const double tiers[3][3] = {{108, 30, 60}, {80, 24, 40}, {54, 17, 20}};  // base y, half width, top y
  for (const auto &t : tiers)
    c.fill(32 - t[1], t[2], 32 + t[1], t[0], rgba8{38, 96, 46, 255}, [&](double x, double y) {
      double f = (y - t[2]) / (t[0] - t[2]);
      return y <= t[0] && y >= t[2] && std::fabs(x - 32) <= t[1] * f;
    });
  c.disc(26, 72, 3, rgba8{56, 120, 60, 255});
  return sprite_png(c);
}

// A banner on two poles: white face (tinted per billboard) with a dark
// band and the game's name, 256 x 64 with the foot at the bottom.
std::string banner_png() {
  canvas c(256, 64);
  c.rounded_rect(2, 0, 8, 64, 1, rgba8{70, 70, 76, 255});
  c.rounded_rect(248, 0, 254, 64, 1, rgba8{70, 70, 76, 255});
  c.rounded_rect(8, 4, 248, 40, 2, rgba8{250, 250, 250, 255});
  c.rounded_rect(8, 32, 248, 40, 0, rgba8{60, 60, 66, 255});
  c.text_centred("TORVALE", 128, 18, 3, rgba8{40, 40, 44, 255});
  return sprite_png(c);
}

// A marshal, 64 x 128 with the feet at the bottom: the body, and what he
// holds: 0 nothing, 1 a board at his side, 2 a board held high, 3 a flag
// held out, 4 a flag waved high; flag colours by kind.
std::string marshal_png(int pose, rgba8 flag, int chequered) {
  canvas c(64, 128);
  const rgba8 shirt{232, 120, 24, 255}, skin{226, 180, 140, 255}, trousers{40, 44, 60, 255};
  c.rounded_rect(24, 84, 31, 128, 2, trousers);
  c.rounded_rect(33, 84, 40, 128, 2, trousers);
  c.rounded_rect(22, 46, 42, 88, 5, shirt);
  c.disc(32, 36, 8, skin);
  auto flag_at = [&](double x0, double y0, double x1, double y1) {
    c.rounded_rect(x0, y0, x1, y1, 0, flag);
    if (chequered)
      for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
          if ((i + j) % 2)
            c.rounded_rect(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * j / 4, x0 + (x1 - x0) * (i + 1) / 4,
                           y0 + (y1 - y0) * (j + 1) / 4, 0, rgba8{20, 20, 20, 255});
  };
  switch (pose) {
  case 1:  // board down at the side
    c.segment(42, 52, 48, 80, 2.5, shirt);
    flag_at(44, 70, 62, 92);
    break;
  case 2:  // board held high
    c.segment(42, 52, 50, 20, 2.5, shirt);
    flag_at(44, 2, 62, 22);
    break;
  case 3:  // flag held out
    c.segment(42, 52, 58, 46, 2.5, shirt);
    c.segment(58, 46, 58, 20, 1, rgba8{90, 90, 90, 255});
    flag_at(40, 20, 58, 34);
    break;
  case 4:  // flag waved high
    c.segment(42, 52, 52, 16, 2.5, shirt);
    c.segment(52, 16, 60, 2, 1, rgba8{90, 90, 90, 255});
    flag_at(36, 0, 60, 14);
    break;
  default:
    c.segment(42, 52, 44, 82, 2.5, shirt);
    break;
  }
  c.segment(22, 52, 18, 82, 2.5, shirt);
  return sprite_png(c);
}

// ---------------------------------------------------------------- layout

// The point at station s, lateral offset l (right of travel), and the
// heading angle that lays a model's x axis along the course.
void place(const course *c, double s, double l, double *x, double *z, double *angle) {
  double px, pz, tx, tz;
  course_at(c, s, &px, &pz, &tx, &tz);
  *x = px - tz * l;
  *z = pz + tx * l;
  *angle = std::atan2(-tz, tx);
}

std::string statue_line(double x, double z, double angle, const char *model, const char *texture, const char *shape) {
  return data_format("[%.3f 0 %.3f] %.4f %s %s %s\n", x, z, angle, model, texture, shape);
}

std::string billboard_line(double x, double z, double size, double aspect, const std::string &texture) {
  return data_format("[%.3f 0 %.3f] %.3f %.3f %s\n", x, z, size, aspect, texture.c_str());
}

int inside_field(const course *c, double x, double z, double margin) {
  return x > margin && z > margin && x < c->extent - margin && z < c->extent - margin;
}

// Statues of a track: bales outside every berm, markers along both edges
// (or, on a course without berms, gates of two markers across the bed at
// even stations), a tent near the start straight.
std::string statues_text(const course *c) {
  std::string t;
  double half = c->width / 2;
  int berms = 0;
  for (const course_feature &f : c->features) {
    if (f.kind != COURSE_BERM)
      continue;
    berms++;
    for (int k = 0; k < 5; k++) {
      double s = f.s0 + (f.s1 - f.s0) * (k + 0.5) / 5, x, z, a;
      place(c, s, f.side * (half + 16), &x, &z, &a);
      if (inside_field(c, x, z, 8))
        t += statue_line(x, z, a, "@haybale.zm", "@haybale.png", "@haybale.shp");
    }
  }
  if (berms > 0) {
    for (double s = 60; s < c->length - 30; s += 90)
      for (int side = -1; side <= 1; side += 2) {
        double x, z, a;
        place(c, s + (side > 0 ? 45 : 0), side * (half + 5), &x, &z, &a);
        course_place p;
        // Only where no other stretch of the course passes close by.
        if (course_nearest(c, x, z, half + 4, &p) && std::fabs(p.s - course_wrap(c, s + (side > 0 ? 45 : 0))) > 20)
          continue;
        if (inside_field(c, x, z, 4))
          t += statue_line(x, z, a, "@marker.zm", "@marker.png", "@marker.shp");
      }
  } else {
    for (int g = 1; g <= 4; g++) {
      double s = c->length * g / 5;
      for (int side = -1; side <= 1; side += 2) {
        double x, z, a;
        place(c, s, side * (half - 1), &x, &z, &a);
        t += statue_line(x, z, a, "@marker.zm", "@marker.png", "@marker.shp");
      }
    }
  }
  double x, z, a;
  place(c, c->start_length * 0.5, -(half + 40), &x, &z, &a);
  if (inside_field(c, x, z, 12))
    t += statue_line(x, z, a, "@tent.zm", "@tent.png", "@tent.shp");
  return t;
}

// Billboards: trees scattered over the field away from the course, and
// tinted banners along the far side of the start straight.
std::string billboards_text(const course *c, uint32_t seed) {
  std::string t;
  double half = c->width / 2;
  int wanted = (int)(c->extent * c->extent / 9000), placed = 0;
  for (uint32_t i = 0; placed < wanted && i < (uint32_t)wanted * 8; i++) {
    double x = (data_hash(i, seed, 1) % 100000) / 100000.0 * c->extent;
    double z = (data_hash(i, seed, 2) % 100000) / 100000.0 * c->extent;
    course_place p;
    if (!inside_field(c, x, z, 10) || course_nearest(c, x, z, half + 30, &p))
      continue;
    double size = 18 + (data_hash(i, seed, 3) % 1400) / 100.0;
    t += billboard_line(x, z, size, 0.5, "@tree.png");
    placed++;
  }
  static const char *const tints[] = {"#ff8000#", "#2060ff#", "", "#e02020#", "#20c040#"};
  int n = 0;
  for (double s = 30; s < c->start_length - 20; s += 45, n++) {
    double x, z, a;
    place(c, s, -(half + 12), &x, &z, &a);
    t += billboard_line(x, z, 4, 4, std::string(tints[n % 5]) + "@banner.png");
  }
  return t;
}

// The marshals: the start flagger walks off the start straight's side as
// the gate drops, the lap flagger stands by the finish line, checkpoint
// flaggers at every fourth checkpoint warn of a fallen rider ahead.
std::string flaggers_text(const course *c) {
  double half = c->width / 2, ax, az, bx, bz, lx, lz, a;
  place(c, 12, -(half + 3), &ax, &az, &a);
  place(c, 12, -(half + 14), &bx, &bz, &a);
  std::string t = data_format("[%.3f 0 %.3f] [%.3f 0 %.3f] 6 0.5 2\n", ax, az, bx, bz);
  for (int k = 0; k < 5; k++)
    t += data_format("@flagger_start%d.png\n", k);
  place(c, 0, half + 5, &lx, &lz, &a);
  t += data_format("[%.3f 0 %.3f] 6 0.5\n", lx, lz);
  for (int k = 0; k < 4; k++)
    t += data_format("@flagger_lap%d.png\n", k);
  int checkpoints = (int)std::floor((c->length - 37.5) / 75) + 1;
  for (int i = 4; i < checkpoints; i += 4) {
    double x, z;
    place(c, i * c->length / checkpoints, half + 6, &x, &z, &a);
    t += data_format("[%.3f 0 %.3f] 6 0.5 %d -1 -1 -1\n@flagger_post0.png\n@flagger_post1.png\n", x, z, i);
  }
  return t;
}

}  // namespace

int gen_track_objects(data_list *list) {
  const rgba8 straw{214, 180, 96, 255}, twine{140, 104, 52, 255}, post{236, 236, 232, 255}, flag{232, 60, 32, 255};
  const rgba8 canvas_white{240, 238, 228, 255}, stripe{30, 90, 180, 255};
  const rgba8 green{40, 180, 60, 255}, white{250, 250, 250, 255}, yellow{250, 210, 30, 255};
  int ok = data_add(list, "haybale.zm", bale_model()) && data_add(list, "haybale.shp", bale_shape()) &&
           data_add(list, "marker.zm", marker_model()) && data_add(list, "marker.shp", marker_shape()) &&
           data_add(list, "tent.zm", tent_model()) && data_add(list, "tent.shp", tent_shape());
  struct {
    const char *name;
    std::string png;
  } pictures[] = {
      {"haybale.png", two_cell_png(straw, twine, 11)},
      {"marker.png", two_cell_png(post, flag, 12)},
      {"tent.png", two_cell_png(canvas_white, stripe, 13)},
      {"tree.png", tree_png()},
      {"banner.png", banner_png()},
      // Start: waiting, the board at the side, held high, walking off, gone aside.
      {"flagger_start0.png", marshal_png(0, green, 0)},
      {"flagger_start1.png", marshal_png(1, green, 0)},
      {"flagger_start2.png", marshal_png(2, green, 0)},
      {"flagger_start3.png", marshal_png(1, green, 0)},
      {"flagger_start4.png", marshal_png(0, green, 0)},
      // Laps: standing, the halfway board, the white flag, the chequered flag.
      {"flagger_lap0.png", marshal_png(0, white, 0)},
      {"flagger_lap1.png", marshal_png(2, yellow, 0)},
      {"flagger_lap2.png", marshal_png(4, white, 0)},
      {"flagger_lap3.png", marshal_png(4, white, 1)},
      // A checkpoint: standing, the yellow flag out for a fallen rider.
      {"flagger_post0.png", marshal_png(0, yellow, 0)},
      {"flagger_post1.png", marshal_png(3, yellow, 0)},
  };
  for (const auto &p : pictures)
    ok = ok && data_add(list, p.name, p.png, !p.png.empty());
  uint32_t seed = 0;
  for (const std::string &folder : course_track_folders()) {
    course c;
    if (!ok || !course_read(course_source_path(folder).c_str(), &c))
      return 0;
    const std::string dir = folder + "/";
    ok = data_add(list, dir + "statues", statues_text(&c)) &&
         data_add(list, dir + "billboards", billboards_text(&c, ++seed)) &&
         data_add(list, dir + "flaggers", flaggers_text(&c));
  }
  return ok;
}
