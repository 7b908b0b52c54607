// The track's light: the "lighting" file of a track folder read into the
// lighting record of state/game_state.h, the sky texture ids of game_state,
// the fog and the lens flares, and handed to the shader programs and the
// model renderer. Main thread only, GL context current (sky and flare
// images are loaded as textures).
#pragma once

#include "core/text.h"

#include <cstdint>

struct stream;

enum { LENS_FLARE_ELEMENTS = 8 };

// One lens flare: a bright source with up to 8 elements drawn along the
// line through its screen position (the scene places them).
struct lens_flare {
  float source[3];  // a world point (kind 0) or a direction (kind 1)
  float screen[2];  // written by the scene each frame
  float placement[LENS_FLARE_ELEMENTS][2];
  float color[LENS_FLARE_ELEMENTS][3];
  float size[LENS_FLARE_ELEMENTS];  // half the width of the element's quad
  int32_t texture[LENS_FLARE_ELEMENTS];
  int32_t element_count;  // at most 8
  int32_t kind;           // LENS_FLARE_POINT or LENS_FLARE_DIRECTION
  float visibility;       // 0..1, the scene's; 0 after loading
};
enum { LENS_FLARE_POINT = 0, LENS_FLARE_DIRECTION = 1 };

// Fog of the programs: colour (kept from track to track when a lighting
// file names none) and density (0 = no fog, reset by every load).
extern float fog_color[3];
extern float fog_density;
// The track's lens flares, in file order (elements of lens_flare).
extern growable_array lens_flares;

// Reads the lighting file at path ("@" + track folder + "/lighting") with
// the loading screen's "Loading lighting" step. Always leaves a usable
// state: the defaults, what the file set, the near and far planes clamped,
// a unit sun, the default sky images where none loaded, and the fog handed
// to the programs; the same post-processing runs when there is no file.
void lighting_load(const char *path);
// The reading step alone, from an open stream (not closed): defaults
// first, then the file's lines until its end or the first unknown key
// ("Error reading lighting: Unknown identifier '%.950s'"). 1 when every
// line was known, else 0. The post-processing is lighting_finish.
int lighting_read(stream *s);
// The defaults of the lighting record, no sky images, no fog density and
// no flares.
void lighting_reset();
// Clamps the near plane to [1/1024, 0.875] and the far plane to
// [near, 1048576], scales the sun to length 1 (a zero sun becomes the
// default one), loads the default sky image of each sky id still 0, and
// hands the fog to the programs (lighting_apply).
void lighting_finish();
// Gives the fog density and colour to the lit, terrain and unlit programs
// and the light to the model renderer; leaves the unlit program current.
void lighting_apply();
