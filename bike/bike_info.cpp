// The bike model table and its queries. The table's rows are made at build
// time from data/bikes.txt (tools/bike_table) into bike_table.inc.
#include "bike/bike_info.h"

#include "core/console.h"

#include <cstdio>
#include <cstring>

const bike_info bike_info_table[BIKE_INFO_COUNT] = {
#include "bike_table.inc"
};

const bike_info *bike_info_lookup(const char *id) {
  if (!id)
    return nullptr;
  for (const bike_info &info : bike_info_table)
    if (strcmp(info.id, id) == 0)
      return &info;
  return nullptr;
}

// Old model ids that recordings and setups may still name, and the ids
// that replace them.
const char *const legacy_bike_ids[4][2] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

const char *bike_info_current_id(const char *id) {
  if (!id)
    return id;
  for (const auto &pair : legacy_bike_ids)
    if (strcmp(pair[0], id) == 0)
      return pair[1];
  return id;
}

static const bike_info *first_containing(const char *part) {
  for (const bike_info &info : bike_info_table)
    if (strstr(info.id, part))
      return &info;
  return &bike_info_table[0];
}

const bike_info *bike_info_choose(const char *id) {
  const bike_info *found = bike_info_lookup(id);
  if (found)
    return found;
  if (!id)
    id = "";
  const bike_info *chosen = first_containing(strstr(id, "125") ? "125" : "250f");
  char text[128];
  snprintf(text, sizeof text, "bike info for '%.20s' not found using '%.20s' instead", id, chosen->id);
  console_print(text);
  return chosen;
}

int bike_info_index(const bike_info *info) {
  for (int i = 0; i < BIKE_INFO_COUNT; i++)
    if (info == &bike_info_table[i])
      return i;
  return -1;
}

float bike_curve_lookup(const float *curve, float rpm) {
  float at = rpm * 0.002f;
  // NaN compares false both ways: it reads point 0 rather than an index
  // made from it.
  if (!(at > 0))
    at = 0;
  if (at > BIKE_CURVE_POINTS - 1)
    at = BIKE_CURVE_POINTS - 1;
  int i = (int)at;
  int j = i + 1 < BIKE_CURVE_POINTS ? i + 1 : BIKE_CURVE_POINTS - 1;
  float f = at - (float)i;
  return curve[i] + (curve[j] - curve[i]) * f;
}

float bike_info_torque(const bike_info *info, float rpm) { return bike_curve_lookup(info->torque, rpm); }

float bike_info_engine_braking(const bike_info *info, float rpm) {
  return bike_curve_lookup(info->engine_braking, rpm);
}

float bike_info_rev_limit(const bike_info *info) { return info->rev_limit_rpm; }

float bike_pair_blend(const float pair[2], float x) {
  if (!(x > 0))
    x = 0;
  if (x > 1)
    x = 1;
  // Weighted so that 0 and 1 give the pair's own values exactly.
  return pair[0] * (1 - x) + pair[1] * x;
}

// Pounds-force per foot to kilograms-force per millimetre, and half of it
// for one of the two fork legs.
static const float KG_PER_MM = 0.0014881639448175144f;
static const float KG_PER_MM_PER_LEG = 0.0007440819724087572f;
static const float MM_PER_FOOT = 304.8f;

float bike_info_fork_spring_rate(const bike_info *info, float x) {
  return bike_pair_blend(info->fork_spring_rate, x) * KG_PER_MM_PER_LEG;
}

float bike_info_fork_preload(const bike_info *info, float x) { return bike_pair_blend(info->fork_preload, x) * MM_PER_FOOT; }

float bike_info_fork_oil_level(const bike_info *info, float x) {
  return bike_pair_blend(info->fork_oil_level, x) * MM_PER_FOOT;
}

float bike_info_shock_spring_rate(const bike_info *info, float x) {
  return bike_pair_blend(info->shock_spring_rate, x) * KG_PER_MM;
}

float bike_info_shock_preload(const bike_info *info, float x) {
  return bike_pair_blend(info->shock_preload, x) * MM_PER_FOOT;
}

float bike_info_front_sprocket(const bike_info *info) { return info->front_sprocket; }

float bike_info_rear_sprocket(const bike_info *info) { return info->rear_sprocket; }
