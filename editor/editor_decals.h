// Decal editing (mode 15): one current decal, and a selection of further
// decals that follow its moves, turns and copies, so a group is laid out
// once and repeated. The list, its grid and the insert, remove and
// replace operations are the terrain's. Every change sets the change
// flags to 7; decal edits work on a locked terrain too. Nothing happens
// without a decal list. Main thread only.
#pragma once

#include <cstdint>

struct editor_view_values;

struct decal_pose {
  float x, z, angle;
};

// The generator of Random and of Uphill on flat ground: values 0..32767.
// The runtime's unseeded rand by default; tests set their own.
extern int (*editor_decal_random)();

// 1 when the track has a decal list.
int decal_list_present();
// The left press in the view: picks a decal (move) or its turning handle
// (turn), or places a copy of the current decal at the cursor.
void decal_press(const editor_view_values &v);
// One tic of the held button: moves or turns the current decal with the
// selection, or paints a chain after a placement.
void decal_drag(const editor_view_values &v);
// Places a copy of the current decal: at the cursor (flag 0) or one
// spacing from it towards the cursor (flag 1; nothing with the cursor on
// the current decal, which gives no direction). The selection is
// duplicated with it. 1 when placed.
int decal_place(int flag);
// Where a copy of decal d goes in the drawing order, by "Level".
int32_t decal_insert_index(int32_t d);
// Moves and turns every selected decal from one pose of the current
// decal to another, distances scaled by scale.
void decal_selection_transform(const decal_pose &from, const decal_pose &to, float scale);
// Scales the selected decals' distances from the current decal.
void decal_selection_scale(float factor);
// Removes the decals within radius of the cursor (0: the pick radius).
void decal_delete_near(float radius);
// Toggles (toggle 1) or adds (0) the decals within radius of the cursor
// in the selection.
void decal_select_near(float radius, int toggle);
