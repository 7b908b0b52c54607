// The stand-in race view until the scene renderer exists: the terrain of
// the loaded track drawn from a fixed camera above its start straight, with
// nothing else (no sky, bikes or objects). Main thread, GL context current.
#pragma once

struct terrain_record;

// The fixed camera over the start straight of a terrain of extent feet:
// eye and target in world feet (heights from the ground under them).
void standin_view_camera(const terrain_record *terrain, float eye[3], float target[3]);
// Clears the frame and draws the loaded terrain from the fixed camera with
// the projection already set for the frame.
void standin_view_draw();
