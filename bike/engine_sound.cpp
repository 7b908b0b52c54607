// Engine-sound synthesis, the per-frame mix and the listener.
#include "bike/engine_sound.h"

#include "bike/sound_objects.h"
#include "core/app.h"
#include "core/stream.h"
#include "core/text.h"
#include "state/game_state.h"
#include "state/settings.h"
#include "platform/velk_audio.h"

#include <cmath>
#include <cstring>

engine_sound engine_sounds[ENGINE_SOUND_SLOTS];
engine_sound_slot_input engine_sound_inputs[ENGINE_SOUND_SLOTS];

static const int32_t ring_mask = ENGINE_SOUND_RING - 1;
static const int32_t cycle_one = 1 << 24;  // one engine cycle of the cycle phase
// The cycle rate stays within these (Hz): below, one cycle would outlast a
// frame's block; above, phases and steps would leave the int range.
static const float cycle_rate_min = 5.0f;
static const float cycle_rate_max = 4410.0f;

// ---------------------------------------------------------------- built-ins

enum { WAVE_SAMPLES = 1024 };
static float wave_samples[4][WAVE_SAMPLES];  // four-stroke at 0.25 and 1, two-stroke at 0.25 and 1
static engine_sound_desc builtins[3];
static int builtins_made;

static void make_wave(float *quiet, float *full, int four_stroke) {
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < WAVE_SAMPLES; i++) {
    double x = i / 1023.0;
    double burst = x < 0.25 ? (1 - 4 * x) * std::sin((four_stroke ? 16 : 8) * pi * x) : 0.0;
    double w = four_stroke ? (std::fabs(std::sin(3 * pi * x + 0.5246)) - 0.5) * 0.5 + burst : burst;
    full[i] = (float)w;
    quiet[i] = (float)(0.25 * w);
  }
}

static void make_builtin(engine_sound_desc *d, const soundtable *table, float firing, float low, float high,
                         float pipe_length, float pipe_spread, float pipe_gain) {
  memset(d, 0, sizeof *d);
  d->table = table;
  d->firing = firing;
  d->lowtorque = low;
  d->hightorque = high;
  d->minrpm = 1000;
  d->bias_count = d->scale_count = 1;
  d->scale[0] = 1;
  for (int t = 0; t < ENGINE_SOUND_TAPS; t++)
    d->tap_lags[t] = ENGINE_SOUND_RING;
  engine_sound_set_pipe(d, pipe_length, pipe_spread, pipe_gain, 0, 15);
}

static const soundtable *wave_table(const char *name, const float *quiet, const float *full) {
  soundtable_cell cells[2] = {};
  for (int c = 0; c < 2; c++) {
    cells[c].samples = c ? full : quiet;
    cells[c].count = WAVE_SAMPLES;
    cells[c].period = 1;
    cells[c].column_value = (float)c;
  }
  return soundtable_add(name, 1, 2, cells);
}

static int builtins_make() {
  if (builtins_made)
    return 1;
  make_wave(wave_samples[0], wave_samples[1], 1);
  make_wave(wave_samples[2], wave_samples[3], 0);
  const soundtable *four = wave_table("default_four_stroke", wave_samples[0], wave_samples[1]);
  const soundtable *two = wave_table("default_two_stroke", wave_samples[2], wave_samples[3]);
  if (!four || !two)
    return 0;
  make_builtin(&builtins[ENGINE_SOUND_FOUR_STROKE], four, 0.5f, -2.5f, 2.5f, 5, 0.91820717f, -0.85f);
  make_builtin(&builtins[ENGINE_SOUND_TWO_STROKE], two, 1.0f, -3.5f, 3.5f, 1.75f, 0.3f, -0.75f);
  make_builtin(&builtins[ENGINE_SOUND_CLASS_50], two, 1.0f, -3.5f, 1.5f, 1.75f, 0.3f, -0.75f);
  builtins_made = 1;
  return 1;
}

const engine_sound_desc *engine_sound_builtin(int which) {
  if (which < 0 || which > 2 || !builtins_make())
    return nullptr;
  return &builtins[which];
}

// ---------------------------------------------------------------- setup

// The ".braap" file named after a texture: its file part with the last "."
// and all after it made ".braap", then, while a "-" remains, the same from
// the last "-". Null when none opens; *used names the one that did.
static stream *open_braap_for_texture(const char *texture, char *used, size_t size) {
  if (!texture || !engine_sound_name_ok(texture) || strlen(texture) + 7 > size)
    return nullptr;
  strcpy(used, texture);
  char *slash = strrchr(used, '/');
  char *file = slash ? slash + 1 : used + 1;
  char *cut = strrchr(file, '.');
  while (cut) {
    strcpy(cut, ".braap");
    stream *s = engine_sound_name_ok(used) ? stream_open(used, "rb") : nullptr;
    if (s)
      return s;
    *cut = 0;
    cut = strrchr(file, '-');
  }
  return nullptr;
}

void engine_sound_free(engine_sound *es) {
  if (es->voice)
    velk_sound_free(es->voice);
  es->voice = nullptr;
}

void engine_sound_setup(engine_sound *es, const char *engine_class, const char *texture_name) {
  engine_sound_free(es);
  velk_audio *audio = app_audio();
  if (audio) {
    static uint8_t silence[ENGINE_SOUND_RING];
    memset(silence, 128, sizeof silence);
    es->voice = velk_sound_create(audio, ENGINE_SOUND_RING, silence, 0);
    if (es->voice) {
      velk_sound_set_loop(es->voice, 1);
      velk_sound_set_volume(es->voice, 0);
      velk_sound_play(es->voice);
    }
  }
  memset(es->ring, 0, sizeof es->ring);
  es->write_pos = 11025;
  es->cycle_phase = 0;
  es->cycle_count = 0;
  es->cycle_rate = 10;
  es->level_factor = 1.0f;
  es->prev_rpm = 1000;
  memset(es->osc, 0, sizeof es->osc);
  if (!builtins_make()) {
    memset(&es->desc, 0, sizeof es->desc);
    return;
  }
  int which = ENGINE_SOUND_FOUR_STROKE;
  if (engine_class) {
    size_t len = strlen(engine_class);
    if (!strcmp(engine_class, "50"))
      which = ENGINE_SOUND_CLASS_50;
    else if (!len || engine_class[len - 1] != 'f')
      which = ENGINE_SOUND_TWO_STROKE;
  }
  es->desc = builtins[which];
  char name[1024];
  stream *s = open_braap_for_texture(texture_name, name, sizeof name);
  if (!s) {
    s = engine_sound_open_default(engine_class);
    if (s)
      string_format(name, sizeof name, "%s", engine_sound_default_name(engine_class));
  }
  if (s) {
    // A file starts from quiet taps: without a "pipe" line it has no
    // resonance.
    engine_sound_desc d = es->desc;
    engine_sound_set_pipe(&d, 1, 1, 0, 0, 15);
    if (engine_sound_read_braap(&d, s, name))
      es->desc = d;
    stream_close(s);
  }
  const soundtable_cell *first = &es->desc.table->cells[0];
  for (engine_sound_osc &o : es->osc) {
    o.samples = first->samples;
    o.count = first->count;
  }
}

void engine_sound_shutdown() {
  for (engine_sound &es : engine_sounds)
    engine_sound_free(&es);
  engine_sound_files_free();
  builtins_made = 0;
}

// ---------------------------------------------------------------- synthesis

static float clampf(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// The pair of grid indices around v along rows (stride = columns, the row
// values) or columns (stride 1, the column values): the first value above
// v and its predecessor; both 0 before the first, both the last past the
// end.
static void grid_pair(const soundtable_cell *cells, int count, int stride, float soundtable_cell::*value, float v,
                      int *low, int *high) {
  int i = 0;
  while (i < count && !(cells[i * stride].*value > v))
    i++;
  if (i == 0)
    *low = *high = 0;
  else if (i == count)
    *low = *high = count - 1;
  else
    *low = i - 1, *high = i;
}

static float pair_weight(float v, float low, float high) {
  if (low == high)
    return 1.0f;
  return clampf((v - low) / (high - low), 0.0f, 1.0f);
}

// A new engine cycle at sample k of n in the block: the speed for this
// cycle, the four cells around it and the load, and the oscillators
// restarted on them. Returns the new cycle-phase step.
static int32_t new_cycle(engine_sound *es, float rpm, float load, int k, int n) {
  const engine_sound_desc &d = es->desc;
  const soundtable *t = d.table;
  uint32_t p = (uint32_t)es->cycle_count;
  float q = (es->prev_rpm + (rpm - es->prev_rpm) * (float)k / (float)n + d.bias[p % (uint32_t)d.bias_count]) *
            d.scale[p % (uint32_t)d.scale_count];
  if (!(q >= d.minrpm))
    q = d.minrpm;
  int r0, r1, c0, c1;
  grid_pair(t->cells, t->rows, t->columns, &soundtable_cell::row_value, q, &r0, &r1);
  grid_pair(t->cells, t->columns, 1, &soundtable_cell::column_value, load, &c0, &c1);
  const soundtable_cell *cells = t->cells;
  float h = pair_weight(q, cells[r0 * t->columns].row_value, cells[r1 * t->columns].row_value);
  float g = pair_weight(load, cells[c0].column_value, cells[c1].column_value);
  const soundtable_cell *chosen[4] = {&cells[r0 * t->columns + c0], &cells[r1 * t->columns + c0],
                                      &cells[r0 * t->columns + c1], &cells[r1 * t->columns + c1]};
  float gains[4] = {(1 - h) * (1 - g), h * (1 - g), (1 - h) * g, h * g};
  es->cycle_phase -= cycle_one;
  p += 1;
  es->cycle_count = (int32_t)p;
  float rate = clampf(d.firing * q / 60.0f, cycle_rate_min, cycle_rate_max);
  es->cycle_rate = rate;
  for (int o = 0; o < 4; o++) {
    const soundtable_cell *c = chosen[o];
    engine_sound_osc &osc = es->osc[o];
    uint32_t m = c->remap ? (uint32_t)c->remap[p % (uint32_t)c->remap_length] : p;
    float u = (float)c->count / (float)c->period;
    osc.samples = c->samples;
    osc.count = c->count;
    osc.gain = gains[o];
    osc.phase = (int32_t)((float)(m % (uint32_t)c->period) * u) * 1024;
    osc.step = (int32_t)(u * rate / (float)ENGINE_SOUND_RATE * 1024);
  }
  return (int32_t)std::lrint(rate / (float)ENGINE_SOUND_RATE * cycle_one);
}

void engine_sound_synthesise(engine_sound *es, float rpm, float torque, int n, uint8_t *out) {
  if (n <= 0 || !es->desc.table)
    return;
  if (n > ENGINE_SOUND_BLOCK_MAX)
    n = ENGINE_SOUND_BLOCK_MAX;
  if (!std::isfinite(rpm))
    rpm = es->prev_rpm;
  const engine_sound_desc &d = es->desc;
  float load = clampf((torque - d.lowtorque) / (d.hightorque - d.lowtorque), 0.0f, 1.0f);
  int32_t step = (int32_t)std::lrint(es->cycle_rate * cycle_one / (float)ENGINE_SOUND_RATE);
  // Only the taps that sound cost a read.
  int32_t lags[ENGINE_SOUND_TAPS];
  float gains[ENGINE_SOUND_TAPS];
  int taps = 0;
  for (int t = 0; t < ENGINE_SOUND_TAPS; t++)
    if (d.tap_gains[t] != 0) {
      lags[taps] = d.tap_lags[t];
      gains[taps++] = d.tap_gains[t];
    }
  float *ring = es->ring;
  int32_t w = es->write_pos, start = w;
  // The oscillators and the cycle phase live in locals between cycles: the
  // ring's stores could otherwise alias them and force a reload per sample.
  engine_sound_osc osc[4];
  memcpy(osc, es->osc, sizeof osc);
  int32_t phase = es->cycle_phase;
  for (int k = 0; k < n; k++) {
    float y = 0;
    for (int t = 0; t < taps; t++)
      y += ring[(w + lags[t]) & ring_mask] * gains[t];
    for (engine_sound_osc &o : osc) {
      // A cell's last cycle may run a few samples past its end before the
      // next cycle restarts it; those read as silence.
      uint32_t i = (uint32_t)o.phase >> 10;
      if (i < (uint32_t)o.count)
        y += o.samples[i] * o.gain;
      o.phase += o.step;
    }
    ring[w] = clampf(y, -16.0f, 16.0f);
    phase += step;
    if (phase > cycle_one - 1) {
      es->cycle_phase = phase;
      step = new_cycle(es, rpm, load, k, n);
      phase = es->cycle_phase;
      memcpy(osc, es->osc, sizeof osc);
    }
    w = (w + 1) & ring_mask;
  }
  memcpy(es->osc, osc, sizeof osc);
  es->cycle_phase = phase;
  es->write_pos = w;
  es->prev_rpm = rpm;
  if (!out)
    return;
  for (int k = 0; k < n; k++) {
    float v = ring[(start + k) & ring_mask];
    out[k] = (uint8_t)std::lrint(clampf((v + 1) * 127, 0.0f, 255.0f));
  }
}

// ---------------------------------------------------------------- listener

float sound_listener_distance(const float *position) {
  const float *l = game_state.camera.position;
  float dx = l[0] - position[0], dy = l[1] - position[1], dz = l[2] - position[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float sound_doppler_factor(const float *position, const float *velocity) {
  const float *l = game_state.camera.position;
  const float *lv = game_state.camera_velocity;
  float u[3] = {l[0] - position[0], l[1] - position[1], l[2] - position[2]};
  float d = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (!(d >= 1.0f / 32))
    return 1.0f;
  // Units per second over the speed of sound, 1140.63 feet per second.
  const float per_speed_of_sound = 0.0008767085f;
  float a = 1 - (lv[0] * u[0] + lv[1] * u[1] + lv[2] * u[2]) / d * per_speed_of_sound;
  float b = 1 - (velocity[0] * u[0] + velocity[1] * u[1] + velocity[2] * u[2]) / d * per_speed_of_sound;
  // A source that outruns its sound would be heard impossibly high (or at a
  // negative rate): heard low instead.
  if (a > 8 * b)
    return 0.125f;
  float ratio = a / b;
  return std::isfinite(ratio) ? ratio : 0.125f;
}

int sound_listener_pan(const float *position) {
  const game_state_record &g = game_state;
  const float *l = g.camera.position;
  const float *r = g.camera.rotation;  // row-major: the right axis is the first column
  float u[3] = {l[0] - position[0], l[1] - position[1], l[2] - position[2]};
  float d = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (!(d >= 1.0f / 32) || !std::isfinite(d))
    return 0;
  float pan = -32767.0f * (r[0] * u[0] + r[3] * u[1] + r[6] * u[2]) / d;
  return (int)clampf(pan, -32767.0f, 32767.0f);
}

float sound_distance_level(float distance) {
  float f = (distance - 1) / 48 + 1;
  return f > 1 ? 1 / f : 1.0f;
}

// ---------------------------------------------------------------- mix

// The voice rate of a ring played at 44100 samples per second heard at the
// Doppler ratio.
static int engine_voice_rate(float ratio) {
  if (!(ratio >= 0.0022675737f))
    return 100;
  if (ratio > 22.675737f)
    return 1000000;
  return (int)(ratio * (float)ENGINE_SOUND_RATE);
}

void engine_sound_mix(float factor) {
  static uint8_t bytes[ENGINE_SOUND_BLOCK_MAX];
  float x = (float)(0.1 * setting_volume.value * factor);
  float others = (float)(0.1 * setting_comp_volume.value) * x;
  for (int slot = 0; slot < ENGINE_SOUND_SLOTS; slot++) {
    engine_sound *es = &engine_sounds[slot];
    const engine_sound_slot_input &in = engine_sound_inputs[slot];
    if (!in.present || !es->voice)
      continue;
    float t = in.hidden ? 0.0f : slot == viewed_slot ? x : others;
    int32_t play = velk_sound_position(es->voice) & ring_mask;
    int32_t n = (play + ENGINE_SOUND_AHEAD - es->write_pos) & ring_mask;
    if (n > 0) {
      if (n > ENGINE_SOUND_BLOCK_MAX)
        n = ENGINE_SOUND_BLOCK_MAX;
      int32_t start = es->write_pos;
      engine_sound_synthesise(es, in.rpm, in.torque, n, bytes);
      velk_sound_write(es->voice, n, bytes, start);
    }
    float level = t * es->level_factor * sound_distance_level(sound_listener_distance(in.position));
    velk_sound_set_rate(es->voice, engine_voice_rate(sound_doppler_factor(in.position, in.velocity)));
    velk_sound_set_volume(es->voice, (int)(clampf(level, 0.0f, 1.0f) * 32767));
    velk_sound_set_pan(es->voice, sound_listener_pan(in.position));
  }
  sound_objects_mix(x);
}
