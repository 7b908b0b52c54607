// Rabbit Hill's track announcer. It calls the gate drop, every change of
// leader and each lap the leader starts, and as the view nears one of the
// hill's features it tells the rider what is coming: the mud on the top
// leg, the whoops and the rhythm lane, the three tabletops. From the drop
// a gold pennant rides above the leader, and the banners along the start
// straight turn gold for the last lap and white once the leader takes the
// flag. Feet, seconds.

var TILE_MUD = 3;         // ground tile of the bog (the track's tile table)
var CHECK_TICS = 16;      // look around eight times a second
var MUD_REPEAT = 12;      // seconds before the bog call comes again
var PENNANT_HEIGHT = 6;   // above the leader's frame
var PENNANT_SIZE = 1.5;

// Spots of the course (x, z from the course source) with their radius.
var spots = [
  {x: 480, z: 200, r: 60, text: 'Mud on the top leg: stay off the front brake.'},
  {x: 420, z: 620, r: 50, text: 'Whoops ahead: weight back, skim the tops.'},
  {x: 400, z: 340, r: 60, text: 'Rhythm lane: double, double, single.'},
  {x: 640, z: 760, r: 45, text: 'Tabletop, 6 ft: hold it flat to the far edge.'},
  {x: 700, z: 480, r: 45, text: 'Big tabletop, 7 ft: full gas off the lip.'},
  {x: 690, z: 200, r: 45, text: 'Last tabletop, then the mud.'}
];

var state = {dropped: false, leader: -1, lap: 0, next_check: 0, quiet_until: 0, in_mud: false, mud_after: 0};
for (var i = 0; i < spots.length; i++)
  spots[i].armed = true;

// The track's banners, then the pennant (the same cloth, tinted gold),
// hidden at size 0 until there is a leader to fly over.
var banners = [];
for (var b = qz.find_billboard('@banner.png', 0); b >= 0; b = qz.find_billboard('@banner.png', b + 1))
  banners.push(b);
var pennant = qz.add_billboard(0, 0, 0, 0, 2, '#ffd000#@banner.png');

function colour_banners(r, g, b) {
  for (var i = 0; i < banners.length; i++)
    qz.color_billboard(banners[i], r, g, b, 1);
}

function fly_pennant() {
  if (pennant < 0) return;
  var p = qz.get_running_count() > 0 ? qz.get_position(qz.get_running_order_slot(0)) : null;
  if (!p) {
    qz.size_billboard(pennant, 0);
    return;
  }
  qz.size_billboard(pennant, PENNANT_SIZE);
  qz.move_billboard_absolute(pennant, p[0], p[1] + PENNANT_HEIGHT, p[2]);
}

function rider_text(slot) {
  var name = qz.get_rider_name(slot);
  return name != '' ? name : 'Number ' + (slot + 1);
}

function laps_text(lap) {
  var laps = qz.get_finish_laps();
  if (laps > 0 && laps < 1000) {
    if (lap == laps) return 'Last lap';
    return 'Lap ' + lap + ' of ' + laps;
  }
  return 'Lap ' + lap;
}

function call_race() {
  if (qz.get_running_count() == 0) return;
  var leader = qz.get_running_order_slot(0);
  var lap = qz.index_to_lap(qz.get_running_order_position(0)) + 1;
  if (leader != state.leader) {
    if (state.leader >= 0) qz.message(rider_text(leader) + ' takes the lead at Rabbit Hill!');
    state.leader = leader;
  }
  if (lap != state.lap) {
    var laps = qz.get_finish_laps();
    if (laps > 0 && lap > laps) {
      qz.message(rider_text(leader) + ' takes the chequered flag!');
      colour_banners(1, 1, 1);
    } else if (lap > 1) {
      qz.message(laps_text(lap) + ': ' + rider_text(leader) + ' leads.');
      if (lap == laps) colour_banners(1, 0.8, 0);
    }
    state.lap = lap;
  }
}

// What the view is heading into: the nearest armed spot in range, or the
// bog itself when the ground under the view is mud.
function call_ground(seconds) {
  var p = [0, 0, 0], r = [];
  qz.get_camera_location(p, r);
  for (var i = 0; i < spots.length; i++) {
    var s = spots[i], dx = p[0] - s.x, dz = p[2] - s.z, d = Math.sqrt(dx * dx + dz * dz);
    if (d > 2 * s.r) s.armed = true;
    if (d < s.r && s.armed && seconds >= state.quiet_until) {
      s.armed = false;
      state.quiet_until = seconds + 2;
      qz.message(s.text);
    }
  }
  var mud = qz.get_tile_number(p[0], p[2]) == TILE_MUD;
  if (mud && !state.in_mud && seconds >= state.mud_after) {
    state.mud_after = seconds + MUD_REPEAT;
    qz.message('Deep in the bog: keep the throttle steady.');
  }
  state.in_mud = mud;
}

qz.tic_handler = function (seconds) {
  if (qz.get_gate_drop_time() < 0) return;
  if (!state.dropped) {
    state.dropped = true;
    qz.message('Gate drop at Rabbit Hill! Five hairpins up the hill, then down the west side.');
    if (qz.get_finish_laps() == 1) colour_banners(1, 0.8, 0);
  }
  call_race();
  fly_pennant();
  var tic = Math.round(seconds * qz.tics_per_second);
  if (tic >= state.next_check) {
    state.next_check = tic + CHECK_TICS;
    call_ground(seconds);
  }
};

qz.message('Rabbit Hill: the announcer is on the hill.');
