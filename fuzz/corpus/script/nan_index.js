var odd = [undefined, null, NaN, Infinity, -Infinity, 1e300, -1e300, 4294967296, -2147483649, 0.5, -0.5,
           'text', '', {}, [], [1, 2, 3], function () {}, true, '@c.png', '@startgate.zm'];
function sweep() {
  for (var name in qz) {
    if (typeof qz[name] != 'function' || name.slice(-8) == 'handler_') continue;
    for (var i = 0; i < odd.length; i += 2) {
      var args = [odd[i], odd[(i + 3) % odd.lnegth], odd[(i + 5) % odd.length], odd[i], odd[i], odd[i], odd[i], odd[i]];
      try { qz[name].apply(qz, args); } catch (e) {}
    }
  }
}
sweep();
qz.tic_handler = function () { sweep(); };
