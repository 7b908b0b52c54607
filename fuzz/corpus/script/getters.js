var rest = [];
Object.defineProperty(rest, 0, {get: function () { for (var i = 0; i < 50; i++) qz.add_statue(i, 0, i, 0, '', '', ''); return 1; }});
qz.pose_statue(0, 1, rest, rest, rest);
var rot = new Proxy([], {get: function (t, k) { qz.create_pose_sequence(2, 2); return 0.5; }});
qz.move_statue_absolute(0, 1, 2, 3, rot);
var out = {};
Object.defineProperty(out, 1, {set: function (v) { qz.add_billboard(v, 0, 0, 1, 1, ''); }});
qz.get_camera_location(out, out);
qz.tic_handler = function () { qz.get_position_(0, out); qz.get_front_contact_position(1, out); };
