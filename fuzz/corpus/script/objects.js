var st = qz.add_statue(12, 0.5, 14, 0.25, '@startgate.zm', '@c.png', '@startgate.shp');
var bb = qz.add_billboard(20, 1, 22, 3, 0.5, '#ff8000#@colors/white.png');
var bare = qz.add_billboard(21, 1, 23, 1, 1, '');
var found = [qz.find_statue('@startgate.zm', '', 0), qz.find_statue('', '@c.png', -1),
             qz.find_billboard('@colors/white.png', 0), qz.find_billboard('', -5)];
qz.tic_handler = function (s) {
  qz.move_statue(st, 12 + s, 0.5, 14, s);
  qz.move_statue_absolute(0, 1, 2, 3, [1, 0, 0, 0, 1, 0, 0, 0, 1]);
  qz.move_statue(-1, 0, 0, 0, 0);
  qz.move_billboard(bb, 20, 1 + s, 22);
  qz.move_billboard_absolute(bare, 1, 2, 3);
  qz.size_billboard(bb, 2 + s);
  qz.color_billboard(bb, 1.5, -2, 0.5, 1);
  qz.add_billboard(0, 0, 0, 1, 1, '');
};
