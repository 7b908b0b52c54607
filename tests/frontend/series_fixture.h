// Fixture series for the standings screen's tests: competitors numbered
// 20, 21, ... and events added one by one.
#pragma once

#include "frontend/menu_series.h"

#include <string>
#include <vector>

namespace standings_fixture {

// A series of competitors numbered 20, 21, ... and events added one by
// one: whether it scores, and per entrant (the player last) its finishing
// position and, at a scoring event, its overall place.
struct fixture_series {
  series s = {};
  std::vector<series_event> events;
  explicit fixture_series(int32_t competitors, const char *title = "Fixture Cup") {
    s.title = title;
    s.competitor_count = competitors;
    for (int32_t i = 0; i < competitors; i++)
      s.competitor_numbers[i] = 20 + i;
    events.reserve(64);
  }
  // Series points 10, 5, 3, 2, 1 by place (times scale), or none.
  void add(int scores, std::vector<int32_t> positions, std::vector<int32_t> places = {}, int32_t scale = 1) {
    series_event e = {};
    e.title = scores ? "Final" : "Moto";
    const int32_t points[] = {10, 5, 3, 2, 1};
    for (int32_t i = 0; i < 5 && scores; i++)
      e.series_points[i] = points[i] * scale;
    for (size_t i = 0; i < positions.size(); i++)
      e.positions[i] = positions[i];
    for (size_t i = 0; i < places.size(); i++)
      e.places[i] = places[i];
    events.push_back(e);
    s.events = events.data();
    s.event_count = (int32_t)events.size();
  }
  std::string cell(int32_t scoring_event, int32_t entrant) {
    char text[64];
    standings_cell_text(&s, scoring_event, entrant, text, sizeof text);
    return text;
  }
};

}  // namespace standings_fixture
