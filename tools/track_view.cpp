#include "tools/track_view.h"

#include "tools/data_files.h"

#include <cmath>

namespace {

constexpr double CHECKPOINT_SPACING = 75;
constexpr int CAMERAS = 8;
constexpr double CAMERA_SIDE = 30;    // feet right of the centreline
constexpr double CAMERA_HEIGHT = 9;   // feet above the ground

}  // namespace

std::string track_lighting_text(const course *c) {
  std::string s = data_format("sun_vector [ %g %g %g ]\n", c->sun_vector[0], c->sun_vector[1], c->sun_vector[2]) +
                  data_format("sun_color [ %g %g %g ]\n", c->sun_color[0], c->sun_color[1], c->sun_color[2]) +
                  data_format("ambient [ %g %g %g ]\n", c->ambient[0], c->ambient[1], c->ambient[2]) +
                  "global_ambient [ 0.2 0.2 0.2 ]\n";
  // Full-size sky images ("!"): they are smooth, and the loader's detail
  // test would reduce them and smear the sun.
  static const char *const skies[6][2] = {{"sky_n", "@sky-n.ppm"}, {"sky_e", "@sky-e.ppm"}, {"sky_s", "@sky-s.ppm"},
                                          {"sky_w", "@sky-w.ppm"}, {"sky_u", "@sky-u.ppm"}, {"sky_env", "@sky-env.ppm"}};
  for (const auto &sky : skies)
    s += data_format("%s !%s\n", sky[0], sky[1]);
  // The sun's flare: a glow on the sun, rings and spots along the line
  // through the middle of the view.
  s += "flare_element [ 1 0 ] [ 1 0.96 0.88 ] 0.3 @flare-glow.png\n"
       "flare_element [ 0.45 0 ] [ 0.5 0.42 0.3 ] 0.08 @flare-glow.png\n"
       "flare_element [ -0.3 0 ] [ 0.3 0.38 0.5 ] 0.16 @flare-ring.png\n"
       "flare_element [ -0.75 0 ] [ 0.45 0.36 0.22 ] 0.05 @flare-glow.png\n"
       "flare_element [ -1.2 0 ] [ 0.35 0.4 0.45 ] 0.24 @flare-ring.png\n";
  s += data_format("flare_vector [ %g %g %g ]\n", c->sun_vector[0], c->sun_vector[1], c->sun_vector[2]);
  // A light haze of the horizon's colour: a third gone at 1000 ft.
  s += "fog [ 0.72 0.8 0.88 ] 0.0004\n"
       "near_plane 0.25\n"
       "far_plane 5000\n"
       "dynamic_lighting 0\n";
  return s;
}

std::string track_cameras_text(const course *c) {
  int checkpoints = (int)std::floor((c->length - CHECKPOINT_SPACING / 2) / CHECKPOINT_SPACING) + 1;
  double stretch = c->length / CAMERAS;
  std::string s;
  for (int k = 0; k < CAMERAS; k++) {
    // The checkpoints of this camera's stretch of the course.
    std::string gates;
    for (int i = 0; i < checkpoints; i++) {
      double station = i * c->length / checkpoints;
      if ((int)std::floor(station / stretch) == k)
        gates += data_format(" %d", i);
    }
    if (!gates.empty())
      s += "gate" + gates + "\n";
    // Every other camera zooms to keep a rider-sized view; the others are
    // wide or narrow by turns.
    if (k % 2)
      s += "autofovsize 12\n";
    else
      s += data_format("fov %d\n", k % 4 ? 60 : 80);
    double x, z, tx, tz;
    course_at(c, (k + 0.5) * stretch, &x, &z, &tx, &tz);
    // Right of travel is (-tz, tx) with x east and z south.
    x += -tz * CAMERA_SIDE, z += tx * CAMERA_SIDE;
    x = std::fmin(std::fmax(x, 8.0), c->extent - 8), z = std::fmin(std::fmax(z, 8.0), c->extent - 8);
    s += data_format("addcamera %.2f %.2f %.2f\n", x, CAMERA_HEIGHT, z);
  }
  return s;
}
