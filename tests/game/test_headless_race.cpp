// Races of computer riders on the default track with no window: the
// start-up race's rider holds behind its gate until the drop.
#include "race_fixture.h"

#include "bike/bike.h"
#include "bike/bike_laps.h"

#include <cmath>

namespace {

class HeadlessRace : public race::headless {};

double frame_distance(const bike_record *b, const double from[3]) {
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  return std::hypot(p[0] - from[0], p[1] - from[1], p[2] - from[2]);
}

TEST_F(HeadlessRace, StartUpRiderHoldsBehindItsGateUntilTheDrop) {
  load(1, 0, 1000);
  ASSERT_NE(game_state.track_folder, nullptr);
  bike_record *b = game_state.bikes[0];
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(game_state.slot_status[0], SLOT_COMPUTER);
  const dReal *p = dBodyGetPosition(bike_frame_body(b));
  const double start[3] = {p[0], p[1], p[2]};
  while (game_state.current_tic < game_state.gate_drop_tic) {
    race_tic();
    ASSERT_LT(frame_distance(b, start), 3.0) << game_state.current_tic;
  }
}

}  // namespace
