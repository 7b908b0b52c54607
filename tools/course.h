// The course of a track as the data builder sees it: read from its source
// (data/<track>/course.txt), the closed centreline through the control
// points, the built features along it (jumps, berms, whoops, rhythm
// section, mud) and the geometry every track generator shares: points and
// directions by station, the nearest centreline point of a ground point,
// and the height the features add to the groomed bed. Stations are feet
// along the centreline from the start line, growing in the direction of
// travel, 0 <= s < length. Lateral offsets are feet from the centreline,
// positive to the right of the direction of travel. World x runs east
// (columns of the height field), z south (rows). Deterministic: polynomials
// and square roots only.
#pragma once

#include <string>
#include <vector>

enum course_kind {
  COURSE_TABLETOP,  // take-off face, flat top, landing face
  COURSE_BERM,      // banked outside of a bend, on the side away from the turn
  COURSE_WHOOPS,    // a run of small equal bumps
  COURSE_RHYTHM,    // a run of larger rollers
  COURSE_MUD,       // a wet, slightly sunken stretch of the bed
};

struct course_feature {
  int kind;
  double s0, s1;     // stations of its start and end (s1 may pass length: it wraps)
  double height;     // feet above the bed (mud: below)
  double up, top, down;  // tabletop: lengths of the take-off face, the top and the landing
  int count;         // whoops and rhythm: bumps
  double period;     // whoops and rhythm: feet from bump to bump
  int side;          // berm: +1 built on the right, -1 on the left
};

// One centreline sample, one per step of about a foot.
struct course_sample {
  double x, z;    // world feet
  double tx, tz;  // unit direction of travel
};

struct course {
  std::string folder;   // track folder in the game data ("rabbithill")
  std::string name;     // display name
  int bits;             // height-field size: N = 2^(bits+1) + 1 points a side
  double spacing;       // feet between grid points
  double extent;        // spacing * 2^(bits+1)
  double width;         // groomed bed, edge to edge
  double dish;          // how far the bed's centre lies below its edges
  double shoulder;      // feet over which the bed's edge blends into natural ground
  double relief;        // scale of the natural ground's swells and banks: 1 rolling, 0 a flat field
  double sun_vector[3], sun_color[3], ambient[3];  // the track's light
  std::vector<double> control;         // control points, x z pairs, in travel order
  std::vector<course_sample> line;     // samples from station 0, `step` apart
  double length;                       // feet round the loop
  double step;                         // length / line.size()
  double start_length;                 // the start straight: stations 0 .. start_length
  double arrow_s;                      // where the painted arrow lies
  std::vector<course_feature> features;
  // Nearest-point search: samples binned into square cells of `cell_size`.
  double cell_size;
  int cells;                           // per side
  std::vector<std::vector<int>> bins;  // cells * cells lists of sample indices
};

// Where a ground point lies against the course.
struct course_place {
  double distance;  // feet to the centreline
  double s;         // station of the nearest centreline point
  double lateral;   // signed distance, positive to the right of travel
};

// The tracks of the default data: their folders under data/, each with
// its course source "course.txt", in the order the generators make them.
const std::vector<std::string> &course_track_folders();
// The course source of a track folder: TORVALE_DATA_DIR/<folder>/course.txt.
std::string course_source_path(const std::string &folder);

// Reads a course source and builds its centreline and features; 1, or 0
// after a message on standard error (unknown key, bad numbers, fewer than
// four control points, a feature that cannot be placed).
int course_read(const char *path, course *c);
// The same from the source text; name is only for messages.
int course_parse(const char *text, const char *name, course *c);

// Station brought into 0 .. length.
double course_wrap(const course *c, double s);
// Centreline point and unit direction at station s (any value; wrapped),
// interpolated between samples.
void course_at(const course *c, double s, double *x, double *z, double *tx, double *tz);
// Station of the centreline point nearest to (x, z) (for placing things by
// map position).
double course_station_of(const course *c, double x, double z);
// The nearest centreline point within max_distance of (x, z); 1 with *out
// filled, 0 when the course passes farther away.
int course_nearest(const course *c, double x, double z, double max_distance, course_place *out);
// Heading change in radians over stations s0 .. s1 (positive: a right turn).
double course_turn(const course *c, double s0, double s1);

// Height the features add to the bed at station s and lateral offset l
// (feet; mud gives a negative value). The dish of the bed is not in it.
double course_profile(const course *c, double s, double l);
// Extra flat width beyond the bed edge on the side of l (a berm's lip), feet.
double course_edge_extra(const course *c, double s, double l);
// How strongly a feature of kind is present at s: 0 outside it, rising to
// 1 inside (berms and mud fade in and out over their ends).
double course_strength(const course *c, int kind, double s);

// Smooth step: 0 below 0, 1 above 1, zero slope at both ends.
double course_smooth(double t);
