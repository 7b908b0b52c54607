// The bike record headless: creation from the table (masses, their
// centres, joints, wheel contacts, arrays, slot limits), every model built
// and freed without a library abort or a leak, the names a bike's art is
// looked for under, the refusal of unsafe texture names, and a bike that
// stands on flat ground touching it with its tyres only.
#include "bike_fixture.h"

#include "bike/bike_art_names.h"
#include "bike/bike_laps.h"
#include "bike/bike_presence.h"
#include "core/console.h"
#include "core/mem.h"
#include "core/stream.h"
#include "terrain/ground_contact.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using fixture::bike_world;

std::string last_console_line() {
  // The lines form a ring and the write index is one past the newest. Adding the count less one
  // before the remainder steps back without going negative: index 0 gives the last line of the
  // ring.
  int i = (console_lines.write_index + CONSOLE_LINE_COUNT - 1) % CONSOLE_LINE_COUNT;
  return console_lines.lines[i];
}

// The table's masses of the seven bodies, body by body.
void model_masses(const bike_info &b, double out[BIKE_BODY_COUNT]) {
  // Two thirds of the rider's mass ride on the frame and one third on the rider body, so the two
  // shares add up to the whole rider.
  out[BIKE_FRAME] = b.frame_mass + b.rider_mass * (1 - 1.0 / 3);
  out[BIKE_RIDER] = b.rider_mass / 3.0;
  out[BIKE_FRONT_WHEEL] = b.front_wheel.rim_mass + b.front_wheel.hub_mass;
  out[BIKE_REAR_WHEEL] = b.rear_wheel.rim_mass + b.rear_wheel.hub_mass;
  // The table's fork mass is that of one fork body, so it enters the total twice. The swingarm is
  // a single body carrying double its table mass.
  out[BIKE_FORK_UPPER] = out[BIKE_FORK_LOWER] = b.fork_mass;
  out[BIKE_SWINGARM] = 2.0 * b.swingarm_mass;
}

TEST_F(bike_world, Cr125WeighsItsModelMassesTogether) {
  bike_record *b = make("cr125");
  ASSERT_NE(b, nullptr);
  // 12.248126 times 32 is 391.94, so the next check states the same total as a weight.
  EXPECT_NEAR(b->total_mass, 12.248126, 2e-6);
  EXPECT_NEAR(b->total_mass * 32.0, 391.94, 0.005);  // lbf under the game's gravity
}

TEST_F(bike_world, EveryModelsBodiesCarryTheirMassesCentredOnTheirOrigins) {
  for (int i = 0; i < BIKE_INFO_COUNT; i++) {
    const bike_info &info = bike_info_table[i];
    // Each model goes into the slot with its own table index.
    bike_record *b = make(info.id, i);
    ASSERT_NE(b, nullptr) << info.id;
    // Looking the model up by its id must lead back to the same row; two rows sharing an id would
    // fail here for the later one.
    EXPECT_EQ(b->info_index, i);
    double expected[BIKE_BODY_COUNT], total = 0;
    model_masses(info, expected);
    for (int k = 0; k < BIKE_BODY_COUNT; k++) {
      dMass m;
      dBodyGetMass(b->bodies[k], &m);
      EXPECT_NEAR(m.mass, expected[k], 1e-5) << info.id << " body " << k;
      // The centre is compared exactly, not nearly: the physics library takes a body's position as
      // its centre of mass, so any offset in the mass would be wrong.
      EXPECT_EQ(m.c[0], 0.0) << info.id << " body " << k;
      EXPECT_EQ(m.c[1], 0.0) << info.id << " body " << k;
      EXPECT_EQ(m.c[2], 0.0) << info.id << " body " << k;
      EXPECT_GT(m.I[0], 0.0) << info.id << " body " << k;
      total += expected[k];
    }
    // The record's own total must match the sum over the bodies, which ties the stored number to
    // what the physics world really carries.
    EXPECT_NEAR(b->total_mass, total, 1e-5) << info.id;
  }
}

// Every model is built and freed (twice) in a fresh run of this program
// that tracks allocations from its first block: a library abort or a
// leaked block fails the test rather than the whole run.
TEST(BikeLeakChild, AllModelsCreateAndFreeLeavingNoBlock) {
  // In an ordinary run the variable is unset and this test skips itself. The test below sets it in
  // the process it starts.
  if (!getenv("TORVALE_BIKE_LEAK_CHILD"))
    GTEST_SKIP() << "runs inside AllEightyModelsCreateAndFreeWithoutAbortOrLeak";
  // Without tracking the block counts below would prove nothing, so the run stops here if the
  // environment did not turn it on.
  ASSERT_TRUE(mem_tracking());
  // The process id gives each run a data folder of its own. The folder and the game folder are set
  // before the file index is built.
  std::string user = "/tmp/torvale_bike_leak_" + std::to_string(getpid());
  std::filesystem::create_directories(user);
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  setenv("QZ_HOME", TORVALE_GAME_DIR, 1);
  // This test does not use the fixture, so it sets up the physics library, the file index, the
  // world and the race lengths by hand.
  dInitODE2(0);
  file_index_build();
  game_state.world = dWorldCreate();
  game_state.first_lap_length = 5;
  game_state.normal_lap_length = 8;
  game_state.final_lap = 3;
  // With no art loader set, creation and freeing deal with the record, bodies and shapes only.
  bike_art = nullptr;
  // The first bike fills the shape cache, which outlives bikes.
  bike_free(bike_create("cr125", 0, 1, "1", nullptr, nullptr, nullptr, nullptr));
  // Counted after the warm-up bike, because the blocks of the shape cache stay allocated and would
  // otherwise look like a leak.
  int before = mem_tracked_count();
  // The second round builds every model in slots that were already used and freed.
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < BIKE_INFO_COUNT; i++) {
      bike_record *b = bike_create(bike_info_table[i].id, i, 1, "123", nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(b, nullptr) << bike_info_table[i].id;
      // The log starts with room for 16 entries, so reaching section 40 makes it allocate a larger
      // block, which the replacement below must release.
      race_section_log(b, 40, 1000 + i);  // the log grows past its first room
      // A bike made again in a taken slot replaces the one there.
      ASSERT_EQ(bike_create("cr125", i, 1, "9", nullptr, nullptr, nullptr, nullptr), b);
      EXPECT_EQ(b->crossing_tics.count, 0);
      bike_free(b);
    }
  // The count has to match exactly: more means a leaked block, fewer means that something from
  // before the loop was released as well.
  EXPECT_EQ(mem_tracked_count(), before);
  dWorldDestroy(game_state.world);
  std::filesystem::remove_all(user);
}

TEST(BikeRecordRun, AllEightyModelsCreateAndFreeWithoutAbortOrLeak) {
  int out[2];
  // The pipe carries the child's standard output back, for use in the failure messages and for the
  // check of its result line.
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    // Both variables are set before the program is started again, so they are already in place at
    // its first allocation, which a change inside a running test could not achieve.
    setenv("TORVALE_BIKE_LEAK_CHILD", "1", 1);
    setenv("QZ_CHECK_ALLOC", "1", 1);
    // Starts this same executable afresh, limited by the filter to the leak test.
    execl("/proc/self/exe", "test_bike", "--gtest_filter=BikeLeakChild.*", (char *)nullptr);
    // Reached only if the start failed. _exit skips the exit handlers and buffered output copied
    // from the parent, and 127 makes the parent's status check fail.
    _exit(127);
  }
  // The parent must close its own writing end; while that stays open the read loop would never see
  // the end of the output and would hang.
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  // The output is drained before waiting for the child. Waiting first could lock both up, with the
  // child blocked on a full pipe.
  while ((n = read(out[0], buf, sizeof buf)) > 0)
    text.append(buf, (size_t)n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A library abort ends the child with a signal, so it is told apart here from a plain test
  // failure, which gives a nonzero exit status.
  ASSERT_TRUE(WIFEXITED(status)) << "the run died from signal " << WTERMSIG(status) << "\n" << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  // An exit status of 0 is not enough: a skipped test, or a filter that matches nothing, also ends
  // with 0. The result line proves that one test really ran and passed.
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

TEST_F(bike_world, SlotsOutsideTheTableAnswerNoneAndChangeNothing) {
  // A copy of the whole table, so that a write to any record is noticed, not just one to a
  // neighbouring slot.
  std::vector<unsigned char> before(sizeof bike_records);
  memcpy(before.data(), bike_records, sizeof bike_records);
  // 160 is the first slot past the end, -1 lies before the start, and 1 << 30 is large enough to
  // overflow a 32-bit offset if it were multiplied by the record size unchecked.
  for (int32_t slot : {160, 161, -1, 1 << 30}) {
    EXPECT_EQ(make("cr125", slot), nullptr) << slot;
    EXPECT_EQ(memcmp(before.data(), bike_records, sizeof bike_records), 0) << slot;
  }
  // 159 is the highest valid slot, so the limit is checked from both sides.
  bike_record *last = make("cr125", 159);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last, &bike_records[159]);
  EXPECT_EQ(last->slot, 159);
}

TEST_F(bike_world, NoBikeWithoutAPhysicsWorld) {
  dWorldID world = game_state.world;
  game_state.world = nullptr;
  EXPECT_EQ(make("cr125", 2), nullptr);
  EXPECT_EQ(last_console_line(), "Can't create a bike without a physics world");
  // The refusal must come before the slot is filled, so the record holds no frame body afterwards.
  EXPECT_EQ(bike_records[2].bodies[BIKE_FRAME], nullptr);
  // The world goes back in place so that the same slot can be tried again, which shows that the
  // failed attempt left it usable.
  game_state.world = world;
  EXPECT_NE(make("cr125", 2), nullptr);
}

TEST_F(bike_world, CreationKeepsSlotFlagNumberAndFallsBackForUnknownModels) {
  // Only bit 0 of the simulated argument is kept, so 3 is stored as 1 and 2 as 0. A missing number
  // becomes an empty string. Unknown models still give a bike: "my125" and "CR125" become cr125,
  // "KX450" becomes kx250f(2007).
  struct {
    const char *model;
    int32_t simulated;
    const char *number;
    const char *id, *stored_number;
    uint8_t simulated_bit;
  } cases[] = {
      {"crf450(2018)", 1, "12", "crf450(2018)", "12", 1},
      {"rs50cr", 2, "12345678", "rs50cr", "1234567", 0},  // bit 0 only; number cut to 7
      {"my125", 3, nullptr, "cr125", "", 1},
      {"CR125", 0, "9", "cr125", "9", 0},  // ids match case and all
      {"KX450", 0, "9", "kx250f(2007)", "9", 0},
  };
  for (auto &c : cases) {
    // Every case uses slot 3, so each bike replaces the one before it and nothing of the earlier
    // number or flag may remain.
    bike_record *b = bike_create(c.model, 3, c.simulated, c.number, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr) << c.model;
    EXPECT_STREQ(bike_info_of(b)->id, c.id) << c.model;
    EXPECT_STREQ(bike_number(b), c.stored_number) << c.model;
    EXPECT_EQ(b->simulated, c.simulated_bit) << c.model;
    EXPECT_EQ(b->slot, 3);
  }
  // Only the newest console line is checked, which belongs to the last case; it names both the
  // model asked for and the one used.
  EXPECT_EQ(last_console_line(), "bike info for 'KX450' not found using 'kx250f(2007)' instead");
}

TEST_F(bike_world, JointsJoinTheRightBodiesAtTheRestPose) {
  bike_record *b = make("kx250(2006)");
  ASSERT_NE(b, nullptr);
  const bike_info &info = *bike_info_of(b);
  // The order of the two bodies matters as much as the pair: the sign of a joint's angle or
  // position depends on which is first, and so does the meaning of the stops checked below.
  struct {
    int joint, type, first, second;
  } joints[] = {
      {BIKE_FRONT_AXLE, dJointTypeHinge, BIKE_FORK_LOWER, BIKE_FRONT_WHEEL},
      {BIKE_REAR_AXLE, dJointTypeHinge, BIKE_SWINGARM, BIKE_REAR_WHEEL},
      {BIKE_STEERING_HEAD, dJointTypeHinge, BIKE_FORK_UPPER, BIKE_FRAME},
      {BIKE_FORK_SLIDER, dJointTypeSlider, BIKE_FORK_UPPER, BIKE_FORK_LOWER},
      {BIKE_SWINGARM_PIVOT, dJointTypeHinge, BIKE_SWINGARM, BIKE_FRAME},
      {BIKE_RIDER_JOINT, dJointTypeHinge2, BIKE_RIDER, BIKE_FRAME},
  };
  for (auto &j : joints) {
    dJointID id = b->joints[j.joint];
    ASSERT_NE(id, nullptr) << j.joint;
    EXPECT_EQ((int)dJointGetType(id), j.type) << j.joint;
    EXPECT_EQ(dJointGetBody(id, 0), b->bodies[j.first]) << j.joint;
    EXPECT_EQ(dJointGetBody(id, 1), b->bodies[j.second]) << j.joint;
    // The feedback points into the bike's own record, so the library writes the joint forces of
    // each step straight there.
    EXPECT_EQ(dJointGetFeedback(id), &b->joint_feedback[j.joint]) << j.joint;
  }
  auto expect_vec = [](const dReal *got, double x, double y, double z, const char *what) {
    EXPECT_NEAR(got[0], x, 1e-6) << what;
    EXPECT_NEAR(got[1], y, 1e-6) << what;
    EXPECT_NEAR(got[2], z, 1e-6) << what;
  };
  dVector3 v;
  dJointGetHingeAnchor(b->joints[BIKE_FRONT_AXLE], v);
  expect_vec(v, info.front_wheel.centre[0], info.front_wheel.centre[1], info.front_wheel.centre[2], "front axle");
  dJointGetHingeAxis(b->joints[BIKE_FRONT_AXLE], v);
  expect_vec(v, 1, 0, 0, "front axle axis");
  dJointGetHingeAnchor(b->joints[BIKE_REAR_AXLE], v);
  expect_vec(v, info.rear_wheel.centre[0], info.rear_wheel.centre[1], info.rear_wheel.centre[2], "rear axle");
  dJointGetHingeAnchor(b->joints[BIKE_SWINGARM_PIVOT], v);
  expect_vec(v, info.swingarm_pivot[0], info.swingarm_pivot[1], info.swingarm_pivot[2], "pivot");
  dJointGetHingeAnchor(b->joints[BIKE_STEERING_HEAD], v);
  expect_vec(v, info.fork_upper_position[0], info.fork_upper_position[1], info.fork_upper_position[2], "head");
  // The direction from the lower to the upper fork body, scaled to length 1. The steering head
  // turns about it and the fork slides along it, so both joints are compared with the same vector.
  double s[3], len = 0;
  for (int i = 0; i < 3; i++) {
    s[i] = info.fork_upper_position[i] - info.fork_lower_position[i];
    len += s[i] * s[i];
  }
  len = sqrt(len);
  dJointGetHingeAxis(b->joints[BIKE_STEERING_HEAD], v);
  expect_vec(v, s[0] / len, s[1] / len, s[2] / len, "steering axis");
  dJointGetSliderAxis(b->joints[BIKE_FORK_SLIDER], v);
  expect_vec(v, s[0] / len, s[1] / len, s[2] / len, "fork axis");
  dJointGetHinge2Anchor(b->joints[BIKE_RIDER_JOINT], v);
  // The anchor is level with the rider but at z = -50, far ahead of the bike, since forward is -z.
  expect_vec(v, 0, info.rider_position[1], -50, "rider anchor");
  dJointGetHinge2Axis1(b->joints[BIKE_RIDER_JOINT], v);
  // A unit vector halfway between up and back: two components of 0.7071 each square to 0.5 and sum
  // to 1.
  expect_vec(v, 0, M_SQRT1_2, M_SQRT1_2, "rider first axis");
  dJointGetHinge2Axis2(b->joints[BIKE_RIDER_JOINT], v);
  expect_vec(v, 1, 0, 0, "rider second axis");

  // The rest pose is full extension: fork and swingarm read 0 at rest and become negative as they
  // compress, so the low stop is minus the travel and the high stop is 0. Steering may turn 45
  // degrees either way. The rider joint has both stops at 0, which locks its first axis.
  struct {
    double got, want;
    const char *what;
  } stops[] = {
      {dJointGetHingeParam(b->joints[BIKE_STEERING_HEAD], dParamLoStop), -M_PI / 4, "head low"},
      {dJointGetHingeParam(b->joints[BIKE_STEERING_HEAD], dParamHiStop), M_PI / 4, "head high"},
      {dJointGetSliderParam(b->joints[BIKE_FORK_SLIDER], dParamLoStop), -info.fork_travel, "fork low"},
      {dJointGetSliderParam(b->joints[BIKE_FORK_SLIDER], dParamHiStop), 0, "fork high"},
      {dJointGetSliderParam(b->joints[BIKE_FORK_SLIDER], dParamBounce), 0, "fork bounce"},
      {dJointGetHingeParam(b->joints[BIKE_SWINGARM_PIVOT], dParamLoStop), -info.swingarm_travel, "arm low"},
      {dJointGetHingeParam(b->joints[BIKE_SWINGARM_PIVOT], dParamHiStop), 0, "arm high"},
      {dJointGetHinge2Param(b->joints[BIKE_RIDER_JOINT], dParamLoStop), 0, "rider low"},
      {dJointGetHinge2Param(b->joints[BIKE_RIDER_JOINT], dParamHiStop), 0, "rider high"},
      // At rest every joint reads its zero.
      {dJointGetHingeAngle(b->joints[BIKE_SWINGARM_PIVOT]), 0, "arm angle"},
      {dJointGetHingeAngle(b->joints[BIKE_STEERING_HEAD]), 0, "head angle"},
      {dJointGetSliderPosition(b->joints[BIKE_FORK_SLIDER]), 0, "fork position"},
  };
  for (auto &c : stops)
    EXPECT_NEAR(c.got, c.want, 1e-6) << c.what;
}

TEST_F(bike_world, WheelContactsArraysAndShapesAreReady) {
  bike_record *b = make("rs50cr");
  ASSERT_NE(b, nullptr);
  const bike_info &info = *bike_info_of(b);
  struct {
    const bike_wheel_contact *c;
    dBodyID body;
    const bike_wheel_info *w;
  } wheels[] = {{&b->front_contact, b->bodies[BIKE_FRONT_WHEEL], &info.front_wheel},
                {&b->rear_contact, b->bodies[BIKE_REAR_WHEEL], &info.rear_wheel}};
  for (auto &w : wheels) {
    EXPECT_EQ(w.c->body, w.body);
    // The axle lies along x at rest. The tyre is described as a ring: the major radius reaches
    // from the hub to the centre of the tube, the minor radius is that of the tube itself.
    EXPECT_EQ(w.c->axle[0], 1.0f);
    EXPECT_EQ(w.c->axle[1], 0.0f);
    EXPECT_EQ(w.c->axle[2], 0.0f);
    EXPECT_EQ(w.c->major_radius, w.w->radius);
    EXPECT_EQ(w.c->minor_radius, w.w->tyre_radius);
    // Mode 1 makes the library integrate rotation by its finite method, which stays accurate for
    // bodies that spin fast, such as wheels.
    EXPECT_EQ(dBodyGetFiniteRotationMode(w.body), 1);
  }
  // The element sizes are in bytes: 4 for a crossing tic and 20 for an entry of the recordings and
  // the path. All four arrays start empty with room for 16.
  struct {
    const growable_array *a;
    int32_t elem;
  } arrays[] = {{&b->crossing_tics, 4}, {&b->recordings[0], 20}, {&b->recordings[1], 20}, {&b->path, 20}};
  for (auto &a : arrays) {
    EXPECT_EQ(a.a->elem_size, a.elem);
    EXPECT_EQ(a.a->capacity, 16);
    EXPECT_EQ(a.a->count, 0);
  }
  struct {
    const sphere_set *shape;
    int file;
  } shapes[] = {{b->frame_shape, BIKE_FILE_FRAME_SHAPE},         {b->fork_upper_shape, BIKE_FILE_FORK_UPPER_SHAPE},
                {b->fork_lower_shape, BIKE_FILE_FORK_LOWER_SHAPE}, {b->swingarm_shape, BIKE_FILE_SWINGARM_SHAPE},
                {b->rider_shape, BIKE_FILE_RIDER_SHAPE},           {b->front_wheel_shape, BIKE_FILE_FRONT_WHEEL_SHAPE},
                {b->rear_wheel_shape, BIKE_FILE_REAR_WHEEL_SHAPE}};
  for (auto &s : shapes) {
    ASSERT_NE(s.shape, nullptr) << info.files[s.file];
    // A shape with a source is an instance made from a cached one. The name lives on the source,
    // so the next check reads it from there.
    ASSERT_NE(s.shape->source, nullptr) << "an instance of its own";
    EXPECT_STREQ(sphere_set_name(s.shape->source), info.files[s.file]);
  }
  // Each bike owns its instances.
  bike_record *other = make("rs50cr", 1);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->frame_shape, b->frame_shape);
  // Two bikes of one model have separate instances but share the source, so the shape data behind
  // them is loaded once.
  EXPECT_EQ(other->frame_shape->source, b->frame_shape->source);
}

int hidden_slot = -1;
// Stands in for the client's answer: it hides the rider of one chosen slot, and with -1 of none.
int hide_one(int32_t slot) { return slot == hidden_slot; }

TEST_F(bike_world, AccessorsReadTheRecord) {
  bike_record *b = make("rs50cr", 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(bike_frame_body(b), b->bodies[BIKE_FRAME]);
  EXPECT_EQ(bike_rider_body(b), b->bodies[BIKE_RIDER]);
  EXPECT_STREQ(bike_class(b), "50");
  EXPECT_EQ(bike_rev_limit(b), bike_info_of(b)->rev_limit_rpm);
  // Forward is the frame's -z: 10 ft/s straight ahead is 6.82 mph, also
  // once the bike is turned.
  dBodySetLinearVel(b->bodies[BIKE_FRAME], 0, 0, -10);
  // 10 ft/s times 3600 / 5280 gives 6.818 mph.
  EXPECT_NEAR(bike_forward_speed(b), 6.8181818f, 1e-5);
  bike_rotate(b, 0, 1, 0, (float)(M_PI / 2));
  // After the quarter turn about y the bike faces -x, so -10 along x is straight ahead. The 3
  // along y is sideways to that direction and must not count. The velocity is set anew because
  // rotating the bike does not turn it.
  dBodySetLinearVel(b->bodies[BIKE_FRAME], -10, 3, 0);
  EXPECT_NEAR(bike_forward_speed(b), 6.8181818f, 1e-5);
  dBodySetLinearVel(b->bodies[BIKE_FRAME], 10, 0, 0);
  // Moving against the facing direction gives a negative speed, so the result is signed and not a
  // magnitude.
  EXPECT_NEAR(bike_forward_speed(b), -6.8181818f, 1e-5);
  // Rider down: the flag set, not finished, not hidden by the client.
  struct {
    int32_t stopped, finished, hidden;
    int down;
  } cases[] = {{0, 0, -1, 0}, {1, 0, -1, 1}, {2, 0, -1, 1}, {1, 1, -1, 0}, {1, 0, 4, 0}, {1, 0, 5, 1}};
  bike_rider_hidden_hook = hide_one;
  for (auto &c : cases) {
    b->stopped = c.stopped;
    b->finished = c.finished;
    hidden_slot = c.hidden;
    EXPECT_EQ(bike_rider_down(b), c.down) << c.stopped << " " << c.finished << " " << c.hidden;
  }
  // Without a hook nobody is hidden, even though the hidden slot now names this bike; its stopped
  // and finished values are still those of the last case. Clearing the hook also keeps it from
  // reaching later tests.
  bike_rider_hidden_hook = nullptr;
  hidden_slot = 4;
  EXPECT_EQ(bike_rider_down(b), 1);
}

// ---------------------------------------------------------------- art names

TEST(BikeArtNames, OnlyPlainAtNamesFromOtherRidersPass) {
  // A name passes if it starts with "@", has something after it, does not go on with "/", and
  // holds no "..", ":" or backslash. The ".." is refused anywhere, so "@a..b.png" fails although
  // it does not climb a folder. Folders below the "@" are fine. Null and empty names are refused,
  // not crashed on.
  struct {
    const char *name;
    int ok;
  } cases[] = {
      {"@cr125.png", 1},         {"@x/my-red-a.png", 1},  {"@my-red-a.png", 1},   {"x/my-red-a.png", 0},
      {"cr125.png", 0},          {"/etc/passwd", 0},      {"@/etc/passwd", 0},    {"@../../.bashrc", 0},
      {"@x/../../y.png", 0},     {"@a..b.png", 0},        {"@c:/x.png", 0},       {"@x.png:1", 0},
      {"@", 0},                  {"", 0},                 {nullptr, 0},           {"@\\etc\\x.png", 0},
  };
  for (auto &c : cases)
    EXPECT_EQ(bike_art_name_ok(c.name), c.ok) << (c.name ? c.name : "(null)");
}

TEST(BikeArtNames, TextureVariantsOfPartModels) {
  // The variant is the text between the first two "-" of the texture's file part. It goes onto the
  // model name, cut at the first "-" or "." of its own file part: "my-red-a.png" with
  // "@cr125_frame.zm" gives "@cr125_frame" + "-red" + ".zm". Nothing between the two dashes still
  // counts, giving "@cr125_frame-.zm".
  struct {
    const char *model, *texture;
    const char *variant;  // null: none
    const char *beside;   // in the texture's folder; null: no folder part
  } cases[] = {
      {"@cr125_frame.zm", "x/my-red-a.png", "@cr125_frame-red.zm", "x/cr125_frame-red.zm"},
      {"@cr125_frame.zm", "cr125-shiny-x.png", "@cr125_frame-shiny.zm", nullptr},
      {"@cr125_frame.zm", "@a/b/c-blue--.png", "@cr125_frame-blue.zm", "@a/b/cr125_frame-blue.zm"},
      {"@frame-old.zm", "t-new-1.png", "@frame-new.zm", nullptr},  // cut at the model's first "-"
      {"@cr125_frame.zm", "x-y.png", nullptr, nullptr},          // one "-" only
      {"@cr125_frame.zm", "a-b/c.png", nullptr, nullptr},        // the "-" are in the folder part
      {"@cr125_frame.zm", "@cr125.png", nullptr, nullptr},
      {"@v1.2/frame", "t-a-b.png", nullptr, nullptr},  // neither "-" nor "." in the model's file part
      {"@cr125_frame.zm", "t--b.png", "@cr125_frame-.zm", nullptr},
  };
  for (auto &c : cases) {
    char out[BIKE_ART_NAME_MAX];
    int got = bike_variant_name(c.model, c.texture, ".zm", out, sizeof out);
    EXPECT_EQ(got, c.variant != nullptr) << c.model << " " << c.texture;
    // With no variant there is no name to compare or to look for in the texture's folder.
    if (!got || !c.variant)
      continue;
    EXPECT_STREQ(out, c.variant) << c.model << " " << c.texture;
    char beside[BIKE_ART_NAME_MAX];
    // Takes the folder of the texture and the variant without its "@": "x/" and
    // "@cr125_frame-red.zm" give "x/cr125_frame-red.zm". It answers 0 for a texture without a
    // folder.
    int folder = bike_variant_in_texture_folder(out, c.texture, beside, sizeof beside);
    EXPECT_EQ(folder, c.beside != nullptr) << c.texture;
    if (folder && c.beside) {
      EXPECT_STREQ(beside, c.beside);
    }
  }
  // A name that does not fit the buffer is no variant.
  char small[12];
  // "@cr125_frame-red.zm" needs 19 characters and the closing zero, far more than 12. The answer
  // must be 0, not a shortened name that could match another file.
  EXPECT_EQ(bike_variant_name("@cr125_frame.zm", "x/my-red-a.png", ".zm", small, sizeof small), 0);
}

TEST(BikeArtNames, MapNamesReplaceTheExtensionOfTheFilePart) {
  // Only the last "." of the file part starts the extension, so "@a.b.png" keeps "@a.b". In
  // "@dir.v2/plain" the only "." belongs to the folder, so nothing is cut and the suffix is simply
  // added.
  struct {
    const char *name, *suffix, *out;
  } cases[] = {
      {"@cr125.png", "_norm.png", "@cr125_norm.png"},
      {"@x/my-red-a.png", "_spec.seq", "@x/my-red-a_spec.seq"},
      {"@dir.v2/plain", "_norm.ppm", "@dir.v2/plain_norm.ppm"},
      {"@a.b.png", "_spec.png", "@a.b_spec.png"},
  };
  for (auto &c : cases) {
    char out[BIKE_ART_NAME_MAX];
    ASSERT_EQ(bike_replace_extension(c.name, c.suffix, out, sizeof out), 1) << c.name;
    EXPECT_STREQ(out, c.out);
  }
  EXPECT_STREQ(bike_normal_map_endings[0], "_norm.seq");
  EXPECT_STREQ(bike_normal_map_endings[2], "_norm.ppm");
  EXPECT_STREQ(bike_specular_map_endings[1], "_spec.png");
}

TEST(BikeArtNames, PlateColoursFromTheInfoText) {
  // Each channel is clamped to 0..1, multiplied by 255 and cut down: 0.5 gives 127.5 and so 127,
  // 0.25 gives 63.75 and so 63. The tags may come in either order and after other text. A tag with
  // a bad number is dropped whole, leaving the default of white behind black.
  struct {
    const char *info;
    uint8_t bg[3], fg[3];
  } cases[] = {
      {nullptr, {255, 255, 255}, {0, 0, 0}},
      {"[numberbackground:0.5,1.2,-1]", {127, 255, 0}, {0, 0, 0}},
      {"maker\n[numberforeground:1,0,0.25][numberbackground:0,0,1]", {0, 0, 255}, {255, 0, 63}},
      {"[numberforeground:0.5,x,1]", {255, 255, 255}, {0, 0, 0}},  // not three numbers: default
      {"[numberbackground: 0.2,0.2,0.2]", {51, 51, 51}, {0, 0, 0}},
  };
  for (auto &c : cases) {
    uint8_t bg[3], fg[3];
    bike_number_colors(c.info, bg, fg);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(bg[i], c.bg[i]) << (c.info ? c.info : "(none)") << " channel " << i;
      EXPECT_EQ(fg[i], c.fg[i]) << (c.info ? c.info : "(none)") << " channel " << i;
    }
  }
}

// An art loader that notes the names it was handed.
std::string seen[4];
int released;
void note_names(bike_record *, const bike_info *, const char *rider, const char *head, const char *bike,
                const char *wheel) {
  // Null stands for a missing or refused name, and a string can't be built from it, so it is noted
  // as "(none)".
  const char *names[4] = {rider, head, bike, wheel};
  for (int i = 0; i < 4; i++)
    seen[i] = names[i] ? names[i] : "(none)";
}
void note_release(bike_record *) { released++; }
const bike_art_ops noting_art = {note_names, note_release};

TEST_F(bike_world, UnsafeTextureNamesNeverReachTheArtLoader) {
  bike_art = &noting_art;
  // The head and bike names break the rules and reach the loader as null; the two good names
  // around them pass unchanged, and the bike is still created.
  bike_record *b = bike_create("cr125", 0, 1, "1", "@gear-red-a.png", "/etc/passwd", "@../../x.png",
                               "@wheels-black-.png");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(seen[0], "@gear-red-a.png");
  EXPECT_EQ(seen[1], "(none)");
  EXPECT_EQ(seen[2], "(none)");
  EXPECT_EQ(seen[3], "@wheels-black-.png");
  // The bike name is the last of the two refused, so its message is the newest line.
  EXPECT_EQ(last_console_line(), "Refusing texture name '@../../x.png'");
  // No number texture was made, so freeing releases nothing.
  bike_free(b);
  EXPECT_EQ(released, 0);
  // The loader is a global pointer, so it is cleared to keep later tests from calling this one.
  bike_art = nullptr;
}

// ---------------------------------------------------------------- on the ground

terrain_record ground;  // large: static

class bike_on_ground : public bike_world {
 protected:
  void SetUp() override {
    bike_world::SetUp();
    // Checked here because every test on this fixture relies on the ground being there.
    ASSERT_EQ(terrain_grid_create(&ground, 4, 2.0f), 1);  // 64 ft of flat ground at height 0
  }
  void TearDown() override {
    terrain_grid_free(&ground);
    bike_world::TearDown();
  }
};

// Every body moved by p -> R (p - c) + c + t and turned by R.
void transform(bike_record *b, const int *bodies, int count, const dMatrix3 r, const double c[3],
               const double t[3]) {
  for (int k = 0; k < count; k++) {
    dBodyID body = b->bodies[bodies[k]];
    const dReal *p = dBodyGetPosition(body);
    // All of the new position is worked out before the body is changed, since p points at the
    // body's live data.
    double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]}, q[3];
    for (int i = 0; i < 3; i++)
      q[i] = r[4 * i] * d[0] + r[4 * i + 1] * d[1] + r[4 * i + 2] * d[2] + c[i] + t[i];
    dMatrix3 turned;
    // The new rotation multiplies from the left, so the turn is about the world's axes and not the
    // body's own. The result goes to a separate matrix because the source is the body's live one.
    dMultiply0_333(turned, r, dBodyGetRotation(body));
    dBodySetRotation(body, turned);
    dBodySetPosition(body, q[0], q[1], q[2]);
  }
}

const int all_bodies[] = {0, 1, 2, 3, 4, 5, 6};

// Bottom of the wheel's centre circle (the tube centre nearest the ground
// while upright).
void tube_bottom(const bike_record *b, int wheel, double out[3]) {
  const dReal *p = dBodyGetPosition(b->bodies[wheel]);
  const bike_wheel_contact &c = wheel == BIKE_FRONT_WHEEL ? b->front_contact : b->rear_contact;
  out[0] = p[0];
  // Straight down by the major radius is right only while the wheel stands in a vertical plane.
  // Pitching keeps it there and leaning does not, so the pose takes these points before it leans
  // the bike.
  out[1] = p[1] - c.major_radius;
  out[2] = p[2];
}

// Fork and shock bottomed, the bike pitched so both tyres sink 0.05 into
// the ground, then leant about the line through the tyres' lowest tube
// centres.
void pose(bike_record *b, int compressed, double lean) {
  const bike_info &info = *bike_info_of(b);
  const double zero[3] = {0, 0, 0};
  dMatrix3 identity, r;
  dRSetIdentity(identity);
  if (compressed) {
    double s[3], len = 0;
    for (int i = 0; i < 3; i++) {
      s[i] = info.fork_upper_position[i] - info.fork_lower_position[i];
      len += s[i] * s[i];
    }
    len = sqrt(len);
    // The fork direction times the full travel. Moving the lower fork and the front wheel together
    // by it closes the slider and keeps the axle joint in place.
    double up[3] = {s[0] / len * info.fork_travel, s[1] / len * info.fork_travel, s[2] / len * info.fork_travel};
    const int front[] = {BIKE_FORK_LOWER, BIKE_FRONT_WHEEL};
    transform(b, front, 2, identity, zero, up);
    const double pivot[3] = {info.swingarm_pivot[0], info.swingarm_pivot[1], info.swingarm_pivot[2]};
    // The travel is an angle in radians. A negative turn about x raises what lies behind the
    // pivot, so the rear wheel goes up with the arm.
    dRFromAxisAndAngle(r, 1, 0, 0, -info.swingarm_travel);
    const int rear[] = {BIKE_SWINGARM, BIKE_REAR_WHEEL};
    transform(b, rear, 2, r, pivot, zero);
  }
  double a[3], c[3];
  tube_bottom(b, BIKE_FRONT_WHEEL, a);
  tube_bottom(b, BIKE_REAR_WHEEL, c);
  // The pitch that brings both lowest tube centres to one height. If the rear one is 0.1 higher
  // and 4 behind, the angle is atan2(0.1, 4), about 0.025 radians.
  dRFromAxisAndAngle(r, 1, 0, 0, atan2(c[1] - a[1], c[2] - a[2]));
  // Puts the front tube centre at x = 32, in the middle of the 64 ft of ground, and at a height of
  // the tube's radius less 0.05, so the tyre's lowest point is 0.05 below the surface.
  const double lift[3] = {32 - a[0], b->front_contact.minor_radius - 0.05 - a[1], 28 - a[2]};
  transform(b, all_bodies, 7, r, a, lift);
  // Measured again because pitching has carried the old lowest points round the wheels, slightly
  // off the bottom.
  tube_bottom(b, BIKE_FRONT_WHEEL, a);
  tube_bottom(b, BIKE_REAR_WHEEL, c);
  // The lean axis runs through both tube centres, which therefore keep their height. The tube is
  // round, so both tyres stay 0.05 deep at any lean.
  dRFromAxisAndAngle(r, c[0] - a[0], c[1] - a[1], c[2] - a[2], lean);
  transform(b, all_bodies, 7, r, a, zero);
}

void rotation_rows(dBodyID body, float out[9]) {
  const dReal *r = dBodyGetRotation(body);
  // Packs the three rows of four numbers into nine floats without the padding, the layout the
  // sphere set test takes.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      out[3 * i + j] = (float)r[4 * i + j];
}

TEST_F(bike_on_ground, StandingAndLeaningBikesTouchTheGroundWithTheirTyresOnly) {
  bike_record *b = make("cr125");
  ASSERT_NE(b, nullptr);
  const bike_info &info = *bike_info_of(b);
  struct {
    int compressed;
    double lean_degrees;
  } poses[] = {{0, 0}, {1, 0}, {0, 45}, {0, -45}, {1, 45}, {1, -45}};
  for (auto &p : poses) {
    // The pose is built from the rest positions, and the last round may have left the bike leant
    // and sunk, so each round starts from a reset.
    bike_reset(b);
    pose(b, p.compressed, p.lean_degrees * M_PI / 180);
    std::string what = std::string(p.compressed ? "compressed" : "at rest") + ", lean " +
                       std::to_string((int)p.lean_degrees);
    // Reading the joints back shows that the bodies were moved as real compression would move
    // them, to the stops and not past them.
    if (p.compressed) {
      EXPECT_NEAR(dJointGetSliderPosition(b->joints[BIKE_FORK_SLIDER]), -info.fork_travel, 1e-4) << what;
      EXPECT_NEAR(dJointGetHingeAngle(b->joints[BIKE_SWINGARM_PIVOT]), -info.swingarm_travel, 1e-4) << what;
    }
    float point[3], normal[3], depth = 0;
    ASSERT_EQ(wheel_terrain_deepest(&ground, &b->front_contact, point, normal, &depth), 1) << what;
    // The tolerance of 0.01 leaves room for what pitching does to the lowest points and for the
    // rear tyre being placed by the front tyre's radius.
    EXPECT_NEAR(depth, 0.05f, 0.01f) << what;
    ASSERT_EQ(wheel_terrain_deepest(&ground, &b->rear_contact, point, normal, &depth), 1) << what;
    EXPECT_NEAR(depth, 0.05f, 0.01f) << what;
    // The two wheel shapes are left out, as the wheels are meant to be in the ground.
    struct {
      sphere_set *shape;
      int body;
      const char *name;
    } parts[] = {{b->frame_shape, BIKE_FRAME, "frame"},
                 {b->fork_upper_shape, BIKE_FORK_UPPER, "fork upper"},
                 {b->fork_lower_shape, BIKE_FORK_LOWER, "fork lower"},
                 {b->swingarm_shape, BIKE_SWINGARM, "swingarm"},
                 {b->rider_shape, BIKE_RIDER, "rider"}};
    for (auto &part : parts) {
      ASSERT_NE(part.shape, nullptr) << part.name;
      float rot[9];
      rotation_rows(b->bodies[part.body], rot);
      EXPECT_EQ(sphere_set_collide_terrain(part.shape, nullptr, fixture::body_position(b, part.body), rot, &ground),
                0)
          << part.name << ", " << what;
    }
    // The test can see a touch: the rider's centre sunk to the ground
    // puts its shape on it.
    if (p.lean_degrees != 0) {
      // Lowers the whole bike by the height of the rider's centre, which brings that centre to
      // height 0.
      bike_translate(b, 0, -fixture::body_position(b, BIKE_RIDER)[1], 0);
      float rot[9];
      rotation_rows(b->bodies[BIKE_RIDER], rot);
      // Without this, a collision test that never found anything would also pass all the checks
      // for 0 above.
      EXPECT_EQ(sphere_set_collide_terrain(b->rider_shape, nullptr, fixture::body_position(b, BIKE_RIDER), rot,
                                           &ground),
                1)
          << what;
    }
  }
}

}  // namespace
