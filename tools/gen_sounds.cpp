// The default engine sounds: for each engine class a ".braap" description
// ("@default<class>.braap"), its "SOUNDTABLE" of engine-speed rows and load
// columns, and one raw signed 16-bit sample file per cell holding two
// engine cycles recorded at the row's speed (44100 samples per second).
//
// A cycle is an exhaust pulse: a fast rise and a decay, ringing at a few
// harmonics of a pipe frequency, with combustion noise from an integer
// hash riding on it. Load makes it louder, sharper and noisier. The
// four-stroke fires every other revolution and thumps (long pulse, low
// ring, a faint second pulse from the valve overlap); the two-stroke fires
// every revolution and rings higher and buzzier off its expansion chamber.
// The two cycles of a cell differ a little, and the remap lists of the
// four-strokes play them in an uneven order, so idle lopes.
#include "tools/data_generators.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int sample_rate = 44100;
const int rows = 4;
const float loads[] = {0.0f, 0.5f, 1.0f};
const int columns = 3;

struct engine_voice {
  const char *engine_class;
  int two_stroke;
  float rpm[rows];
  float pipe_hz;  // the ring of the pulse at idle; it rises with the speed
  const char *braap;  // the description lines before the soundtable line
};

const engine_voice voices[] = {
    {"50", 1, {2500, 6000, 10000, 14000}, 420,
     "# Little two-stroke: a high, thin buzz\n"
     "pipe 1.2 0.25 -0.6 0 15\n"
     "minrpm 2200\nlowtorque -1.5\nhightorque 3.5\n"
     "bias 0 40 -30 20 -40\nscale 1 1.003 0.998\n"},
    {"125", 1, {1800, 5000, 9000, 13000}, 330,
     "# 125 two-stroke: ring-ding at idle, a raw howl on the pipe\n"
     "pipe 1.75 0.3 -0.65 0 15\n"
     "minrpm 1600\nlowtorque -3\nhightorque 14\n"
     "bias 0 30 -25 15 -35\nscale 1 1.004 0.997\n"},
    {"250", 1, {1500, 4000, 7000, 10500}, 260,
     "# 250 two-stroke: deeper, with a hard edge at full throttle\n"
     "pipe 2.2 0.4 -0.65 0 15\n"
     "minrpm 1400\nlowtorque -4\nhightorque 24\n"
     "bias 0 30 -20 10 -30\nscale 1 1.004 0.997\n"},
    {"250f", 0, {1600, 5000, 9000, 13000}, 160,
     "# 250 four-stroke: a crisp thump that revs out high\n"
     "pipe 4 0.8 -0.55 0 15\n"
     "minrpm 1500\nlowtorque -5\nhightorque 16\n"
     "bias 0 35 -20 15 -40 10\nscale 1 1.005 0.996 1.002\n"},
    {"450f", 0, {1300, 4000, 7500, 11500}, 120,
     "# 450 four-stroke: a big, lumpy thumper\n"
     "pipe 5 0.9 -0.6 0 15\n"
     "minrpm 1200\nlowtorque -6\nhightorque 30\n"
     "bias 0 50 -30 20 -60 15\nscale 1 1.006 0.995 1.003\n"},
};

// Noise from the hash, -1..1.
double noise(uint32_t seed, uint32_t i) { return (double)(data_hash(seed, i) >> 8) / 8388608.0 - 1.0; }

// One engine cycle of u samples at cycle rate fc (Hz).
void add_cycle(std::vector<double> *out, const engine_voice &v, double fc, int u, double load, uint32_t seed,
               double strength) {
  const double pi = 3.14159265358979323846;
  double period = 1.0 / fc;
  // The pulse rises faster and rings brighter with the throttle open.
  double rise = (v.two_stroke ? 0.0003 : 0.0005) * (1.6 - load);
  double decay = period * (v.two_stroke ? 0.25 : 0.3);
  if (decay > 0.03)
    decay = 0.03;
  double ring = v.pipe_hz * (1 + fc / (v.two_stroke ? 150.0 : 80.0));
  double rolloff = (v.two_stroke ? 0.7 : 0.6) + 0.2 * load;
  double noise_level = (v.two_stroke ? 0.35 : 0.3) + 0.45 * load;
  double drive = 1.2 + 2.8 * load;  // an open throttle overdrives the pipe: a rasp
  double smooth = 0;
  for (int i = 0; i < u; i++) {
    double t = (double)i / sample_rate;
    double env = (1 - std::exp(-t / rise)) * std::exp(-t / decay);
    double tone = 0, amp = 1;
    for (int h = 0; h < 6; h++, amp *= rolloff)
      tone += amp * std::sin(2 * pi * ring * (h + 1) * t + h * 0.7);
    // The pressure bump itself, under the ring.
    double bump = std::exp(-t / (decay * 0.6)) * (1 - std::exp(-t / (rise * 2)));
    // Combustion noise: dull with the throttle shut, hissing when open.
    double n = noise(seed, (uint32_t)i);
    smooth += 0.15 * (n - smooth);
    double hiss = ((1 - load) * smooth * 1.5 + load * (n - smooth)) * noise_level * (env + 0.2);
    double y = 0.6 * tone * env + 0.5 * bump + hiss;
    if (!v.two_stroke) {
      // The valve overlap a revolution later: a faint second breath.
      double t2 = t - period * 0.5;
      if (t2 > 0)
        y += 0.15 * std::exp(-t2 / (decay * 0.5)) * std::sin(2 * pi * ring * 2 * t2) * (1 - std::exp(-t2 / rise));
    }
    out->push_back(std::tanh(drive * y) / std::tanh(drive) * strength);
  }
}

std::string cell_file(const engine_voice &v, int r, int c) {
  char name[64];
  snprintf(name, sizeof name, "sounds/default%s_%d_%d.raw", v.engine_class, r, c);
  return name;
}

// Two cycles at the row's speed and the column's load, as s16le bytes.
std::string make_cell(const engine_voice &v, int r, int c) {
  double fc = (v.two_stroke ? 1.0 : 0.5) * v.rpm[r] / 60.0;
  int u = (int)std::lround(sample_rate / fc);
  double load = loads[c];
  std::vector<double> samples;
  uint32_t seed = data_hash((uint32_t)(v.engine_class[0] * 131 + v.engine_class[1]), (uint32_t)r, (uint32_t)c);
  add_cycle(&samples, v, fc, u, load, seed, 1.0);
  add_cycle(&samples, v, fc, u, load, seed + 1, v.two_stroke ? 0.94 : 0.86);
  // No offset, and a level that grows with the load: quiet when the
  // throttle is shut, loud when it is open.
  double mean = 0, peak = 0;
  for (double s : samples)
    mean += s;
  mean /= (double)samples.size();
  for (double &s : samples) {
    s -= mean;
    peak = std::fmax(peak, std::fabs(s));
  }
  double level = (0.4 + 0.4 * load) / (peak > 0 ? peak : 1);
  std::string bytes;
  for (double s : samples) {
    long q = std::lround(s * level * 32767);
    q = q < -32768 ? -32768 : q > 32767 ? 32767 : q;
    bytes += (char)(q & 0xff);
    bytes += (char)((q >> 8) & 0xff);
  }
  return bytes;
}

std::string format_number(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

int gen_sounds(data_list *list) {
  for (const engine_voice &v : voices) {
    std::string table_name = std::string("sounds/default") + v.engine_class + ".table";
    std::string table = "SOUNDTABLE " + std::to_string(rows) + " " + std::to_string(columns) + "\n";
    for (int r = 0; r < rows; r++)
      table += format_number(v.rpm[r]) + (r + 1 < rows ? " " : "\n");
    for (int c = 0; c < columns; c++)
      table += format_number(loads[c]) + (c + 1 < columns ? " " : "\n");
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < columns; c++) {
        // Two-strokes alternate their two cycles; four-strokes lope.
        table += v.two_stroke ? "-1 2 @" : "0 0 1 0 1 1 0 1 1 -1 2 @";
        table += cell_file(v, r, c) + "\n";
        if (!data_add(list, cell_file(v, r, c), make_cell(v, r, c)))
          return 0;
      }
    if (!data_add(list, table_name, table) ||
        !data_add(list, std::string("default") + v.engine_class + ".braap",
                  std::string(v.braap) + "soundtable @" + table_name + "\n"))
      return 0;
  }
  return 1;
}
