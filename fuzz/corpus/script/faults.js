var s = 'x';
try { for (;;) s = s + s; } catch (e) { s = null; }
for (var i = 0; i < 70000; i++) if (qz.add_billboard(i, 0, i, 1, 1, '') < 0) break;
qz.tic_handler = function (t) { if (t > 14.02) while (1) {} };
qz.frame_handler = function () { throw new Error('frame'); };
