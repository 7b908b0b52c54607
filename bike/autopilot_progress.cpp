// Checkpoint progress, recording riders' paths, failures and line learning.
#include "bike/autopilot_progress.h"

#include "bike/autopilot_lines.h"
#include "bike/bike.h"
#include "game/game_state.h"

int (*checkpoint_results_hook)();

int32_t autopilot_count_failure(bike_record *bike, int32_t position) {
  int32_t s = autopilot_section_index(position);
  int32_t *picked = &bike->autopilot.picked_ids[((s % 4) + 4) % 4];
  int32_t id = *picked;
  *picked = 0;
  autopilot_line *lines = autopilot_section_lines(s);
  if (!lines)
    return AUTOPILOT_LINES_PER_SECTION;
  for (int32_t i = 0; i < AUTOPILOT_LINES_PER_SECTION; i++)
    if (lines[i].id == id) {
      lines[i].failures++;
      return i;
    }
  return AUTOPILOT_LINES_PER_SECTION;
}

void race_checkpoint_progress(bike_record *bike) {
  if (!bike || game_state.checkpoint_count <= 0 || bike->finished)
    return;
}
