// A scripted ride on the default track: a cr125 with the default setup and
// auto shift, throttle and steering toward the course's centreline, for 60
// s of tics through the race tic. Every body stays finite and the bike
// stays on the course.
#include "bike/bike_step.h"
#include "riding_fixture.h"
#include "terrain/terrain_load.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The course's control points (x, z) from its source; the closed
// centreline runs through them in order.
std::vector<double> course_points() {
  std::ifstream in(TORVALE_SOURCE_DIR "/data/rabbithill/course.txt");
  std::vector<double> xz;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    double x, z;
    if (words >> key && key == "point" && words >> x >> z) {
      xz.push_back(x);
      xz.push_back(z);
    }
  }
  return xz;
}

// Distance from (x, z) to the closed polyline and the station (feet along
// it) of the nearest point.
double polyline_distance(const std::vector<double> &p, double x, double z, double *station) {
  size_t n = p.size() / 2;
  double best = 1e30, s = 0, along = 0;
  for (size_t i = 0; i < n; i++) {
    double ax = p[2 * i], az = p[2 * i + 1], bx = p[2 * ((i + 1) % n)], bz = p[2 * ((i + 1) % n) + 1];
    double dx = bx - ax, dz = bz - az, l2 = dx * dx + dz * dz, l = std::sqrt(l2);
    double t = std::fmax(0, std::fmin(1, ((x - ax) * dx + (z - az) * dz) / l2));
    double ex = ax + t * dx - x, ez = az + t * dz - z, d = std::sqrt(ex * ex + ez * ez);
    if (d < best) {
      best = d;
      s = along + t * l;
    }
    along += l;
  }
  *station = s;
  return best;
}

// The point `station` feet along the closed polyline.
void polyline_point(const std::vector<double> &p, double station, double *x, double *z) {
  size_t n = p.size() / 2;
  double total = 0;
  for (size_t i = 0; i < n; i++)
    total += std::hypot(p[2 * ((i + 1) % n)] - p[2 * i], p[2 * ((i + 1) % n) + 1] - p[2 * i + 1]);
  station = std::fmod(station, total);
  for (size_t i = 0;; i = (i + 1) % n) {
    double ax = p[2 * i], az = p[2 * i + 1], bx = p[2 * ((i + 1) % n)], bz = p[2 * ((i + 1) % n) + 1];
    double l = std::hypot(bx - ax, bz - az);
    if (station <= l) {
      *x = ax + (bx - ax) * station / l;
      *z = az + (bz - az) * station / l;
      return;
    }
    station -= l;
  }
}

class RideDefaultTrack : public riding::world {};

TEST_F(RideDefaultTrack, ACr125RidesAMinuteOnTheCourse) {
  std::vector<double> course = course_points();
  ASSERT_GE(course.size(), 8u);
  terrain_record *track = (terrain_record *)calloc(1, sizeof(terrain_record));
  ASSERT_EQ(terrain_load(track, "@rabbithill"), 1);
  game_state.terrain = track;

  bike_record *b = bike_create("cr125", 0, 1, "1", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  bike_set_auto_shift(b, 1);
  // Facing +x, along the start straight.
  bike_rotate(b, 0, 1, 0, -(float)M_PI / 2);
  float ground = 0;
  for (float dx = -6; dx <= 6; dx += 1)
    ground = std::fmax(ground, terrain_height_at(track, (float)course[0] + dx, (float)course[1]));
  bike_translate(b, (float)course[0] + 3, ground - riding::rest_tyre_bottom(bike_info_of(b)) + 0.1f,
                 (float)course[1]);
  game_state.bikes[0] = b;
  game_state.slot_status[0] = SLOT_LOCAL;

  double worst = 0, travelled = 0, last_station = -1;
  for (int t = 0; t < 60 * 128; t++) {
    const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
    double station;
    double off = polyline_distance(course, p[0], p[2], &station);
    if (last_station >= 0) {
      double step = station - last_station;
      if (step > -100)  // not the wrap at the start line
        travelled += step;
    }
    last_station = station;
    worst = std::fmax(worst, off);
    // Steer toward the centreline 40 ft ahead.
    double tx, tz;
    polyline_point(course, station + 40, &tx, &tz);
    const dReal *m = dBodyGetRotation(b->bodies[BIKE_FRAME]);
    double fx = -m[2], fz = -m[10];  // the bike faces its -z axis
    double dx = tx - p[0], dz = tz - p[2];
    double angle = std::atan2(fx * dz - fz * dx, fx * dx + fz * dz);  // negative: target to the left
    double v = riding::speed_of(b->bodies[BIKE_FRAME]);
    // Like a rider: lean toward the target (positive lean is to the left)
    // and push the bars against the lean still missing.
    double want = std::fmax(-0.6, std::fmin(0.6, -0.8 * angle));
    double lean = bike_lean_angle(b);
    dVector3 w;
    const dReal *wf = dBodyGetAngularVel(b->bodies[BIKE_FRAME]);
    dBodyVectorFromWorld(b->bodies[BIKE_FRAME], wf[0], wf[1], wf[2], w);  // w[2]: the lean's rate
    bike_set_steering(b, (float)std::fmax(-1, std::fmin(1, 1.5 * (lean - want) + 0.3 * w[2])));
    bike_set_clutch(b, 1);
    bike_set_throttle(b, (float)std::fmax(0, std::fmin(0.8, (22 - 8 * std::fabs(angle) - v) * 0.1)));
    bike_set_front_brake(b, v > 30 ? 0.3f : 0.0f);
    race_tic();
    ASSERT_TRUE(riding::bodies_finite(b)) << "tic " << t;
  }
  EXPECT_LT(worst, 30.0);  // the groomed bed is 24 ft wide
  EXPECT_GT(travelled, 600.0);
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    const dReal *p = dBodyGetPosition(b->bodies[i]);
    EXPECT_GT(p[1], terrain_height_at(track, (float)p[0], (float)p[2]) - 2) << "body " << i;
  }
  bike_free(b);
  game_state.bikes[0] = nullptr;
  game_state.terrain = nullptr;
  terrain_free(track);
  free(track);
}

}  // namespace
