// Grid preparation, the computer riders' shuffle and the start places.
#include "game/race_grid.h"

#include "bike/autopilot_drive.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_info.h"
#include "bike/bike_contacts.h"
#include "bike/bike_presence.h"
#include "bike/engine_sound.h"
#include "core/mt19937.h"
#include "core/text.h"
#include "state/setup_records.h"
#include "game/demo_play.h"
#include "game/net_hooks.h"
#include "game/race_rules.h"
#include "state/run_options.h"
#include "platform/velk.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

// Turns the grid's kinds into bikes standing ready at the start. race_grid_prepare settles what
// each slot asks for and which slot is viewed, then race_grid_load_bikes walks the slots, finds
// each rider's identity, makes the bike, sets it down and readies it. Computer riders are drawn
// from grid_order through grid_next, so race_grid_shuffle has to run before a load. Drawing takes
// two steps: race_grid_pick brings an entry forward and race_grid_take uses it up once its bike
// exists.
const char *const computer_rider_name = "Roborider";
const grid_replay_assists replay_assists = {100.0f, 5.0f, 50.0f, 0.0436332f};  // lock 2.5 degrees

// A permutation of the table indices: positions before grid_next are used up, the rest are free.
// Code that reorders it must swap, or an entry could ride twice.
int32_t grid_order[COMPUTER_RIDER_COUNT];
int32_t grid_next;

void race_grid_shuffle() {
  for (int32_t i = 0; i < COMPUTER_RIDER_COUNT; i++)
    grid_order[i] = i;
  // With j below i every swap moves something, so the result is one single cycle and no entry ends
  // at its own index. Each step draws once from the shared generator, so changing the number of
  // draws changes what later users of the generator get.
  for (int32_t i = COMPUTER_RIDER_COUNT - 1; i >= 1; i--) {
    int32_t j = (int32_t)((mt_next() >> 16) % (uint32_t)i);  // never i itself
    int32_t t = grid_order[i];
    grid_order[i] = grid_order[j];
    grid_order[j] = t;
  }
  grid_next = 0;
}

int32_t race_grid_status(int32_t kind) {
  if (kind == GRID_HUMAN)
    return SLOT_LOCAL;
  // Number 0 is asked for as exactly 1000, hence >=. Kinds 5 to 999 fall through to replayed, as
  // the empty kind does.
  if (kind == GRID_COMPUTER || kind == GRID_TWO_STROKE || kind == GRID_FOUR_STROKE || kind >= GRID_BY_NUMBER)
    return SLOT_COMPUTER;
  return SLOT_REPLAYED;
}

int race_grid_class_matches(int32_t kind, const char *model) {
  const bike_info *info = bike_info_lookup(model);
  if (!info)
    return 0;
  const char *c = info->engine_class;
  // Whole strings are compared, so a "250f" is not taken for a "250".
  if (kind == GRID_TWO_STROKE)
    return strcmp(c, "125") == 0 || strcmp(c, "250") == 0;
  // The first test keeps an empty class from indexing at length minus one.
  if (kind == GRID_FOUR_STROKE)
    return c[0] && c[strlen(c) - 1] == 'f';
  return 0;
}

static int entry_suits(int32_t kind, const computer_rider_entry &entry) {
  if (kind == GRID_TWO_STROKE || kind == GRID_FOUR_STROKE)
    return race_grid_class_matches(kind, entry.model);
  // Numbers are compared as text: kind 1007 looks for "7", and an entry numbered "07" would not
  // match. An entry without a number never suits.
  char number[16];
  string_format(number, sizeof number, "%d", kind - GRID_BY_NUMBER);
  return entry.number && strcmp(entry.number, number) == 0;
}

int32_t race_grid_pick(int32_t kind, const computer_rider_entry *table) {
  if (grid_next < 0 || grid_next >= COMPUTER_RIDER_COUNT) {
    velk_log("No computer rider left for a kind %d grid place: the slot stays empty\n", kind);
    return -1;
  }
  // The entry already at grid_next is not tested, because it rides anyway when the search finds
  // nothing. So a kind that no free entry suits still gets a rider, only not of the class or
  // number asked for.
  if (kind == GRID_TWO_STROKE || kind == GRID_FOUR_STROKE || kind >= GRID_BY_NUMBER)
    for (int32_t i = COMPUTER_RIDER_COUNT - 1; i > grid_next; i--) {
      int32_t entry = grid_order[i];
      if (entry < 0 || entry >= COMPUTER_RIDER_COUNT || !entry_suits(kind, table[entry]))
        continue;
      // A swap, not an overwrite: the entry displaced from the front stays free for a later slot.
      grid_order[i] = grid_order[grid_next];
      grid_order[grid_next] = entry;
      break;
    }
  int32_t entry = grid_order[grid_next];
  return entry >= 0 && entry < COMPUTER_RIDER_COUNT ? entry : -1;
}

void race_grid_take() {
  // Stops at the table's end, the position at which race_grid_pick reports that no rider is left.
  if (grid_next < COMPUTER_RIDER_COUNT)
    grid_next++;
}

void grid_rotate(int32_t *kinds, int32_t n) {
  int32_t turned[MAX_SLOTS];
  // Brings any n into 0..159, since % keeps the sign: n = -1 gives -1 + 160 = 159, which moves
  // slot 0's kind to slot 159 and each other kind one slot forward.
  int32_t shift = ((n % MAX_SLOTS) + MAX_SLOTS) % MAX_SLOTS;
  for (int32_t i = 0; i < MAX_SLOTS; i++)
    turned[(i + shift) % MAX_SLOTS] = kinds[i];
  memcpy(kinds, turned, sizeof turned);
}

void race_grid_prepare(const int32_t *kinds, int time_trial, int demo_playing, int32_t *out) {
  for (int32_t i = 0; i < MAX_SLOTS; i++)
    out[i] = time_trial || !kinds ? GRID_EMPTY : kinds[i];
  if (time_trial)
    out[0] = GRID_HUMAN;
  // The first occupied slot is the view to fall back on when no human is on the grid.
  int32_t first = -1;
  for (int32_t i = 0; i < MAX_SLOTS && first < 0; i++)
    if (out[i] != GRID_EMPTY)
      first = i;
  if (first < 0) {
    first = 0;
    // While a demo plays the grid stays wholly empty, because race_grid_load_bikes gives the
    // demo's riders the empty slots.
    if (!demo_playing)
      out[0] = GRID_COMPUTER;
  }
  viewed_slot = first;
  int human = 0;
  // The first human takes the view and later ones are emptied: kinds 0, 2, 1, 1 first view slot 1,
  // then slot 2, and slot 3 becomes empty.
  for (int32_t i = 0; i < MAX_SLOTS; i++) {
    if (out[i] != GRID_HUMAN)
      continue;
    if (human)
      out[i] = GRID_EMPTY;
    else
      viewed_slot = i;
    human = 1;
  }
}

void race_grid_place(int32_t p, float extent, float *x, float *z, float *heading) {
  const game_state_record &g = game_state;
  // The cap keeps the gate index inside the gate arrays.
  int32_t gates = g.gate_count > MAX_GATES ? MAX_GATES : g.gate_count;
  if (gates <= 0 || p < 0) {
    *x = extent / 2 + 5.0f * (float)(p < 0 ? 0 : p);
    *z = extent / 2;
    *heading = 0;
    return;
  }
  // With 40 gates, place 5 is gate 5 in row 0, 0.625 ft from the gate, and place 45 is the same
  // gate in row 1, 10.625 ft from it.
  int32_t gate = p % gates, row = p / gates;
  float angle = g.gate_angles[gate];
  float distance = ((float)row + 0.0625f) * 10.0f;
  *x = g.gate_positions[gate][0] + sinf(angle) * distance;
  *z = g.gate_positions[gate][2] + cosf(angle) * distance;
  *heading = angle;
}

float race_grid_ground(const terrain_record *terrain, float x, float z) {
  // Written as !(spacing > 0) so that a NaN spacing is refused as well.
  if (!terrain || !terrain->heights || terrain->side <= 0 || !(terrain->spacing > 0))
    return 0;
  auto index = [&](float v) {
    // The clamp is done in double, before the cast, because converting an out-of-range value to an
    // integer is undefined. With 257 samples at spacing 1, 300.7 becomes 256 and -3 becomes 0.
    double i = std::trunc((double)v / terrain->spacing);
    return !(i > 0) ? 0 : i > terrain->side - 1 ? terrain->side - 1 : (int32_t)i;  // NaN too: column 0
  };
  int32_t column = index(x), row = index(z);
  return terrain->heights[(size_t)row * terrain->side + column];
}

float race_grid_settle(float start, int (*touches)(float y, void *context), void *context) {
  float y = start;
  // The limit ends the climb 1024 ft above start (4096 steps of 0.25), and that last height is
  // returned untested. Otherwise the last call of touches was made at the height returned, which
  // race_grid_set_down relies on to leave the bike standing there.
  for (int step = 0; step < 4096 && touches(y, context); step++)
    y += 0.25f;
  return y;
}

const char *race_grid_personality(const char *entry_personality) {
  return run_options.practice ? "tester" : entry_personality;
}

// ---------------------------------------------------------------- live bikes

struct set_down_job {
  // Everything placed_touches needs besides the height, handed through race_grid_settle's untyped
  // context.
  bike_record *bike;
  float x, z, heading;
  int (*collide)(bike_record *bike);
};

// Poses the bike anew for every height tried. The reset comes first so that turns and moves do not
// add up from one try to the next, which is why y is the whole height and not the step.
static int placed_touches(float y, void *context) {
  const set_down_job &job = *(const set_down_job *)context;
  bike_reset(job.bike);
  bike_rotate(job.bike, 0, 1, 0, job.heading);
  bike_translate(job.bike, job.x, y, job.z);
  return job.collide(job.bike);
}

float race_grid_set_down(bike_record *bike, float x, float height, float z, float heading,
                         int (*collide)(bike_record *bike)) {
  set_down_job job = {bike, x, z, heading, collide};
  return race_grid_settle(height, placed_touches, &job);
}

void race_grid_ready_slot(bike_record *bike, int32_t status) {
  if (!bike)
    return;
  // A replayed bike stays hidden here and gets the replay assists in place of its own steering
  // limits.
  if (status == SLOT_REPLAYED) {
    bike_hide(bike);
    bike_set_roll_damping(bike, replay_assists.roll_damping);
    bike_set_full_lock_speed(bike, replay_assists.full_lock_speed);
    bike_set_restricted_lock_speed(bike, replay_assists.restricted_lock_speed);
    bike_set_restricted_lock(bike, replay_assists.restricted_lock);
    return;
  }
  if (status == SLOT_LOCAL) {
    // Reads where the frame body stands now, so the bike must be set down before it is readied.
    const dReal *p = dBodyGetPosition(bike_frame_body(bike));
    for (int i = 0; i < 3; i++)
      false_start_origin[i] = (float)p[i];
    false_start_tics = 0;
  }
  bike_show(bike);
}

// What one slot is ridden by: the identity its bike is made with.
struct slot_rider {
  // The texts are borrowed from the roster, the setup records or the rider table, or from the
  // caller's number buffer.
  const char *model, *number;
  const char *rider_texture, *head_texture, *bike_texture, *wheel_texture;
  const char *personality;  // computer riders only
};

// The rider of a slot of the kind; 0 when the slot stays empty.
static int rider_for(int32_t kind, int32_t slot, slot_rider *r, char *number, size_t number_size) {
  if (race_grid_online && (kind == GRID_HUMAN || kind == GRID_REMOTE)) {
    // The descriptor the server confirmed for the slot; an empty texture
    // name is the default texture.
    auto named = [](const char *text) { return text && text[0] ? text : nullptr; };
    *r = {roster_model[slot],          roster_number[slot],          named(roster_rider_texture[slot]),
          named(roster_head_texture[slot]), named(roster_bike_texture[slot]), named(roster_wheel_texture[slot]),
          nullptr};
    // A slot the roster gives no model falls back to the bike chosen in this player's setup.
    if (!r->model)
      r->model = setup_bike_id();
    return 1;
  }
  if (kind == GRID_HUMAN) {
    *r = {setup_bike_id(),
          setup_number.buffer,
          setup_texture_file(TEXTURE_RIDER),
          setup_texture_file(TEXTURE_HEAD),
          setup_texture_file(TEXTURE_BIKE),
          setup_texture_file(TEXTURE_WHEEL),
          nullptr};
    return 1;
  }
  if (race_grid_status(kind) != SLOT_COMPUTER)
    return 0;  // remote and demo riders come with the network and the demo reader
  // Only picks: the entry is used up by race_grid_load_bikes after the bike has been made.
  int32_t entry = race_grid_pick(kind, computer_rider_table);
  if (entry < 0)
    return 0;
  const computer_rider_entry &e = computer_rider_table[entry];
  *r = {e.model, e.number, e.rider_texture, e.head_texture, e.bike_texture, e.wheel_texture, e.personality};
  if (kind >= GRID_BY_NUMBER) {
    // The number asked for, on the bike of whichever entry came forward.
    string_format(number, number_size, "%d", kind - GRID_BY_NUMBER);
    // Points into the caller's buffer, which must therefore outlive the slot_rider.
    r->number = number;
  }
  return 1;
}

int32_t race_grid_online;

int32_t race_grid_online_place(int32_t kind, int32_t remote_placed) {
  const game_state_record &g = game_state;
  if (kind == GRID_HUMAN)
    return grid_position >= 0 && grid_position < MAX_SLOTS ? grid_position : 0;
  // Remote riders start behind the first row, around the own place.
  int32_t p = g.gate_count + remote_placed;
  // With 40 gates and the own place 42, the remote riders get 40, 41, 43, 44 and so on. An own
  // place in the first row shifts nobody.
  if (grid_position >= g.gate_count && grid_position <= p)
    p++;
  return p;
}

// Sets a slot's new bike down at its place and readies it.
static void place_bike(bike_record *bike, int32_t k, float extent, const terrain_record *terrain, int32_t status) {
  float x, z, heading;
  race_grid_place(k, extent, &x, &z, &heading);
  // The climb starts at the terrain sample under the place and ends where the bike no longer
  // touches.
  race_grid_set_down(bike, x, race_grid_ground(terrain, x, z), z, heading, bike_collide);
  race_grid_ready_slot(bike, status);
}

void race_grid_load_bikes(const int32_t *kinds, void (*progress)()) {
  game_state_record &g = game_state;
  const terrain_record *terrain = g.terrain;
  // The track's width in feet, which race_grid_place uses only when there are no gates.
  float extent = terrain ? (float)terrain->side * terrain->spacing : 0.0f;
  int32_t remote_placed = 0;
  for (int32_t k = 0; k < MAX_SLOTS; k++) {
    if (progress)
      progress();
    // Cleared before anything can fail, so that each continue below leaves a properly empty slot
    // with status 1.
    g.bikes[k] = nullptr;
    g.slot_status[k] = SLOT_REPLAYED;
    int32_t kind = kinds[k];
    if (kind == GRID_EMPTY && demo_playing()) {
      // While a demo plays, the next demo rider in header order replays here.
      int32_t rider = demo_take_rider(k);
      if (bike_record *bike = rider >= 0 ? demo_rider_bike(rider, k) : nullptr)
        place_bike(bike, k, extent, terrain, SLOT_REPLAYED);
      continue;
    }
    slot_rider r;
    // Declared outside rider_for because r.number may point into it until the bike is made.
    char number[16];
    if (!rider_for(kind, k, &r, number, sizeof number))
      continue;
    int32_t status = race_grid_status(kind);
    bike_record *bike = bike_create(bike_info_current_id(r.model), k, status != SLOT_REPLAYED, r.number,
                                    r.rider_texture, r.head_texture, r.bike_texture, r.wheel_texture);
    if (!bike)
      continue;  // a computer rider's entry stays for the next one
    if (status == SLOT_COMPUTER)
      race_grid_take();
    // Online the roster named the riders; one it left unnamed stays blank.
    if (!race_grid_online)
      rider_names[k] = status == SLOT_COMPUTER ? computer_rider_name : setup_name.buffer;
    else if (!rider_names[k])
      rider_names[k] = kind == GRID_HUMAN ? setup_name.buffer : "";
    g.bikes[k] = bike;
    g.slot_status[k] = status;
    engine_sound_setup(&engine_sounds[k], bike_class(bike), r.bike_texture);
    // Offline the slot number is the place, so empty slots leave gaps in the rows.
    int32_t place = k;
    if (race_grid_online)
      place = race_grid_online_place(kind, kind == GRID_REMOTE ? remote_placed++ : 0);
    place_bike(bike, place, extent, terrain, status);
    // After the set-down: a reset makes the bike a human's again.
    if (status == SLOT_COMPUTER)
      autopilot_set_personality(bike, race_grid_personality(r.personality));
  }
}
