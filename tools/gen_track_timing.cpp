// Timing and racing lines of the default track, from its centreline: the
// "timing_gates" file (a row of starting gates across the start straight,
// checkpoints along the course, the first-lap and normal-lap lists), the
// three racing-line files "lines_novice", "lines_amateur" and
// "lines_expert", and the starting gate's model, texture and shape.
//
// A racing line follows a centreline offset sideways at the speed a rider
// of that skill holds there: limited by the bend's radius and the grip
// (v^2 / R <= grip x 32), by the skill's top speed, by the features (a
// bump speed through whoops and rollers, a take-off speed into each
// tabletop whose flight lands softly on the landing face) and by how hard
// it accelerates and brakes; samples every 32 tics, leaning atan(v^2 / 32R)
// into the bend, the speed negated over that flight. Each
// section's line is the stretch of that sample stream between its gates.
// A checkpoint starts a section only where every line ending there joins
// the line after it under the computer riders' transition rule (the
// check below repeats that rule in single precision, as the game runs
// it); the others are timed only. Deterministic: no random numbers.
#include "tools/course.h"
#include "tools/data_generators.h"
#include "tools/track_ground.h"
#include "tools/zm_builder.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double SAMPLE_SECONDS = 0.25;  // 32 tics
constexpr double FRAME_HEIGHT = 1.98;    // the bike frame above the ground at rest
constexpr double GATE_STATION = 12;      // the row of gates, past the finish line at 0
constexpr int GATES = 8;
constexpr double GATE_SPACING = 3;
constexpr double CHECKPOINT_SPACING = 75;
constexpr double SECTION_LENGTH = 140;  // shortest line section, feet
constexpr int TESTS = 8;  // runs the lines come with, enough for the lap plans

struct skill {
  const char *file;
  double top, grip, accel, brake;  // ft/s, share of g, ft/s^2, ft/s^2
};
const skill skills[3] = {
    {"lines_novice", 44, 0.55, 10, 14},
    {"lines_amateur", 54, 0.7, 14, 18},
    {"lines_expert", 64, 0.85, 18, 22},
};
// The hardest landing a line may ask for: the speed into the ground
// across it, ft/s (a drop of about four feet).
constexpr double LANDING_SPEED = 16;
const double offsets[3] = {-3, 0, 3};  // feet right of the centreline

struct sample {
  float x, y, z, speed, lean;
};

// One rider's path along an offset centreline: a point every foot of
// centreline from station s0, with speed and elapsed time.
struct stream_path {
  double s0;
  std::vector<double> x, z, along, curvature, speed, time;
  std::vector<int> airborne;
};

double centre_curvature(const course *c, double s) { return course_turn(c, s - 6, s + 6) / 12.0; }

// A rider's flight over a tabletop: the speed held up its take-off face
// and where (feet from the face's foot) it leaves and meets the ground.
struct flight {
  double speed, takeoff, landing;  // takeoff == landing: it stays on the ground
};

// The flight at speed v along the profile offset feet right of the
// centreline: a point held at v on the ground leaves it where the face
// bends away faster than gravity can follow, then flies until it meets
// the ground again. 1 when the landing is soft enough and on or before
// the middle of the landing face.
int tabletop_flight(const course *c, const course_feature &f, double offset, double v, flight *out) {
  auto y = [&](double u) { return course_profile(c, f.s0 + u, offset); };
  const double du = 0.25, end = f.up + f.top + f.down;
  out->speed = v;
  out->takeoff = out->landing = end;
  for (double u = 0; u < end; u += du) {
    double y0 = y(u), slope = (y(u + du) - y(u - du)) / (2 * du), bend = (y(u + du) - 2 * y0 + y(u - du)) / (du * du);
    double k = 1 + slope * slope;
    if (!(bend < 0 && v * v * -bend / (k * std::sqrt(k)) > 32 / std::sqrt(k)))
      continue;
    double vx = v / std::sqrt(k), vy = v * slope / std::sqrt(k), x = u, h = y0;
    const double dt = 1.0 / 512;
    do {
      x += vx * dt;
      h += vy * dt - 16 * dt * dt;
      vy -= 32 * dt;
      // Just past the take-off the flight and the face part slowly.
    } while ((x < u + 1 || h > y(x)) && x < end + 200);
    double ground_slope = (y(x + du) - y(x - du)) / (2 * du), a = std::atan(ground_slope);
    double into = vx * std::sin(a) - vy * std::cos(a);
    out->takeoff = u;
    out->landing = x;
    return into <= LANDING_SPEED && x <= f.up + f.top + 0.5 * f.down;
  }
  return 1;
}

// The fastest flight of at most top over the tabletop (the slowest tried,
// 10 ft/s, when none lands well).
flight tabletop_plan(const course *c, const course_feature &f, double offset, double top) {
  flight out;
  for (double v = top; v > 10; v -= 0.5)
    if (tabletop_flight(c, f, offset, v, &out))
      return out;
  tabletop_flight(c, f, offset, 10, &out);
  return out;
}

// The speed over a run of bumps at which the wheels still follow them:
// a bump of height H and length P bends down at most 16 H / P^2 per foot
// (the crest of 16 t^2 (1 - t)^2), which gravity follows up to
// v^2 = 32 P^2 / (16 H); a tenth below that.
double bump_speed(const course_feature &f) {
  return 0.9 * std::sqrt(32 * f.period * f.period / (16 * f.height));
}

// Offset of station s past station from, wrapped into the lap.
double past(const course *c, double s, double from) { return course_wrap(c, s - from); }

// What the course's features ask of a line at station s: the speed limit
// (ft/s) and whether the rider is in the air there.
struct feature_rule {
  double limit;
  int airborne;
};
feature_rule feature_rule_at(const course *c, const std::vector<flight> &flights, const skill &k, double s) {
  feature_rule r = {k.top, 0};
  for (size_t i = 0; i < c->features.size(); i++) {
    const course_feature &f = c->features[i];
    // Settled a little before the feature starts.
    double u = past(c, s, f.s0 - 6) - 6;
    if (f.kind == COURSE_WHOOPS || f.kind == COURSE_RHYTHM) {
      if (u <= f.s1 - f.s0 + 4)
        r.limit = std::fmin(r.limit, bump_speed(f));
    } else if (f.kind == COURSE_TABLETOP) {
      const flight &j = flights[i];
      if (u <= j.takeoff)
        r.limit = std::fmin(r.limit, j.speed);
      if (u > j.takeoff && u < j.landing)
        r.airborne = 1;
    }
  }
  return r;
}

// The path from station s0 over length feet, starting at speed v0 (a
// standing start) or, with v0 < 0, at the speed the lap itself carries.
stream_path build_path(const course *c, const skill &k, double offset, double s0, double length, double v0) {
  stream_path p;
  p.s0 = s0;
  int n = (int)std::ceil(length) + 1;
  std::vector<double> limit(n);
  std::vector<flight> flights(c->features.size());
  for (size_t i = 0; i < c->features.size(); i++)
    if (c->features[i].kind == COURSE_TABLETOP)
      flights[i] = tabletop_plan(c, c->features[i], offset, k.top);
  for (int i = 0; i < n; i++) {
    double s = s0 + i, x, z, tx, tz;
    course_at(c, s, &x, &z, &tx, &tz);
    p.x.push_back(x - tz * offset);
    p.z.push_back(z + tx * offset);
    double kc = centre_curvature(c, s);
    double kp = kc / (1.0 - offset * kc);
    p.curvature.push_back(kp);
    feature_rule rule = feature_rule_at(c, flights, k, s);
    limit[i] = std::fabs(kp) > 1e-9 ? std::fmin(rule.limit, std::sqrt(k.grip * 32.0 / std::fabs(kp))) : rule.limit;
    p.airborne.push_back(rule.airborne);
  }
  p.along.assign(n, 0);
  for (int i = 1; i < n; i++)
    p.along[i] = p.along[i - 1] + std::hypot(p.x[i] - p.x[i - 1], p.z[i] - p.z[i - 1]);
  // Acceleration forward, braking backward; a lap without a standing start
  // runs three times round so its speed at s0 is the lap's own.
  std::vector<double> v = limit;
  int rounds = v0 < 0 ? 3 : 1;
  for (int r = 0; r < rounds; r++) {
    for (int i = 0; i < n; i++) {
      double prev = i > 0 ? v[i - 1] : (v0 >= 0 ? v0 : v[n - 1]);
      double d = i > 0 ? p.along[i] - p.along[i - 1] : 1.0;
      v[i] = std::fmin(v[i], std::sqrt(prev * prev + 2 * k.accel * d));
    }
    for (int i = n - 1; i >= 0; i--) {
      double next = i + 1 < n ? v[i + 1] : v[0];
      if (i + 1 >= n && v0 >= 0)
        continue;
      double d = i + 1 < n ? p.along[i + 1] - p.along[i] : 1.0;
      v[i] = std::fmin(v[i], std::sqrt(next * next + 2 * k.brake * d));
    }
  }
  p.speed = v;
  p.time.assign(n, 0);
  for (int i = 1; i < n; i++) {
    double mean = std::fmax(0.5 * (v[i] + v[i - 1]), 3.0);
    p.time[i] = p.time[i - 1] + (p.along[i] - p.along[i - 1]) / mean;
  }
  return p;
}

// Time on the path at centreline station s (s0 .. s0 + length).
double time_at(const stream_path &p, double s) {
  double u = s - p.s0;
  int i = (int)std::floor(u);
  if (i < 0)
    return 0;
  if (i + 1 >= (int)p.time.size())
    return p.time.back();
  return p.time[i] + (u - i) * (p.time[i + 1] - p.time[i]);
}

sample sample_at(const course *c, const track_ground *g, const stream_path &p, double t) {
  size_t i = 0, hi = p.time.size() - 1;
  while (i + 1 < hi && p.time[i + 1] <= t) {
    size_t step = (hi - i) / 2;
    if (step < 1)
      step = 1;
    i = p.time[i + step] <= t ? i + step : i + 1;
  }
  double w = p.time[i + 1] > p.time[i] ? (t - p.time[i]) / (p.time[i + 1] - p.time[i]) : 0;
  w = std::fmin(std::fmax(w, 0.0), 1.0);
  auto mix = [&](const std::vector<double> &a) { return a[i] + w * (a[i + 1] - a[i]); };
  double x = mix(p.x), z = mix(p.z), v = mix(p.speed), kp = mix(p.curvature);
  sample s;
  s.x = (float)x;
  s.z = (float)z;
  s.y = (float)(track_ground_height(g, x, z) + FRAME_HEIGHT);
  // A right turn (kp > 0) leans the bike to the right: a negative lean.
  s.lean = (float)-std::atan(v * v * kp / 32.0);
  s.speed = (float)(p.airborne[i] ? -v : v);
  (void)c;
  return s;
}

// The samples of the path between stations sa and sb: from sa every 0.25 s
// up to the first sample at or past sb; *tics = the time from sa to sb.
std::vector<sample> cut(const course *c, const track_ground *g, const stream_path &p, double sa, double sb, int *tics) {
  double ta = time_at(p, sa), tb = time_at(p, sb);
  std::vector<sample> out;
  for (int j = 0;; j++) {
    double t = ta + j * SAMPLE_SECONDS;
    out.push_back(sample_at(c, g, p, t));
    if (t >= tb)
      break;
  }
  *tics = (int)std::lround((tb - ta) * 128.0);
  return out;
}

// The computer riders' transition rule, in the game's single precision:
// b continues the bend a ends in.
int joins(const std::vector<sample> &a, const std::vector<sample> &b) {
  if (a.size() < 3 || b.size() < 2)
    return 0;
  const sample &p = a[a.size() - 3], &q = a[a.size() - 2], &r = a[a.size() - 1];
  float mx = 0.5f * (p.x + q.x), mz = 0.5f * (p.z + q.z);
  float nx = 0.5f * (q.x + r.x), nz = 0.5f * (q.z + r.z);
  float wx = q.z - p.z, wz = p.x - q.x;
  float e = 0.5f * (r.x - q.x), f = 0.5f * (r.z - q.z);
  float den = e * wx + wz * f;
  float l = std::fabs(den) <= 1e-6f ? 1000000.0f : ((nx - mx) * e + (nz - mz) * f) / den;
  float ox = mx + l * wx, oz = mz + l * wz;
  auto dist = [&](const sample &s) { return std::hypot((double)ox - s.x, (double)oz - s.z); };
  double radius = dist(r), d0 = dist(b[0]);
  double lo = std::fmax(radius - 2.5, 0.0);
  // A margin inside the game's limits keeps rounding from deciding.
  return std::fabs(r.speed) <= std::fabs(b[0].speed) + 14.0f && d0 >= lo + 0.25 && d0 <= radius + 2.25 &&
         std::fabs(dist(b[1]) - d0) <= 1.75;
}

// A rider bends the last five points of its path onto a smooth curve into
// the next line unless either end of that join is airborne; a line also
// ends a little past its gate. So a section may end only where the last
// six samples of the line ending there and the first two of the next lie
// on the ground.
int grounded_join(const std::vector<sample> &a, const std::vector<sample> &b) {
  for (size_t i = a.size() > 6 ? a.size() - 6 : 0; i < a.size(); i++)
    if (a[i].speed < 0)
      return 0;
  for (size_t i = 0; i < 2 && i < b.size(); i++)
    if (b[i].speed < 0)
      return 0;
  return joins(a, b);
}

struct line_out {
  std::vector<sample> points;
  int time_a, time_b;
};

std::string line_text(const line_out &l) {
  std::string t = data_format("%d %d %d %d %d %d %d %d %d\n", (int)l.points.size(), l.time_a, l.time_b, TESTS, l.time_a,
                         l.time_b, TESTS * l.time_a, TESTS * l.time_b, 0);
  for (const sample &s : l.points)
    t += data_format("[%f %f %f] %f %f\n", s.x, s.y, s.z, s.speed, s.lean);
  return t;
}

// The starting gate: a plate hinged at the ground between two posts, for
// one rider (x across, y up, the riders behind it on +z).
std::string gate_model() {
  zm_model m;
  m.meshes.resize(1);
  zm_mesh &mesh = m.meshes[0];
  mesh.material = 24;
  uv_rect plate = uv_cell(0, 0, 2, 1), post = uv_cell(1, 0, 2, 1);
  zm_box_span(&mesh, -1.35f, 0.0f, -0.06f, 1.35f, 1.7f, 0.06f, plate);
  zm_box_span(&mesh, -1.5f, 0.0f, -0.12f, -1.38f, 1.9f, 0.12f, post);
  zm_box_span(&mesh, 1.38f, 0.0f, -0.12f, 1.5f, 1.9f, 0.12f, post);
  return zm_text(m);
}

// Its texture: the plate's left half in yellow with a dark band, the
// posts' right half in grey.
std::string gate_texture() {
  const int w = 64, h = 32;
  std::string ppm = data_format("P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int band = (y / 4) % 2;
      if (x < w / 2)
        ppm += band ? std::string("\xe8\xc0\x20", 3) : std::string("\x30\x30\x30", 3);
      else
        ppm += std::string("\x90\x90\x98", 3);
    }
  return ppm;
}

std::string gate_shape() {
  std::string t = "5\n";
  for (int i = 0; i < 5; i++)
    t += data_format("%.6g 0.9 0 0.35 0.8 10000 200\n", -1.1 + 0.55 * i);
  return t;
}

}  // namespace

static int timing_for(data_list *list, const std::string &folder) {
  course c;
  track_ground g;
  if (!track_ground_read(course_source_path(folder).c_str(), &c, &g))
    return 0;
  const std::string dir = c.folder + "/";
  // Checkpoint 0 is the finish line at station 0; the others follow at
  // even spacing, the last well before the finish.
  int count = (int)std::floor((c.length - CHECKPOINT_SPACING / 2) / CHECKPOINT_SPACING) + 1;
  std::vector<double> stations;
  for (int i = 0; i < count; i++)
    stations.push_back(i * c.length / count);
  // Paths: per skill and offset, the standing start from the gates over
  // the first lap and a lap from the finish line that carries its speed.
  double first_length = c.length - GATE_STATION;
  std::vector<stream_path> starts, laps;
  for (const skill &k : skills)
    for (double l : offsets) {
      starts.push_back(build_path(&c, k, l, GATE_STATION, first_length + 4 * CHECKPOINT_SPACING, 0));
      laps.push_back(build_path(&c, k, l, 0, c.length + 4 * CHECKPOINT_SPACING, -1));
    }
  // Boundary stations of the lap (unwrapped from the finish line), taken
  // in order: a checkpoint starts a section when every path's line from
  // the section start so far joins its line out of the checkpoint, on the
  // first lap and on a normal one. (Where a line's samples fall depends
  // on where its section starts, so the walk keeps that start.)
  std::vector<int> plain(count, 0);
  plain[0] = 1;
  double lap_from = 0, first_from = GATE_STATION;
  int tics;
  auto all_join = [&](double s, double next_from, const std::vector<stream_path> &next_lap) {
    for (size_t p = 0; p < laps.size(); p++) {
      std::vector<sample> out_of = cut(&c, &g, next_lap[p], next_from, next_from + CHECKPOINT_SPACING, &tics);
      if (!grounded_join(cut(&c, &g, laps[p], lap_from, s, &tics), out_of) ||
          !grounded_join(cut(&c, &g, starts[p], first_from, s, &tics),
                 next_from == s ? cut(&c, &g, starts[p], s, s + CHECKPOINT_SPACING, &tics) : out_of))
        return 0;
    }
    return 1;
  };
  for (int i = 1; i < count; i++) {
    double s = stations[i];
    if (s - lap_from < SECTION_LENGTH)
      continue;
    plain[i] = all_join(s, s, laps);
    if (plain[i])
      lap_from = first_from = s;
  }
  if (!all_join(c.length, 0.0, laps))
    fprintf(stderr, "gen_track_timing: warning: the lines do not join at the finish line\n");
  // Lists: checkpoints 1 .. count - 1, then the finish 0, on both laps.
  std::vector<int> order;
  for (int i = 1; i < count; i++)
    order.push_back(i);
  order.push_back(0);
  std::vector<double> bounds;  // boundary stations of a lap from the finish, the finish last
  std::string lap_list;
  for (int i : order) {
    lap_list += data_format("%d ", plain[i] ? i : i + 100000);
    if (plain[i])
      bounds.push_back(i == 0 ? c.length : stations[i]);
  }
  if (bounds.size() < 3) {
    fprintf(stderr, "gen_track_timing: %s: only %d line sections on the lap\n", folder.c_str(), (int)bounds.size());
    return 0;
  }

  std::string timing = "startinggate:\n";
  double x, z, tx, tz;
  course_at(&c, GATE_STATION, &x, &z, &tx, &tz);
  double heading = std::atan2(-tx, -tz);  // the riders face (-sin a, -cos a)
  for (int i = 0; i < GATES; i++) {
    double l = (i - (GATES - 1) / 2.0) * GATE_SPACING;
    double gx = x - tz * l, gz = z + tx * l;
    timing += data_format("[%f %f %f] %f\n", gx, (double)track_ground_height(&g, gx, gz), gz, heading);
  }
  timing += "checkpoints:\n";
  double radius = c.width / 2 + 8;  // the bed and a little of its shoulders
  for (int i = 0; i < count; i++) {
    course_at(&c, stations[i], &x, &z, &tx, &tz);
    timing += data_format("%f [%f %f %f] [%f %f %f]\n", radius, x, (double)track_ground_height(&g, x, z), z, tx, 0.0, tz);
  }
  timing += "firstlap:\n" + lap_list + "\nnormallap:\n" + lap_list + "\n";
  int ok = data_add(list, dir + "timing_gates", timing);

  // Lines: the first lap's sections run from the gates, the normal lap's
  // from the finish line; every section gets one slot per offset.
  int sections = (int)bounds.size() * 2;
  for (int k = 0; ok && k < 3; k++) {
    std::string text = data_format("ct03 %d\n", sections);
    for (int lap = 0; lap < 2; lap++)
      for (size_t b = 0; b < bounds.size(); b++) {
        double sa = b == 0 ? (lap == 0 ? GATE_STATION : 0.0) : bounds[b - 1], sb = bounds[b];
        double sc = b + 1 < bounds.size() ? bounds[b + 1] : c.length + bounds[0];
        text += data_format("%d\n", 3);
        for (int o = 0; o < 3; o++) {
          const stream_path &p = lap == 0 ? starts[k * 3 + o] : laps[k * 3 + o];
          line_out line;
          int tics_next;
          line.points = cut(&c, &g, p, sa, sb, &line.time_a);
          cut(&c, &g, b + 1 < bounds.size() || lap == 1 ? p : laps[k * 3 + o], b + 1 < bounds.size() ? sb : 0.0,
              b + 1 < bounds.size() ? sc : bounds[0], &tics_next);
          line.time_b = line.time_a + tics_next;
          text += line_text(line);
        }
      }
    ok = data_add(list, dir + skills[k].file, text);
  }
  return ok;
}

int gen_track_timing(data_list *list) {
  for (const std::string &folder : course_track_folders())
    if (!timing_for(list, folder))
      return 0;
  return data_add(list, "startgate.zm", gate_model()) && data_add(list, "startgate.ppm", gate_texture()) &&
         data_add(list, "startgate.shp", gate_shape());
}
