// Scripted rides on the default track: cr125s with the default setup and
// auto shift, throttle and steering toward the course's centreline,
// through the race tic. A minute alone keeps every body finite and the
// bike on the course; ten seconds of four bikes end bit for bit as
// recorded.
#include "bike/bike_rider.h"
#include "bike/bike_step.h"
#include "core/worker_pool.h"
#include "riding_fixture.h"
#include "terrain/terrain_load.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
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

// The scripted rider's controls for one tic: lean toward the centreline
// 40 ft ahead of the frame's station and push the bars against the lean
// still missing, throttle to about 22 ft/s, less in turns.
void steer_along_course(bike_record *b, const std::vector<double> &course, double station) {
  const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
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
}

// A cr125 with auto shift in the slot at (x + ahead, z), facing +x along
// the start straight, its tyres 0.1 ft over the highest ground within 6 ft
// of (x, z) along x.
bike_record *place_on_course(terrain_record *track, int32_t slot, float x, float z, float ahead) {
  bike_record *b = bike_create("cr125", slot, 1, "1", nullptr, nullptr, nullptr, nullptr);
  if (!b)
    return nullptr;
  bike_set_auto_shift(b, 1);
  bike_rotate(b, 0, 1, 0, -(float)M_PI / 2);
  float ground = 0;
  for (float dx = -6; dx <= 6; dx += 1)
    ground = std::fmax(ground, terrain_height_at(track, x + dx, z));
  bike_translate(b, x + ahead, ground - riding::rest_tyre_bottom(bike_info_of(b)) + 0.1f, z);
  game_state.bikes[slot] = b;
  game_state.slot_status[slot] = SLOT_LOCAL;
  return b;
}

// The riding world over the default track's terrain, with its course.
class RideDefaultTrack : public riding::world {
 protected:
  std::vector<double> course;
  terrain_record *track = nullptr;
  void SetUp() override {
    riding::world::SetUp();
    course = course_points();
    ASSERT_GE(course.size(), 8u);
    track = (terrain_record *)calloc(1, sizeof(terrain_record));
    ASSERT_EQ(terrain_load(track, "@rabbithill"), 1);
    game_state.terrain = track;
  }
  void TearDown() override {
    riding::world::TearDown();  // frees the bikes too
    if (track) {
      terrain_free(track);
      free(track);
    }
  }
};

TEST_F(RideDefaultTrack, ACr125RidesAMinuteOnTheCourse) {
  bike_record *b = place_on_course(track, 0, (float)course[0], (float)course[1], 3);
  ASSERT_NE(b, nullptr);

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
    steer_along_course(b, course, station);
    race_tic();
    ASSERT_TRUE(riding::bodies_finite(b)) << "tic " << t;
  }
  EXPECT_LT(worst, 30.0);  // the groomed bed is 24 ft wide
  EXPECT_GT(travelled, 600.0);
  for (int i = 0; i < BIKE_BODY_COUNT; i++) {
    const dReal *p = dBodyGetPosition(b->bodies[i]);
    EXPECT_GT(p[1], terrain_height_at(track, (float)p[0], (float)p[2]) - 2) << "body " << i;
  }
}

// Every body's position, rotation (quaternion) and velocities, 13 values.
void body_state(dBodyID body, double out[13]) {
  const dReal *vs[4] = {dBodyGetPosition(body), dBodyGetQuaternion(body), dBodyGetLinearVel(body),
                        dBodyGetAngularVel(body)};
  int n = 0;
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < (k == 1 ? 4 : 3); i++)
      out[n++] = vs[k][i];
}

// FNV-1a over the bytes of every value.
uint64_t state_hash(const double *v, int n, uint64_t h) {
  const unsigned char *c = (const unsigned char *)v;
  for (size_t i = 0; i < n * sizeof(double); i++)
    h = (h ^ c[i]) * 0x100000001b3ull;
  return h;
}

// A 10 s ride of four bikes, recorded before the contact passes were made
// cheaper (which must not change a bit): bikes 0 and 1 side by side 3 ft
// apart and bike 2 behind bike 0, all steering to the same centreline,
// into bike 3 standing 40 ft ahead, crashed after a second; so tyres,
// frames, riders, crashes and bike-against-bike contacts all take part.
// Expected: each frame's final state and a hash of every body's. A
// deliberate physics change records them again (the test prints them).
const double ride_frames[4][13] = {
    {0x1.6091a6d53ceddp+8, -0x1.512b056c10686p+1, 0x1.c1990592f0191p+9,
     -0x1.702faa2b0d1f5p-1, -0x1.689dbb872c83fp-3, 0x1.92cb85bade7f7p-4, 0x1.54786ea6f296fp-1,
     0x1.68b903a9530b3p-3, 0x1.09a5dd7ba687bp-14, -0x1.2a5f7d31a7fe2p-1,
     -0x1.8bf5c9749b047p-7, -0x1.5b25bb7d552ecp-2, 0x1.403ac04b8a346p-6},
    {0x1.9dca224de55a6p+8, 0x1.0dcc909ad8f03p-5, 0x1.c21a2355d7dc8p+9,
     0x1.35d247d4ad5d8p-1, 0x1.60bc862e6e637p-6, -0x1.970f388831cf3p-1, 0x1.25311d823117fp-5,
     0x1.176b71324af6p+4, 0x1.038b3a3deafbdp-1, 0x1.09bf94c0a5638p+2,
     -0x1.c03e088da0c9bp-2, -0x1.79d5dd8a98a41p-4, -0x1.31ad55315c17p-3},
    {0x1.65a3ce384b945p+8, -0x1.110c6e93b7f4fp+1, 0x1.c1980b2aa0dfp+9,
     -0x1.1a2f6ca5a4288p-2, 0x1.2380405f63bacp-1, -0x1.54cbc54cf8d7dp-1, 0x1.95926a626fa1dp-2,
     -0x1.03c2b4dca0c99p-7, 0x1.ed34057e2ab61p-5, -0x1.397df747cc867p-4,
     -0x1.b2da2fcb468fp-5, 0x1.d7568011c4e9p-7, -0x1.d7126f4ee9514p-8},
    {0x1.2c460000fe59p+8, -0x1.d1ef7d3c61357p+1, 0x1.c166ab9c12d9fp+9,
     0x1.2f5d007d76cebp-1, -0x1.5a280a0fee17cp-2, -0x1.c3ec00a489994p-2, 0x1.2a7f2a55d58a5p-1,
     -0x1.b60bf25b6d859p-24, -0x1.daa291fc66226p-21, -0x1.1e7b65ad724aep-22,
     -0x1.4cb1b5981304p-22, 0x1.0100b68dde70ep-26, 0x1.a5f490d309ab2p-23},
};
const uint64_t ride_hash = 0xe45b9638e6621dc5ull;

// The four bikes' ride and its check against the recorded table.
void ride_four_bikes(const std::vector<double> &course, terrain_record *track) {
  float x = (float)course[0], z = (float)course[1];
  bike_record *bikes[4] = {place_on_course(track, 0, x, z, 3), place_on_course(track, 1, x, z + 3, 3),
                           place_on_course(track, 2, x, z, -6), place_on_course(track, 3, x, z + 1.5f, 40)};
  for (bike_record *b : bikes)
    ASSERT_NE(b, nullptr);
  for (int t = 0; t < 10 * 128; t++) {
    if (t == 128)
      bike_crash(bikes[3]);
    for (bike_record *b : bikes) {
      if (b->slot == 3)
        continue;  // stands in the way
      const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
      double station;
      polyline_distance(course, p[0], p[2], &station);
      steer_along_course(b, course, station);
    }
    race_tic();
  }
  std::string table;
  int same = 1;
  uint64_t hash = 0xcbf29ce484222325ull;
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < BIKE_BODY_COUNT; j++) {
      double s[13];
      body_state(bikes[i]->bodies[j], s);
      hash = state_hash(s, 13, hash);
      if (j != BIKE_FRAME)
        continue;
      // Position, rotation, velocity and angular velocity a line each.
      for (int k = 0; k < 13; k++) {
        char text[40];
        snprintf(text, sizeof text, "%s%a%s", k == 0 ? "    {" : k == 3 || k == 7 || k == 10 ? "     " : " ",
                 s[k], k == 12 ? "},\n" : k == 2 || k == 6 || k == 9 ? ",\n" : ",");
        table += text;
      }
      if (memcmp(s, ride_frames[i], sizeof s) != 0)
        same = 0;
    }
  }
  char text[40];
  snprintf(text, sizeof text, "0x%016llxull", (unsigned long long)hash);
  EXPECT_TRUE(same && hash == ride_hash) << "frames:\n" << table << "hash " << text;
}

TEST_F(RideDefaultTrack, FourBikesEndTenSecondsBitForBitAsRecorded) { ride_four_bikes(course, track); }

// The same ride with each bike's ground contacts on one of four threads.
TEST_F(RideDefaultTrack, FourBikesOnFourWorkerThreadsEndAsRecorded) {
  int32_t threads = worker_pool_threads(), per_thread = race_tic_bikes_per_thread;
  worker_pool_set_threads(4);
  race_tic_bikes_per_thread = 1;
  ride_four_bikes(course, track);
  worker_pool_set_threads(threads);
  race_tic_bikes_per_thread = per_thread;
}

}  // namespace
