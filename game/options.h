// The command line and the run options: the values derived from the
// settings, the scan of the arguments that overrides them (every option in
// a fixed order, "--name value" and "--name=value", a lone "--" ending the
// options, at most one file argument: a demo to play), and the copy of the
// drawing options into the renderer's settings. Main thread only.
#pragma once

enum options_status {
  OPTIONS_OK = 0,
  OPTIONS_ERROR = 1,      // the message says why; the program ends with status 1
  OPTIONS_OPEN_HOME = 2,  // "--open-home": show the user folder, end with status 0
};

// Computes the run options that come from the settings (ground detail and
// resolutions, model detail, texture reduction and compression, roost
// frequency, treadmark limit, reflections). Call after "@config" is read
// and before the command line.
void options_derive_from_settings();
// Scans argv[1 .. argc - 1] into the run options, the start options and
// the option globals (game_state.track_folder for "--track"). OPTIONS_OK,
// or another status with *message set to the one-line text (ending in a
// line feed) for standard error; the scan stops at the first error.
// "--bikes" prints its notice to standard error itself and goes on.
int options_parse_command_line(int argc, char **argv, const char **message);
// Copies the level-of-detail, reflection, texture and verbosity options
// into the model and texture registries' settings.
void options_apply_to_renderer();
