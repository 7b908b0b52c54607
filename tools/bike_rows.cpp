// Reading data/bikes.txt and deriving the model rows (tools/bike_rows.h).
#include "tools/bike_rows.h"

#include "tools/data_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

// In the order of bike_info's fields (bike/bike_info.h).
const bike_field bike_fields[] = {
    {"id", 0, 1, nullptr},
    {"engine_class", 0, 1, nullptr},
    {"front_wheel", 8, 1, "wheel"},
    {"rear_wheel", 8, 1, "wheel"},
    {"frame_position", 3, 1, nullptr},
    {"frame_mass", 1, 1, nullptr},
    {"frame_size", 3, 1, nullptr},
    {"fork_upper_position", 3, 1, nullptr},
    {"swingarm_position", 3, 1, nullptr},
    {"swingarm_pivot", 3, 1, nullptr},
    {"fork_lower_position", 3, 1, nullptr},
    {"fork_leg_spacing", 1, 1, nullptr},
    {"fork_leg_length", 1, 1, nullptr},
    {"fork_mass", 1, 1, nullptr},
    {"fork_spring_rate", 2, 1, nullptr},
    {"fork_preload", 2, 1, nullptr},
    {"fork_oil_level", 2, 1, nullptr},
    {"fork_compression", 1, 1, nullptr},
    {"fork_slow_compression", 1, 1, nullptr},
    {"fork_rebound", 1, 1, nullptr},
    {"fork_slow_rebound", 1, 1, nullptr},
    {"fork_travel", 1, 1, nullptr},
    {"swingarm_mass", 1, 1, nullptr},
    {"shock_spring_rate", 2, 1, nullptr},
    {"shock_preload", 2, 1, nullptr},
    {"shock_compression", 1, 1, nullptr},
    {"shock_slow_compression", 1, 1, nullptr},
    {"shock_rebound", 1, 1, nullptr},
    {"shock_slow_rebound", 1, 1, nullptr},
    {"linkage_break_value", 1, 1, nullptr},
    {"linkage_end_value", 1, 1, nullptr},
    {"swingarm_travel", 1, 1, nullptr},
    {"linkage_break", 1, 1, nullptr},
    {"linkage_slope_start", 1, 1, nullptr},
    {"linkage_slope_break", 1, 1, nullptr},
    {"linkage_slope_end", 1, 1, nullptr},
    {"primary_reduction", 1, 1, nullptr},
    {"front_sprocket", 1, 1, nullptr},
    {"rear_sprocket", 1, 1, nullptr},
    {"gear_ratios", 6, 1, nullptr},
    {"engine_inertia", 1, 1, nullptr},
    {"drivetrain_stiffness", 1, 1, nullptr},
    {"drivetrain_damping", 1, 1, nullptr},
    {"engine_braking", 50, 1, nullptr},
    {"torque", 50, 1, nullptr},
    {"downshift_rpm", 1, 1, nullptr},
    {"upshift_rpm", 1, 1, nullptr},
    {"rev_limit_rpm", 1, 1, nullptr},
    {"rider_offset_axis", 3, 1, nullptr},
    {"rider_position", 3, 1, nullptr},
    {"rider_offset_min", 1, 1, nullptr},
    {"rider_offset_max", 1, 1, nullptr},
    {"rider_mass", 1, 1, nullptr},
    {"files", 0, 1, nullptr},
    {"head", 3, 1, nullptr},
    {"shoulders", 6, 2, nullptr},
    {"hips", 6, 2, nullptr},
    {"grips", 6, 2, nullptr},
    {"pegs", 6, 2, nullptr},
    {"upper_arm_length", 1, 1, nullptr},
    {"forearm_length", 1, 1, nullptr},
    {"thigh_length", 1, 1, nullptr},
    {"shin_length", 1, 1, nullptr},
    {"bone_rest", 27, 9, nullptr},
};
// Taken from the table itself; a row's numbers vector has this many entries, indexed like
// bike_fields. A count of 0 marks a text field, which has no numbers.
const int bike_field_count = (int)(sizeof bike_fields / sizeof bike_fields[0]);

static const int FILE_COUNT = 23;
static const char *const classes[] = {"50", "125", "250", "250f", "450f"};

// A piecewise cubic through the anchors, held at the first and last value outside them. xs must
// rise strictly and ys must be as long as xs. With anchors 0:0, 1000:10 and 2000:10, x = 500 gives
// 6.25: half of 10 from the end values, plus 1.25 from the start slope of 0.01.
double bike_monotone_curve(const std::vector<double> &xs, const std::vector<double> &ys, double x) {
  size_t n = xs.size();
  if (n == 0)
    return 0;
  if (x <= xs[0])
    return ys[0];
  if (x >= xs[n - 1])
    return ys[n - 1];
  // The search needs no bound check, because x is already known to lie below the last anchor.
  size_t k = 0;
  while (x > xs[k + 1])
    k++;
  // Fritsch-Carlson tangents: zero at a local extremum or a flat run, so
  // the curve never leaves the range of the two anchors around it and
  // peaks stay where the anchors put them.
  auto secant = [&](size_t i) { return (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]); };
  auto tangent = [&](size_t i) {
    if (i == 0)
      return secant(0);
    if (i == n - 1)
      return secant(n - 2);
    double a = secant(i - 1), b = secant(i);
    // Slopes of opposite sign, or a zero slope, mean an extremum or a flat run. This also keeps
    // zero out of the divisions below.
    if (a * b <= 0)
      return 0.0;
    // A weighted harmonic mean of the two slopes, which leans towards the gentler one. With evenly
    // spaced anchors, slopes of 1 and 3 give 1.5, not 2.
    double wa = 2 * (xs[i + 1] - xs[i]) + (xs[i] - xs[i - 1]);
    double wb = (xs[i + 1] - xs[i]) + 2 * (xs[i] - xs[i - 1]);
    return (wa + wb) / (wa / a + wb / b);
  };
  double h = xs[k + 1] - xs[k];
  double d = secant(k);
  double m0 = tangent(k), m1 = tangent(k + 1);
  // End tangents from the one-sided secant may overshoot; limit them.
  if (d == 0) {
    // A flat segment needs both tangents at zero, and the ratios in the other branch would divide
    // by zero.
    m0 = m1 = 0;
  } else {
    if (m0 / d > 3)
      m0 = 3 * d;
    if (m1 / d > 3)
      m1 = 3 * d;
    if (m0 / d < 0)
      m0 = 0;
    if (m1 / d < 0)
      m1 = 0;
  }
  // t is the position within the segment, from 0 to 1. The cubic Hermite weights below give
  // exactly ys[k] at 0 and ys[k + 1] at 1; the tangents are multiplied by h because they are
  // slopes per unit of x, not of t.
  double t = (x - xs[k]) / h;
  double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * m0 + (-2 * t3 + 3 * t2) * ys[k + 1] +
         (t3 - t2) * h * m1;
}

namespace {

// Values from the source keyed by field name: one block for the shared lines and one for each
// class.
struct source_block {
  std::map<std::string, std::vector<double>> values;
  std::vector<double> anchor_x, anchor_y;  // torque anchors, when given so
};

// A parsed model line, kept until the whole source has been read. The line number lets errors
// found later still point at it.
struct model_line {
  std::string id, engine_class, stem, texture;
  int year = 0, exact = 0, line = 0;
};

// Gives -1 for an unknown name. The parser checks for that, but derive does not, so the names used
// there must stay in bike_fields.
int field_index(const std::string &name) {
  for (int i = 0; i < bike_field_count; i++)
    if (name == bike_fields[i].name)
      return i;
  return -1;
}

int class_ok(const std::string &c) {
  for (const char *k : classes)
    if (c == k)
      return 1;
  return 0;
}

// A hash of the text and a salt, as a number in [-1, 1].
double spread(const std::string &text, uint32_t salt) {
  // FNV-1a over the id's bytes. The result depends only on text and salt, so a model gets the same
  // variation on every run, while renaming it changes its numbers.
  uint32_t h = 2166136261u;
  for (unsigned char ch : text)
    h = (h ^ ch) * 16777619u;
  return (double)(data_hash(h, salt) >> 8) / (double)(1u << 23) - 1.0;
}

// Rounded to a few significant digits, as a hand-written table would be.
double round_to(double v, int digits) {
  if (v == 0)
    return 0;
  // The exponent of the leading digit sets the scale. For 0.012345 and 3 digits, floor(log10) is
  // -2, the scale is 10000, and 123.45 rounds to 123, giving 0.0123. Zero has no logarithm, hence
  // the early return.
  double scale = pow(10.0, digits - 1 - (int)floor(log10(fabs(v))));
  return round(v * scale) / scale;
}

std::string replace_all(std::string text, const std::string &what, const std::string &with) {
  // The search resumes after the inserted text, so a replacement that contains the pattern can't
  // loop forever.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The year in a "(YYYY)" suffix of the id, 0 when none.
int id_year(const std::string &id) {
  size_t open = id.find('(');
  // The six characters are the brackets and four digits. atoi stops at the closing bracket, and
  // anything that isn't a plausible year is refused by the range check in bike_rows_read.
  if (open == std::string::npos || id.size() < open + 6 || id.back() != ')')
    return 0;
  return atoi(id.c_str() + open + 1);
}

// Changes a derived model makes to its class's reference row.
void derive(std::vector<std::vector<double>> *numbers, const model_line &m, int reference_year) {
  // Returns a reference into the row, so the edits below change it in place. Every numeric field
  // must already be filled in. Each scaled field uses its own salt, so that the variations are
  // independent of one another.
  auto field = [&](const char *name) -> std::vector<double> & { return (*numbers)[field_index(name)]; };
  auto scale = [&](const char *name, double factor, int digits) {
    for (double &v : field(name))
      v = round_to(v * factor, digits);
  };
  const std::string &id = m.id;
  scale("frame_mass", 1 + 0.03 * spread(id, 1), 6);
  scale("fork_mass", 1 + 0.02 * spread(id, 2), 6);
  scale("swingarm_mass", 1 + 0.03 * spread(id, 3), 6);
  scale("fork_spring_rate", 1 + 0.03 * spread(id, 4), 9);
  scale("shock_spring_rate", 1 + 0.03 * spread(id, 5), 9);
  scale("engine_inertia", 1 + 0.03 * spread(id, 6), 4);
  // Later engines make a little more torque; the curve keeps the rpm of
  // its peak and of its zero crossing, only the driving part scales.
  int dy = m.year - reference_year;
  // Ten years after the reference adds 0.04, and the id moves the gain by up to 0.025 either way.
  // The limits keep the total within 6 percent of the reference whatever the gap in years.
  double gain = 1 + 0.025 * spread(id, 7) + 0.004 * dy;
  if (gain < 0.94)
    gain = 0.94;
  if (gain > 1.06)
    gain = 1.06;
  for (double &v : field("torque"))
    if (v > 0)
      v = round_to(v * gain, 4);
  // Gearing by model year: the final drive moves by a tooth, and every
  // other year's gearbox spaces gears two to five a little closer or wider.
  field("rear_sprocket")[0] += (double)((m.year + (int)(spread(id, 8) * 7 + 7)) % 3) - 1;
  // Gives -1, 0 or 1, changing every second year: 2004 and 2005 give -1, 2006 and 2007 give 0. The
  // change grows with the gear index, so first gear stays put and at -1 the entry at index 4 is
  // multiplied by 0.985. Zero entries stay zero.
  int spacing = ((m.year / 2) % 3) - 1;
  std::vector<double> &gears = field("gear_ratios");
  for (size_t i = 1; i < gears.size(); i++)
    if (gears[i] > 0)
      gears[i] = round_to(gears[i] * (1 + 0.015 * spacing * (double)i / 4), 7);
  // Newer four-strokes rev a little higher.
  if (m.engine_class == "250f" || m.engine_class == "450f") {
    // 50 rpm per year, capped at 500 either way; a model older than the reference goes down. Both
    // limits move by the same amount, so the gap between them is kept.
    double more = 50.0 * (dy > 10 ? 10 : dy < -10 ? -10 : dy);
    field("upshift_rpm")[0] += more;
    field("rev_limit_rpm")[0] += more;
  }
}

// Returns 0 so that a caller can report and leave in one statement.
int fail(std::string *error, const std::string &path, int line, const std::string &what) {
  *error = path + ":" + std::to_string(line) + ": " + what;
  return 0;
}

int parse_number(const std::string &word, double *out) {
  char *end = nullptr;
  *out = strtod(word.c_str(), &end);
  // The whole word must be a finite number: "12x", an empty word, "inf" and "nan" are all refused.
  return end != word.c_str() && *end == 0 && std::isfinite(*out);
}

}  // namespace

// Works in three passes: physical lines are joined into logical ones, these are parsed into blocks
// and models, and only then are rows built. A class's values or its exact model may therefore come
// after the models that need them. Returns 1 on success. On 0, error is set and rows may be
// untouched or only partly filled, so it must not be used.
int bike_rows_read(const std::string &path, std::vector<bike_row> *rows, std::string *error) {
  std::ifstream in(path);
  if (!in)
    return fail(error, path, 0, "can't open");
  source_block shared;
  std::map<std::string, source_block> class_blocks;
  std::map<std::string, model_line> references;  // the exact model of each class
  std::vector<std::string> file_patterns;
  std::vector<model_line> models;
  // Logical lines: a line that starts with white space continues the one
  // before it, so long value lists can wrap.
  std::vector<std::pair<int, std::vector<std::string>>> lines;
  std::string text;
  int line_number = 0;
  while (std::getline(in, text)) {
    line_number++;
    // A '#' starts a comment anywhere in a line, so no name or value can contain one.
    size_t hash = text.find('#');
    if (hash != std::string::npos)
      text.resize(hash);
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
      w.push_back(word);
    if (w.empty())
      continue;
    // Blank and comment-only lines were skipped above, so they don't break a continuation. The
    // joined line keeps the number of its first physical line, which is the one errors report.
    if ((text[0] == ' ' || text[0] == '\t') && !lines.empty())
      lines.back().second.insert(lines.back().second.end(), w.begin(), w.end());
    else
      lines.push_back({line_number, w});
  }
  for (auto &[number, w] : lines) {
    line_number = number;
    if (w[0] == "files") {
      file_patterns.assign(w.begin() + 1, w.end());
      if ((int)file_patterns.size() != FILE_COUNT)
        return fail(error, path, line_number, "files needs 23 names");
      continue;
    }
    if (w[0] == "model") {
      if (w.size() < 4)
        return fail(error, path, line_number, "model needs an id, a class and a stem");
      model_line m;
      m.id = w[1];
      m.engine_class = w[2];
      m.stem = m.texture = w[3];
      m.year = id_year(m.id);
      m.line = line_number;
      for (size_t i = 4; i < w.size(); i++) {
        // rfind with position 0 tests for a prefix only. A year= option replaces the year taken
        // from the id.
        if (w[i] == "exact")
          m.exact = 1;
        else if (w[i].rfind("texture=", 0) == 0)
          m.texture = w[i].substr(8);
        else if (w[i].rfind("year=", 0) == 0)
          m.year = atoi(w[i].c_str() + 5);
        else
          return fail(error, path, line_number, "unknown model option '" + w[i] + "'");
      }
      if (m.id.size() >= 16)
        return fail(error, path, line_number, "model id longer than 15 characters");
      if (!class_ok(m.engine_class))
        return fail(error, path, line_number, "unknown class '" + m.engine_class + "'");
      // Also catches an id without a year suffix and a year= with no digits, since both give 0.
      if (m.year < 1990 || m.year > 2100)
        return fail(error, path, line_number, "model without a year");
      if (m.exact) {
        // A class has a single reference, because derive measures a model's age from that model's
        // year.
        if (references.count(m.engine_class))
          return fail(error, path, line_number, "second exact model of class " + m.engine_class);
        references[m.engine_class] = m;
      }
      models.push_back(m);
      continue;
    }
    source_block *block = nullptr;
    size_t first = 1;
    if (w[0] == "shared") {
      block = &shared;
    } else if (w[0] == "class" && w.size() > 1) {
      if (!class_ok(w[1]))
        return fail(error, path, line_number, "unknown class '" + w[1] + "'");
      // Created at the first mention of the class; later lines for the same class add to it.
      block = &class_blocks[w[1]];
      first = 2;
    } else {
      return fail(error, path, line_number, "unknown line '" + w[0] + "'");
    }
    if (w.size() <= first)
      return fail(error, path, line_number, "a value line needs a field name");
    std::string name = w[first];
    std::vector<double> values;
    // Not a name in bike_fields, so it has to be handled before the field lookup. A repeated line
    // replaces the earlier anchors.
    if (name == "torque_anchors") {
      block->anchor_x.clear();
      block->anchor_y.clear();
      for (size_t i = first + 1; i < w.size(); i++) {
        size_t colon = w[i].find(':');
        double x, y;
        if (colon == std::string::npos || !parse_number(w[i].substr(0, colon), &x) ||
            !parse_number(w[i].substr(colon + 1), &y))
          return fail(error, path, line_number, "anchor '" + w[i] + "' is not rpm:torque");
        // bike_monotone_curve divides by the distance between neighbouring anchors, so equal rpm
        // values must not get through.
        if (!block->anchor_x.empty() && x <= block->anchor_x.back())
          return fail(error, path, line_number, "anchors must rise in rpm");
        block->anchor_x.push_back(x);
        block->anchor_y.push_back(y);
      }
      if (block->anchor_x.size() < 2)
        return fail(error, path, line_number, "at least two anchors");
      continue;
    }
    int f = field_index(name);
    // Fields with a count of 0 are text and are filled from the model and files lines, so they are
    // refused here.
    if (f < 0 || bike_fields[f].count == 0)
      return fail(error, path, line_number, "unknown number field '" + name + "'");
    for (size_t i = first + 1; i < w.size(); i++) {
      double v;
      if (!parse_number(w[i], &v))
        return fail(error, path, line_number, "'" + w[i] + "' is not a number");
      values.push_back(v);
    }
    if ((int)values.size() != bike_fields[f].count)
      return fail(error, path, line_number,
                  name + " needs " + std::to_string(bike_fields[f].count) + " numbers, not " +
                      std::to_string(values.size()));
    // A repeated field replaces the earlier values.
    block->values[name] = values;
  }
  if (file_patterns.empty())
    return fail(error, path, line_number, "no files line");
  rows->clear();
  for (const model_line &m : models) {
    auto reference = references.find(m.engine_class);
    if (reference == references.end())
      return fail(error, path, m.line, "class " + m.engine_class + " has no exact model");
    // Creates an empty block when the class has no lines of its own; its models then rely on the
    // shared values.
    source_block &cls = class_blocks[m.engine_class];
    bike_row row;
    row.id = m.id;
    row.engine_class = m.engine_class;
    row.stem = m.stem;
    row.texture = m.texture;
    row.year = m.year;
    row.exact = m.exact;
    for (const std::string &pattern : file_patterns) {
      std::string name = replace_all(replace_all(pattern, "{stem}", m.stem), "{texture}", m.texture);
      // An empty name fails too, as its first character reads as the terminating zero.
      if (name.size() >= 64 || name[0] != '@')
        return fail(error, path, m.line, "file name '" + name + "' is not an \"@\" name under 64 characters");
      row.files.push_back(name);
    }
    row.numbers.resize(bike_field_count);
    for (int f = 0; f < bike_field_count; f++) {
      const bike_field &field = bike_fields[f];
      if (field.count == 0)
        continue;
      // The class's own list comes first, then the shared one. Torque alone has a third source, a
      // curve sampled from the class's anchors.
      auto own = cls.values.find(field.name);
      auto common = shared.values.find(field.name);
      if (own != cls.values.end()) {
        row.numbers[f] = own->second;
      } else if (common != shared.values.end()) {
        row.numbers[f] = common->second;
      } else if (std::string(field.name) == "torque" && !cls.anchor_x.empty()) {
        // One sample every 500 rpm from 0: entry 10 is the torque at 5000 rpm, and the last of the
        // 50 is at 24500.
        for (int i = 0; i < field.count; i++)
          row.numbers[f].push_back(round_to(bike_monotone_curve(cls.anchor_x, cls.anchor_y, 500.0 * i), 4));
      } else {
        return fail(error, path, m.line, m.id + " has no value for " + field.name);
      }
    }
    // An exact model keeps the source's numbers unchanged. This must come after the loop above,
    // since derive edits fields that have to be filled already.
    if (!m.exact)
      derive(&row.numbers, m, reference->second.year);
    rows->push_back(row);
  }
  return 1;
}
