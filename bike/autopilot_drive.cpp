// Computer-rider driving: personalities, the per-tic step with the start
// procedure, normal driving and recovery, speed control and holding.
#include "bike/autopilot_drive.h"

#include "bike/bike.h"
#include "bike/bike_setup_rules.h"
#include "core/text.h"
#include "game/game_state.h"
#include "platform/velk.h"

#include <cmath>
#include <cstring>

const autopilot_personality autopilot_personalities[AUTOPILOT_PERSONALITIES] = {
    {0, 0, 0.0f, 0.0f, 0.0f},   // no personality
    {0, 0, 1.0f, 0.2f, 0.4f},   // orrin
    {2, 1, 10.0f, 0.2f, 0.4f},  // halden
    {1, 0, 10.0f, 0.0f, 0.1f},  // ferro
    {3, 3, 1.0f, 0.2f, 0.4f},   // tester: explores untried lines
};

namespace {

int crashed(const bike_record *bike) { return bike->crash_timer >= 1; }

}  // namespace

void autopilot_set_personality(bike_record *bike, const char *rider_name) {
  static const char *const names[] = {"orrin", "halden", "ferro", "tester"};
  for (int32_t i = 0; i < 4; i++)
    if (rider_name && !strcmp(rider_name, names[i])) {
      bike->autopilot.personality = i + 1;
      return;
    }
  velk_log("auto pilot personality '%s' not found\n", rider_name ? rider_name : "");
  bike->autopilot.personality = 1;
}

void autopilot_hold(bike_record *bike) {
  bike->dab = crashed(bike) ? 0.0f : 1.0f;
  bike->clutch = 0;
  bike->front_brake = bike->rear_brake = 1;
  bike->steering = 0;
  bike->setup_bits = (uint8_t)(bike->setup_bits & ~BIKE_BIT_AUTO_SHIFT);
  const bike_info *info = bike_info_of(bike);
  bike->gear = info && info->gear_ratios[1] > 0 ? 1 : 0;
}

void autopilot_tick(bike_record *bike) {
  if (!bike || bike->autopilot.personality == 0)
    return;
  bike->setup_bits |= BIKE_BIT_STOP_WHEELIES | BIKE_BIT_STOP_STOPPIES | BIKE_BIT_FRONT_ANTILOCK |
                      BIKE_BIT_REAR_ANTILOCK | BIKE_BIT_AUTO_SHIFT;
  autopilot_hold(bike);
  bike->throttle = 0;
}

int autopilot_path_append(growable_array *path, const autopilot_point *point) { return arr_append(path, point); }
