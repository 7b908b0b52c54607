// The client paced like the frame loop online: each pass waits for at
// least a tic of wall time, scales the frame step toward the server's tic
// and runs one network step and one race tic per tic it covers. For the
// tests and benchmarks that race the test race server in real time.
#pragma once

#include "game/frame_loop.h"
#include "game/race_tic.h"
#include "net/net_client.h"
#include "platform/velk.h"
#include "state/game_state.h"
#include "state/run_options.h"

struct paced_client {
  double last = velk_time_ms() * 0.001;
  double stepped = 0, ticked = 0;
};

// One frame pass; calls each_tic() after every tic's race tic. Returns the
// wall time of the pass in seconds.
template <typename F>
double paced_client_pass(paced_client *c, F each_tic) {
  double now = velk_time_ms() * 0.001;
  while (now - c->last < tic_seconds) {
    sleep_seconds(tic_seconds - (now - c->last));
    now = velk_time_ms() * 0.001;
  }
  double step = now - c->last < 0.125 ? now - c->last : 0.125;
  c->last = now;
  if (server_socket >= 0)
    step *= frame_step_online_scale(server_tic_estimate, game_state.current_tic, game_state.gate_drop_tic);
  c->stepped += step;
  game_clock += step;
  while (c->stepped > c->ticked) {
    c->ticked += tic_seconds;
    if (connect_host)
      net_step();
    if (server_socket >= 0 && server_tic_estimate > 0 && game_state.track_folder)
      race_tic();
    each_tic();
  }
  return now;
}
