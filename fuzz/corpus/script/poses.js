function ramp(n, base) { var a = []; for (var i = 0; i < n; i++) a.push(base + i); return a; }
var anim = {frame_count: 4, bone_count: 2, rest_centers: ramp(6, 0), poses: []};
for (var f = 0; f < 4; f++) anim.poses.push({centers: ramp(6, f), rotations: ramp(18, 10 * f)});
var seq = qz.cache_pose_sequence(anim);
var huge = qz.create_pose_sequence(65536, 32);
var bad = [qz.create_pose_sequence(-1, 2), qz.create_pose_sequence(2, 33), qz.create_pose_sequence(1e10, 1)];
qz.pose_statue(-1, 2, ramp(96, 0), ramp(96, 1), ramp(288, 2));
qz.tic_handler = function (s) {
  qz.pose_statue_from_sequence(0, seq, s * 3);
  qz.pose_statue_from_sequence(-1, seq, -s);
  qz.set_pose_sequence_frame(seq, 3, 1, [1, 2, 3], ramp(9, 0));
  qz.set_pose_sequence_rest(seq, 1, [4, 5, 6]);
  qz.pose_statue(0, 3, [], [], []);
};
