var bell = qz.add_sound('@bell.raw'), again = qz.add_sound('@bell.raw');
var refused = [qz.add_sound('/etc/passwd'), qz.add_sound('@../bell.raw'), qz.read_texture('@a/../../x.png')];
var anim = qz.read_texture('@anim.seq'), still = qz.read_texture('!@c.png');
qz.tic_handler = function (s) {
  qz.set_sound_loop(bell, 1); qz.set_sound_freq(bell, 8000 + s); qz.set_sound_vol(bell, 0.5);
  qz.set_sound_pos(bell, 1, 2, 3); qz.set_sound_vel(again, 4, 5, 6); qz.start_sound(bell);
  if (s > 14) qz.stop_sound(bell);
  if (qz.begin_custom_frame(anim)) {
    qz.paste_custom_frame(anim, 1, 0, 0, 0.25, 0.25, 0.5, 0.5);
    qz.paste_custom_frame(anim, 0, -1, -1, 2, 2, 3, 3);
    qz.end_custom_frame(anim);
  }
  qz.begin_custom_frame(still);
};
