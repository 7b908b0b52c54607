// The one rigid-body world of the run and its joint group for the joints
// that live one step: made at start-up, destroyed at shutdown. Main thread
// only.
#pragma once

// Starts the rigid-body library and makes game_state.world (gravity
// (0, -32, 0) feet per second squared) and game_state.contact_group.
void world_create();
// Destroys the contact group and the world, clearing both handles.
void world_destroy_contact_group();
void world_destroy();
// Releases the rigid-body library (after world_destroy).
void world_close_library();
