// The bikes' collision shapes (".shp" sphere sets) from data/shapes.txt:
// "shape NAME" starts a file, "sphere X Y Z RADIUS" adds a sphere to it,
// "rim NAME R RADIUS" writes a file of eight spheres on the circle of
// radius R about the x axis. Every sphere gets the same surface values.
// Numbers are written with a fixed format, so the files come out the same
// on every build.
#include "tools/data_generators.h"

#include <cmath>
#include <cstdio>
#include <cstring>

static const char friction[] = "0.8", stiffness[] = "10000", damping[] = "200";

struct shape_text {
  std::string name;
  std::vector<std::string> spheres;
};

static std::string sphere_line(double x, double y, double z, double radius) {
  char line[160];
  // Round to micro-feet first so -0 and tiny sine residues print as 0.
  auto q = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
  snprintf(line, sizeof line, "%.6g %.6g %.6g %.6g %s %s %s\n", q(x), q(y), q(z), q(radius), friction, stiffness,
           damping);
  return line;
}

static int fail(int line_number, const char *why) {
  fprintf(stderr, "gen_shapes: data/shapes.txt line %d: %s\n", line_number, why);
  return 0;
}

int gen_shapes(data_list *list) {
  FILE *f = fopen(TORVALE_DATA_DIR "/shapes.txt", "rb");
  if (!f) {
    fprintf(stderr, "gen_shapes: can't read data/shapes.txt\n");
    return 0;
  }
  std::vector<shape_text> shapes;
  char line[512];
  int n = 0, ok = 1;
  while (ok && fgets(line, sizeof line, f)) {
    n++;
    char word[32], name[128];
    double x, y, z, radius;
    if (sscanf(line, " %31s", word) != 1 || word[0] == '#')
      continue;
    if (!strcmp(word, "shape")) {
      if (sscanf(line, " shape %127s", name) != 1)
        ok = fail(n, "shape without a name");
      else
        shapes.push_back({name, {}});
    } else if (!strcmp(word, "sphere")) {
      if (shapes.empty())
        ok = fail(n, "sphere before any shape");
      else if (sscanf(line, " sphere %lf %lf %lf %lf", &x, &y, &z, &radius) != 4 || !(radius > 0))
        ok = fail(n, "bad sphere");
      else
        shapes.back().spheres.push_back(sphere_line(x, y, z, radius));
    } else if (!strcmp(word, "rim")) {
      double R;
      if (sscanf(line, " rim %127s %lf %lf", name, &R, &radius) != 3 || !(R > 0) || !(radius > 0)) {
        ok = fail(n, "bad rim");
      } else {
        shapes.push_back({name, {}});
        for (int k = 0; k < 8; k++) {
          double a = k * M_PI / 4;
          shapes.back().spheres.push_back(sphere_line(0, R * std::cos(a), R * std::sin(a), radius));
        }
      }
    } else {
      ok = fail(n, "unknown line");
    }
  }
  fclose(f);
  for (size_t i = 0; ok && i < shapes.size(); i++) {
    std::string text = std::to_string(shapes[i].spheres.size()) + "\n";
    for (const std::string &s : shapes[i].spheres)
      text += s;
    ok = data_add(list, shapes[i].name, text);
  }
  return ok;
}
