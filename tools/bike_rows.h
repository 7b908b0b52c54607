// The rows of the bike model table, read from data/bikes.txt: the values
// every model shares, one block per engine class (its reference row), the
// part-file name patterns and the model list. A model marked "exact" takes
// its class block as it is; every other model is derived from it with
// small per-model differences (masses, spring rates, engine inertia and
// torque within a few percent from a hash of the id, gearing by year).
// Shared by the table generator (tools/bike_table) and the bike art
// generator, so the table and the art name the same files.
#pragma once

#include <string>
#include <vector>

// One field of the compiled record, in declaration order. Text fields
// (count 0) are the id, the class and the file names.
struct bike_field {
  const char *name;
  int count;      // numbers; 0 for a text field
  int rows;       // > 1: an array of rows of count / rows numbers
  const char *c_type;  // "wheel" for the wheel records, else 0
};

extern const bike_field bike_fields[];
extern const int bike_field_count;

struct bike_row {
  std::string id, engine_class, stem, texture;
  int year = 0;
  int exact = 0;
  std::vector<std::string> files;             // 23 "@" names
  std::vector<std::vector<double>> numbers;   // one entry per bike_fields entry
};

// Reads and derives every row of the file, in file order; 1, or 0 with
// *error set ("file:line: what").
int bike_rows_read(const std::string &path, std::vector<bike_row> *rows, std::string *error);

// Smooth curve through (x, y) anchors with no overshoot between them
// (monotone cubic Hermite): the value at x, flat beyond the end anchors.
double bike_monotone_curve(const std::vector<double> &xs, const std::vector<double> &ys, double x);
