var seen = [];
qz.tic_handler = function (s) {
  var order = qz.get_running_order();
  for (var i = 0; i < order.length; i++) {
    var slot = order[i].slot;
    var p = qz.get_position(slot), v = qz.get_velocity(slot), a = [], b = [];
    seen.push([qz.get_rider_name(slot), qz.get_rider_number(slot), qz.get_bike_model(slot),
               qz.get_rider_down(slot), qz.get_timing_position(slot), qz.get_timing(slot, 0),
               qz.gate_from_timing_position(qz.get_timing_position(slot)),
               qz.index_to_lap(qz.get_timing_position(slot)), qz.lap_to_index(2)]);
    qz.get_front_contact_position(slot, a); qz.get_rear_contact_slip(slot, b);
    qz.get_front_contact_velocity(slot, a); qz.get_rear_contact_velocity(slot, b);
    qz.get_front_contact_slip(slot, a); qz.get_rear_contact_position(slot, b);
    seen.push(qz.get_front_contact_depth(slot) + qz.get_rear_contact_depth(slot));
    if (p) seen.push(qz.get_elevation(p[0], p[2]) + qz.get_tile_number(p[0], p[2]));
  }
  var c = [], r = [];
  qz.get_camera_location(c, r);
  seen.push(qz.get_player_slot(), qz.get_gate_drop_time(), qz.get_finish_laps(), qz.get_finish_time(), qz.seed,
            qz.get_max_slots(), qz.get_running_count(), qz.get_seconds_per_tic());
  if (seen.length > 1000) seen = [];
};
qz.frame_handler = function (s) { qz.message('frame ' + s); };
qz.script_message_handler = function (m) { qz.broadcast_script_message('echo ' + m); };
