// Erosion sampling per wheel and batch sending.
#include "terrain/erode_sample.h"

#include "core/text.h"
#include "state/game_state.h"
#include "terrain/erode_queue.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

// Turns a wheel's contact forces into averaged samples and sends them on in coded batches.
// wheel_erode_update is the entry: it shapes the joint force by speed, slip and the tile's
// parameters, then adds it to the accumulator or closes the group through erode_add_sample. That
// function averages, watches the spread of steps and passes a finished batch to erode_send_batch.
// Tics without enough work go to idle, which sends a batch gone quiet. Batch state lives in the
// caller's wheel_erode; the debug values are shared between wheels.
float tire_debug_values[6];

// A step of a batch must code inside +-1024 (the box's range) with the
// 1/16 widening; a longer one starts a new batch.
static const float longest_step = 1024.0f - 0.0625f;

static inline float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// (v - lower) / (upper - lower) clamped to [0, 1]; a tile with both ends
// equal gets a step at that value instead of 0/0.
static inline float ramp(float v, float lower, float upper) {
  if (!(upper != lower))
    return v >= upper ? 1.0f : 0.0f;
  // With upper below lower the ramp falls instead: ends 8 and 4 turn 5 into -3 / -4 = 0.75.
  return clamp01((v - lower) / (upper - lower));
}

static void clear_bookkeeping(wheel_erode *we) {
  memset(we->step_box, 0, sizeof we->step_box);
  memset(we->last_position, 0, sizeof we->last_position);
  memset(we->accumulator, 0, sizeof we->accumulator);
  we->travel = 0.0f;
  we->pending = 0;
}

void erode_batch_reset(wheel_erode *we) { memset(we, 0, sizeof *we); }

// sample_count is left alone, so the caller must start a new batch afterwards or the same samples
// would go out again.
void erode_send_batch(wheel_erode *we) {
  const terrain_record *t = game_state.terrain;
  if (we->sample_count < 1 || !t)
    return;
  uint8_t message[ERODE_MESSAGE_MAX];
  int length = erode_message_encode(we->samples, we->sample_count, we->step_box, t->extent, message);
  if (length > 0)
    erode_forward(message, length);
}

// pending and the accumulator survive the ordinary path: wheel_erode_update overwrites them
// straight after, and idle clears them.
void erode_add_sample(wheel_erode *we) {
  if (we->pending == 0)
    return;
  if (we->sample_count >= ERODE_BATCH_MAX) {
    erode_send_batch(we);
    we->sample_count = 0;
  }
  int32_t i = we->sample_count;
  erode_sample &s = we->samples[i];
  double n = we->pending;
  s.x = (float)(we->accumulator[0] / n);
  s.z = (float)(we->accumulator[1] / n);
  s.force_x = (float)(we->accumulator[2] / n);
  s.force_z = (float)(we->accumulator[3] / n);
  s.count = we->pending;
  if (i == 0) {
    we->sample_count = 1;
  } else {
    float dx = s.x - we->samples[i - 1].x, dz = s.z - we->samples[i - 1].z;
    float *box = we->step_box;
    float wide[4] = {dx, dz, dx, dz};
    // The second sample gives the first step, which sets the box outright; later steps widen it.
    if (i >= 2) {
      wide[0] = std::fmin(box[0], dx);
      wide[1] = std::fmin(box[1], dz);
      wide[2] = std::fmax(box[2], dx);
      wide[3] = std::fmax(box[3], dz);
    }
    float range = std::fmax(wide[2] - wide[0], wide[3] - wide[1]);
    // Steps in x from -30 to 40 spread over 70, more than 64, so the batch ends here. The negated
    // test sends a NaN step the same way.
    if (range > 64.0f || !(std::fabs(dx) <= longest_step && std::fabs(dz) <= longest_step)) {
      // The batch goes without this sample, which starts the next one.
      erode_sample moved = s;
      we->sample_count = i;
      erode_send_batch(we);
      clear_bookkeeping(we);
      we->samples[0] = moved;
      we->sample_count = 1;
    } else {
      memcpy(box, wide, sizeof wide);
      we->sample_count = i + 1;
    }
  }
  we->last_sample_tic = game_state.current_tic;
}

// Off the ground or not working: a batch whose last sample is 64 tics old
// is closed and sent.
static void idle(wheel_erode *we) {
  if (we->sample_count > 0 && game_state.current_tic - we->last_sample_tic > 64) {
    // Folds in the pending sub-samples so the last work is not lost. If that sample does not fit,
    // the old batch goes out here and the new sample follows alone below.
    erode_add_sample(we);
    if (we->sample_count > 0) {
      erode_send_batch(we);
      we->sample_count = 0;
      we->last_sample_tic = 0;
      clear_bookkeeping(we);
    }
  }
}

void wheel_erode_update(wheel_erode *we, const bike_wheel_contact *contact, int front) {
  memset(tire_debug_values, 0, sizeof tire_debug_values);
  const terrain_record *t = game_state.terrain;
  if (!(contact->depth > 0.0f) || !t || !contact->body) {
    idle(we);
    return;
  }
  const tile_erode_params &P = t->erode_params[terrain_tile_at(t, contact->point[0], contact->point[2])];
  float n[3];
  terrain_normal_at(t, contact->point[0], contact->point[2], n);
  const dReal *vel = dBodyGetLinearVel(contact->body);
  float v[3] = {(float)vel[0], (float)vel[1], (float)vel[2]};
  float speed = (float)std::sqrt((double)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  double flat = std::sqrt((double)v[0] * v[0] + (double)v[2] * v[2]);
  // A wheel standing still (after a reset) has no heading: nothing to dig.
  if (!(flat > 0.0) || !std::isfinite(flat)) {
    idle(we);
    return;
  }
  double inv = 1.0 / flat;
  float hx = (float)(v[0] * inv), hz = (float)(v[2] * inv);

  const dReal *F = contact->feedback.f1;
  float Fx = (float)F[0], Fy = (float)F[1], Fz = (float)F[2];
  // Dividing by the normal's squared length makes its length irrelevant. erode_project_to_ground
  // at 0 keeps the horizontal force whole, at 1 it removes the part along the normal.
  float k = (Fx * n[0] + Fy * n[1] + Fz * n[2]) / (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  float Gx = Fx - P.erode_project_to_ground * k * n[0];
  float Gz = Fz - P.erode_project_to_ground * k * n[2];

  float a = ramp(speed, P.erode_off_speed, P.erode_on_speed);
  const float *pv = contact->point_velocity;
  float slip = (float)std::sqrt((double)(pv[0] * pv[0] + pv[1] * pv[1] + pv[2] * pv[2]));
  float b = P.erode_slip_base_scale +
            (P.erode_slip_scale - P.erode_slip_base_scale) * ramp(slip, P.erode_slip_lower, P.erode_slip_upper);
  Gx *= a * b;
  Gz *= a * b;

  // c is the force across the heading. Adding (scale - 1) times it along the same axis scales that
  // part alone: with a scale of 3, a sideways 2 gains 4 and becomes 6.
  float c = -hz * Gx + hx * Gz;
  double extra = ((double)P.erode_lateral_scale - 1.0) * c;
  Gx = (float)(Gx + extra * -hz);
  Gz = (float)(Gz + extra * hx);
  if (front) {
    Gx *= P.erode_front_scale;
    Gz *= P.erode_front_scale;
  }
  tire_debug_values[0] = speed;
  tire_debug_values[1] = slip;
  tire_debug_values[2] = Fx * -hz + Fz * hx;
  tire_debug_values[3] = Fx * hx + Fz * hz;
  tire_debug_values[4] = Gx * -hz + Gz * hx;
  tire_debug_values[5] = Gx * hx + Gz * hz;

  float g2 = Gx * Gx + Gz * Gz;
  // The 1/1024 floor drops forces of 1/32 or less even when erode_lower is 0, which keeps the
  // division by m away from zero.
  if (!(g2 > P.erode_lower * P.erode_lower) || !(g2 > 1.0f / 1024.0f) || !std::isfinite(g2)) {
    idle(we);
    return;
  }
  float m = (float)std::sqrt((double)g2);
  // Keeps the direction but sets a length from 0.125 to 1: bounds 10 and 50 with m = 30 give 0.125
  // + 0.875 * 0.5 = 0.5625.
  float scale = (0.125f + 0.875f * ramp(m, P.erode_lower, P.erode_upper)) / m;
  float fx = Gx * scale, fz = Gz * scale;
  float x = contact->point[0], z = contact->point[2];

  float d = 0.0f;
  int close = 0;
  if (we->pending > 0) {
    float ex = x - we->last_position[0], ez = z - we->last_position[1];
    d = (float)std::sqrt((double)(ex * ex + ez * ez));
    close = we->pending == 15;
  }
  we->last_position[0] = x;
  we->last_position[1] = z;
  // Travel 0.7 and d 0.5 make 1.2, so the group closes without this tic, which opens the next one.
  // A group of 15 closes however short its travel.
  if (!close && we->travel + d < 1.0f) {
    we->accumulator[0] += x;
    we->accumulator[1] += z;
    we->accumulator[2] += fx;
    we->accumulator[3] += fz;
    we->pending++;
    we->travel += d;
    return;
  }
  erode_add_sample(we);
  if (we->pending == 15)
    we->travel = 0.0f;
  else if (we->travel + d < 2.0f)
    we->travel = we->travel + d - 1.0f;
  else
    we->travel = 0.0f;
  we->accumulator[0] = x;
  we->accumulator[1] = z;
  we->accumulator[2] = fx;
  we->accumulator[3] = fz;
  we->pending = 1;
}

// The text is built in full first and then cut, so a size of 1 gives an empty string.
void tire_debug_text(char *buffer, size_t size) {
  if (!buffer || size == 0)
    return;
  char text[1024];
  const float *t = tire_debug_values;
  string_format(text, sizeof text, "speed=%.2f\nslip=%.2f\nfx=%.2f\nfz=%.2f\npfx=%.2f\npfz=%.2f\n", t[0], t[1],
                -t[2], -t[3], -t[4], -t[5]);
  size_t n = strlen(text);
  if (n > size - 1)
    n = size - 1;
  memcpy(buffer, text, n);
  buffer[n] = 0;
}
