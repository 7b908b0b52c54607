// Writes the compiled bike model table: one C++ initialiser per model of
// data/bikes.txt, in file order, included by bike/bike_info.cpp. A table
// whose bytes did not change is left untouched, so the bike library
// rebuilds only for a real change.
//
//   bike_tablegen DATA_FILE OUTPUT_FILE
#include "bike/bike_info.h"
#include "tools/bike_rows.h"
#include "tools/data_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Number of models the compiled table holds; main refuses a data file with any other number of
// rows.
static const size_t MODEL_COUNT = BIKE_INFO_COUNT;

// A float literal that reads back as the same float.
static std::string literal(double v) {
  // Narrowed to float first, so the loop looks for text that matches the stored float and not the
  // wider double. 0.1 already passes at six digits, and nine are enough for any finite float.
  float f = (float)v;
  char text[64];
  // The shortest text that reads back as the same float.
  for (int digits = 6; digits <= 9; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, (double)f);
    if (strtof(text, nullptr) == f)
      break;
  }
  std::string s = text;
  // A bare integer can't carry the f suffix in C++, so 12 becomes 12.0f; 1e+06 has an exponent and
  // needs no ".0".
  if (s.find_first_of(".e") == std::string::npos)
    s += ".0";
  return s + "f";
}

// Braced list of count values starting at index from; the caller keeps from + count within v.
static std::string numbers(const std::vector<double> &v, size_t from, size_t count) {
  std::string s = "{";
  for (size_t i = 0; i < count; i++)
    s += (i ? ", " : "") + literal(v[from + i]);
  return s + "}";
}

static std::string quoted(const std::string &text) { return "\"" + text + "\""; }

// Walks bike_fields in declaration order, the order designated initialisers must follow, and takes
// the numbers of field f from row.numbers[f].
static std::string row_text(const bike_row &row) {
  std::string s = "    {\n";
  for (int f = 0; f < bike_field_count; f++) {
    const bike_field &field = bike_fields[f];
    std::string name = field.name;
    std::string value;
    const std::vector<double> &v = row.numbers[f];
    // Text fields are matched by name before any count test, because their values come from the
    // row's own strings and not from v.
    if (name == "id") {
      value = quoted(row.id);
    } else if (name == "engine_class") {
      value = quoted(row.engine_class);
    } else if (name == "files") {
      value = "{";
      for (size_t i = 0; i < row.files.size(); i++)
        value += (i ? ",\n                " : "") + quoted(row.files[i]);
      value += "}";
    } else if (field.c_type && std::string(field.c_type) == "wheel") {
      // A wheel record takes eight numbers: the first three form an inner array and five scalars
      // follow, as in {{a, b, c}, d, e, f, g, h}.
      value = "{" + numbers(v, 0, 3);
      for (int i = 3; i < 8; i++)
        value += ", " + literal(v[i]);
      value += "}";
    } else if (field.count == 1) {
      value = literal(v[0]);
    } else if (field.rows > 1) {
      // With count 6 and rows 2, per is 3 and the value becomes {{v0, v1, v2}, {v3, v4, v5}}.
      size_t per = (size_t)(field.count / field.rows);
      value = "{";
      for (int r = 0; r < field.rows; r++)
        value += (r ? ", " : "") + numbers(v, per * r, per);
      value += "}";
    } else {
      value = numbers(v, 0, (size_t)field.count);
    }
    s += "        ." + name + " = " + value + ",\n";
  }
  return s + "    },\n";
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bike_tablegen DATA_FILE OUTPUT_FILE\n");
    return 1;
  }
  std::vector<bike_row> rows;
  std::string error;
  if (!bike_rows_read(argv[1], &rows, &error)) {
    fprintf(stderr, "bike_tablegen: %s\n", error.c_str());
    return 1;
  }
  if (rows.size() != MODEL_COUNT) {
    fprintf(stderr, "bike_tablegen: %s holds %zu models, the table %zu\n", argv[1], rows.size(), MODEL_COUNT);
    return 1;
  }
  // Compares each id with those before it, so a repeated model stops the build before anything is
  // written.
  for (size_t i = 0; i < rows.size(); i++)
    for (size_t j = 0; j < i; j++)
      if (rows[i].id == rows[j].id) {
        fprintf(stderr, "bike_tablegen: model '%s' listed twice\n", rows[i].id.c_str());
        return 1;
      }
  std::string text =
      "// Made by tools/bike_table from data/bikes.txt at build time; never\n"
      "// edit it by hand. One bike_info initialiser per model, in table order.\n";
  for (const bike_row &row : rows)
    text += row_text(row);
  return data_write_file(argv[2], text) ? 0 : 1;
}
