// Racing-line planning: line costs, the worst line of a full cell, the
// transition test, the plan over a hand-built table of lines on circles,
// plan scores and the lap plans, and no planning without a section in a
// lap.
#include "bike/autopilot_plan.h"

#include "core/mem.h"
#include "state/game_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t L = AUTOPILOT_LINES_PER_SECTION;

autopilot_line blank_line() {
  autopilot_line a = {};
  a.time_a = a.time_b = a.best_a = a.best_b = AUTOPILOT_NO_TIME;
  return a;
}

autopilot_line stats(int32_t tests, int32_t failures, int32_t sum_a, int32_t sum_b = 0, int32_t time_b = AUTOPILOT_NO_TIME) {
  autopilot_line a = blank_line();
  a.tests = tests;
  a.failures = failures;
  a.sum_a = sum_a;
  a.sum_b = sum_b;
  a.time_b = time_b;
  return a;
}

// Points of a circle of radius r about the origin from angle a0 to a1
// (degrees), every 10 degrees, at the given speed.
void on_circle(autopilot_line *line, float r, float a0, float a1, float speed = 30.0f) {
  std::vector<autopilot_point> p;
  for (float a = a0; a <= a1 + 1e-3f; a += 10.0f) {
    float t = a * 3.14159265f / 180.0f;
    p.push_back({r * std::cos(t), 5.0f, r * std::sin(t), speed, 0.0f});
  }
  line->points = (autopilot_point *)mem_alloc(p.size() * sizeof(autopilot_point));
  for (size_t i = 0; i < p.size(); i++)
    line->points[i] = p[i];
  line->count = (int32_t)p.size();
}

// A table of F first-lap and N normal-lap sections (lap lists of plain
// entries), every slot free.
struct table_fixture : ::testing::Test {
  int32_t cells = 0;
  void make(int32_t f, int32_t n) {
    game_state_record &g = game_state;
    g.first_lap_length = g.first_lap_sections = f;
    g.normal_lap_length = g.normal_lap_sections = n;
    for (int32_t i = 0; i < f + n; i++)
      g.lap_gates[i] = i;
    cells = f + n;
    g.line_sections = (autopilot_line *)mem_calloc((size_t)(cells > 0 ? cells : 1) * L, sizeof(autopilot_line));
    for (int32_t i = 0; i < cells * L; i++)
      g.line_sections[i] = blank_line();
    g.line_plans = (int32_t *)mem_calloc((size_t)(cells > 0 ? cells : 1) * 3, sizeof(int32_t));
  }
  autopilot_line *slot(int32_t cell, int32_t j) { return game_state.line_sections + cell * L + j; }
  // A tested line on a circle with the given id and run time per test.
  void put(int32_t cell, int32_t j, int32_t id, float r, int32_t tests, int32_t time) {
    autopilot_line *a = slot(cell, j);
    float a0 = 120.0f * (float)(cell % 3);
    on_circle(a, r, a0, a0 + 130.0f);
    a->id = id;
    a->tests = tests;
    a->sum_a = tests * time;
    a->sum_b = tests * time * 2;
    a->time_a = time;
  }
  void TearDown() override {
    game_state_record &g = game_state;
    for (int32_t i = 0; i < cells * L; i++)
      autopilot_line_empty(g.line_sections + i);
    mem_free(g.line_sections);
    mem_free(g.line_plans);
    g.line_sections = nullptr;
    g.line_plans = nullptr;
    cells = 0;
    g.first_lap_length = g.normal_lap_length = g.first_lap_sections = g.normal_lap_sections = 0;
  }
};

}  // namespace

TEST(AutopilotPlan, LineCostByKind) {
  struct cost_case {
    int32_t tests, failures, sum_a, kind, cost;
  } cases[] = {
      {4, 0, 1000, 0, 1000000}, {5, 0, 1000, 0, 200},   {10, 5, 3000, 0, 513}, {10, 5, 3000, 1, 543},
      {10, 5, 3000, 2, 940},    {4, 0, 1000, 1, 1000000}, {1, 0, 77, 2, 77},   {0, 3, 0, 2, 1000000},
      {0, 0, 0, 3, 0},          {1, 5, 0, 3, 100000},   {3, 1, 0, 3, 7000},    {1, 1, 0, 3, 7000},
      {8, 0, 0, 3, 8000},       {6, 100, 0, 0, 603},    {6, 100, 0, 2, 640},   {2, 1, 0, 3, 7000},
  };
  for (const cost_case &c : cases) {
    autopilot_line a = stats(c.tests, c.failures, c.sum_a);
    EXPECT_EQ(autopilot_line_cost(&a, c.kind), c.cost)
        << "tests " << c.tests << " failures " << c.failures << " sum " << c.sum_a << " kind " << c.kind;
  }
}

TEST(AutopilotPlan, CircleCentreOfThreePoints) {
  autopilot_point p = {10, 3, 0, 0, 0}, q = {0, 7, 10, 0, 0}, r = {-10, 1, 0, 0, 0};
  autopilot_point c = autopilot_circle_centre(p, q, r);
  EXPECT_NEAR(c.x, 0.0f, 1e-4f);
  EXPECT_NEAR(c.z, 0.0f, 1e-4f);
  EXPECT_EQ(c.y, 3.0f);
  // Collinear points: the centre lies a million normals of PQ away.
  autopilot_point s = {0, 0, 0, 0, 0}, t = {0, 0, -2, 0, 0}, u = {0, 0, -4, 0, 0};
  c = autopilot_circle_centre(s, t, u);
  EXPECT_NEAR(c.x, -2000000.0f, 1.0f);
  EXPECT_NEAR(c.z, -1.0f, 1e-3f);
}

TEST(AutopilotPlan, TransitionTest) {
  autopilot_line a = blank_line(), b = blank_line();
  on_circle(&a, 100, 0, 40, 30);
  struct follow_case {
    float r, a0, speed;
    int follows;
  } cases[] = {
      {100, 40, 30, 1},  // on the same bend
      {102, 40, 30, 1},  // 2 ft wide of it
      {103, 40, 30, 0},  // beyond the 2.5 ft band
      {100, 40, 15, 1},  // needs 15 units/s less: still fine
      {100, 40, 14.5f, 0},
  };
  for (const follow_case &c : cases) {
    on_circle(&b, c.r, c.a0, c.a0 + 30, c.speed);
    EXPECT_EQ(autopilot_line_follows(&a, &b), c.follows) << "r " << c.r << " speed " << c.speed;
    autopilot_line_empty(&b);
  }
  // b heading off the bend: its second point leaves the circle by 10 ft.
  on_circle(&b, 100, 40, 70);
  b.points[1].x *= 1.1f;
  b.points[1].z *= 1.1f;
  EXPECT_EQ(autopilot_line_follows(&a, &b), 0);
  autopilot_line_empty(&b);
  // A line of 2 points leads nowhere; one of 1 point cannot be entered.
  on_circle(&b, 100, 40, 50);
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(autopilot_line_follows(&b, &a), 0);
  b.count = 1;
  EXPECT_EQ(autopilot_line_follows(&a, &b), 0);
  autopilot_line_empty(&a);
  autopilot_line_empty(&b);
}

TEST(AutopilotPlan, WorstLine) {
  struct worst_line {
    int32_t tests, failures, sum_b, time_b;
    float x;  // first point (x, 0, 0)
  };
  struct worst_case {
    const char *what;
    std::vector<worst_line> lines;
    int32_t worst;
  } cases[] = {
      {"no line with points", {}, -1},
      {"only good lines", {{5, 1, 500, 100, 0}, {6, 0, 600, 100, 1}}, -1},
      // Untested 700 -> 875 beside a neighbour, 820 for 2 runs of 500 with 2 failures.
      {"untested is worst", {{0, 0, 0, 700, 0}, {2, 2, 1000, 0, 1}, {9, 0, 90, 0, 1.5f}}, 0},
      // Alone, the untested line drops to 656 and the failing one wins.
      {"lonely lines count less", {{0, 0, 0, 700, 50}, {2, 2, 1000, 0, 1}, {9, 0, 90, 0, 1.5f}}, 1},
      {"failures add 640 untested", {{0, 1, 0, 100, 0}, {0, 0, 0, 600, 1}}, 0},
      {"ties keep the lower index", {{1, 1, 200, 0, 0}, {1, 1, 200, 0, 1}}, 0},
  };
  for (const worst_case &c : cases) {
    autopilot_line cell[L];
    for (int32_t j = 0; j < L; j++)
      cell[j] = blank_line();
    for (size_t j = 0; j < c.lines.size(); j++) {
      const worst_line &w = c.lines[j];
      cell[j] = stats(w.tests, w.failures, 0, w.sum_b, w.time_b);
      on_circle(&cell[j], 1, 0, 10);
      cell[j].points[0] = {w.x, 0, 0, 10, 0};
    }
    EXPECT_EQ(autopilot_worst_line(cell), c.worst) << c.what;
    for (int32_t j = 0; j < L; j++)
      autopilot_line_empty(&cell[j]);
  }
  // 23 good lines: the worst of all, good or not.
  autopilot_line cell[L];
  for (int32_t j = 0; j < L; j++) {
    cell[j] = j < 24 ? stats(10, j == 23 ? 10 : 0, 0, 1000 + (j == 7 ? 9000 : j), 0) : blank_line();
    if (j < 24) {
      on_circle(&cell[j], 1, 0, 10);
      cell[j].points[0] = {0, 0, 0, 10, 0};
    }
  }
  EXPECT_EQ(autopilot_worst_line(cell), 7);
  cell[7].failures = 20;  // now 22 good: only the failing lines count
  EXPECT_EQ(autopilot_worst_line(cell), 7);
  cell[7].failures = 0;
  cell[8].failures = 10;
  cell[8].tests = 0;  // one more failing line, 22 good left
  EXPECT_EQ(autopilot_worst_line(cell), 8);
  for (int32_t j = 0; j < L; j++)
    autopilot_line_empty(&cell[j]);
}

TEST_F(table_fixture, LapPlanOverThreeSections) {
  // One first-lap section and two normal-lap ones, on circles about the
  // origin: a line only follows a line on its own circle.
  make(1, 2);
  put(0, 0, 1, 100, 10, 100);   // cheapest start, but no way into the lap plan
  put(0, 3, 2, 110, 10, 300);
  put(1, 0, 3, 100, 10, 500);
  put(1, 1, 4, 110, 10, 400);
  put(1, 2, 5, 120, 10, 50);    // leads nowhere
  put(2, 0, 6, 100, 10, 600);
  put(2, 4, 7, 110, 10, 500);
  put(2, 5, 8, 110, 2, 50);     // cheap but too little tested for kinds 0, 1
  struct lap_case {
    int32_t kind, first, normal;
    std::vector<int32_t> ids;
  } cases[] = {
      {0, 300, 900, {2, 4, 7}},
      {1, 300, 900, {2, 4, 7}},
      {2, 300, 450, {2, 4, 0}},  // line 8: 50 per run, but 2 tests give no plan id
  };
  for (const lap_case &c : cases) {
    std::vector<int32_t> ids(3, -1);
    int32_t first = 0, normal = 0;
    ASSERT_EQ(autopilot_plan_lap(ids.data(), c.kind, &first, &normal), 1);
    EXPECT_EQ(first, c.first) << "kind " << c.kind;
    EXPECT_EQ(normal, c.normal) << "kind " << c.kind;
    EXPECT_EQ(ids, c.ids) << "kind " << c.kind;
  }
  autopilot_lap_estimates();
  EXPECT_EQ(std::vector<int32_t>(game_state.line_plans, game_state.line_plans + 9),
            (std::vector<int32_t>{2, 4, 7, 2, 4, 7, 2, 4, 0}));
  // Scores from the first section: over 8 sections (first lap, then the
  // normal lap four times) line 3 runs 300 + 4 x 900 - 500 = 3400 ...
  float scores[L];
  ASSERT_EQ(autopilot_plan_scores(0, scores, 0), 1);
  EXPECT_FLOAT_EQ(scores[3], 1.0f);
  // ... and line 0 reaches nothing past its circle: 100 + 500 + 600 + ...
  // = 100 + 4 x 1100 - 600.
  EXPECT_FLOAT_EQ(scores[0], 3400.0f / 3900.0f);
  EXPECT_FLOAT_EQ(scores[1], 3400.0f / 100000000.0f);  // a free slot
  // Many laps on, the same cells give the same scores; past the last
  // section number there is nothing to plan.
  float later[L];
  ASSERT_EQ(autopilot_plan_scores(1 + 2 * 100000, later, 0), 1);
  float again[L];
  ASSERT_EQ(autopilot_plan_scores(1, again, 0), 1);
  for (int32_t j = 0; j < L; j++)
    EXPECT_EQ(later[j], again[j]) << "line " << j;
  EXPECT_EQ(autopilot_plan_scores(INT32_MAX - 2, later, 0), 0);
}

TEST_F(table_fixture, NoTransitionScoresOneEverywhere) {
  make(1, 2);
  put(0, 0, 1, 100, 10, 100);
  put(1, 0, 2, 110, 10, 100);
  put(2, 0, 3, 120, 10, 100);
  put(2, 1, 4, 100, 10, 100);
  float scores[L];
  ASSERT_EQ(autopilot_plan_scores(1, scores, 0), 1);
  for (int32_t j = 0; j < L; j++)
    EXPECT_EQ(scores[j], 1.0f) << "line " << j;
}

TEST_F(table_fixture, NoSectionInALapPlansNothing) {
  struct empty_case {
    int32_t f, n;
  } cases[] = {{0, 3}, {3, 0}, {0, 0}};
  for (const empty_case &c : cases) {
    make(c.f, c.n);
    for (int32_t i = 0; i < cells; i++)
      put(i, 0, i + 1, 100, 10, 100);
    std::vector<int32_t> ids(cells + 1, -1);
    int32_t first = 0, normal = 0;
    EXPECT_EQ(autopilot_plan_lap(ids.data(), 0, &first, &normal), 0) << c.f << " " << c.n;
    EXPECT_EQ(first, AUTOPILOT_NO_ROUTE);
    for (int32_t i = 0; i < cells; i++)
      EXPECT_EQ(ids[i], 0) << "cell " << i;
    float scores[L];
    scores[0] = 0;
    EXPECT_EQ(autopilot_plan_scores(0, scores, 0), 0);
    EXPECT_EQ(scores[0], 1.0f);
    autopilot_lap_estimates();  // must not divide by zero
    TearDown();
  }
}
