// The scene's statue stage: every placed model drawn lit with its colour,
// normal and specular maps (bound only when they change), then again
// through its reflection meshes with the sky's environment map. Also the
// editor view's. Main thread only, GL context current.
#pragma once

struct statue;

// Draws every statue with a model and a colour texture: the ordinary pass
// with norm_spec_lit, then the reflection pass with norm_env (blending one,
// one); leaves blending off and the unlit program current.
void statues_draw(const float *camera);
// Draws one statue translated to its position and turned by its
// orientation (pass 0 its ordinary meshes, pass 1 its reflection meshes).
// Beyond "model_detail"^2 x 20 feet with a model detail of 10 or less it is
// skipped and that cut-off distance squared is returned, else 0. A statue
// that faces the viewer turns about the vertical axis toward the camera,
// for good, once the scaled camera distance passes its facing distance.
float statue_draw_instance(statue *s, const float *camera, int reflection);
// 1 when the statue's model, wherever its orientation turns it, lies wholly
// outside one of the view planes (a x + b y + c z + d >= 0 inside, as
// gl_view_planes gives them); a posed statue never is.
int statue_outside_view(const statue *s, const double planes[6][4]);
