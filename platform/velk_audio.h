// VELK sound output: one open back end at a time (system mixer "dsnd",
// software mixer with a writer thread "waveout", or the in-memory
// "readback" mixer used to record sound), and voices on it.
//
// Sounds are unsigned 8-bit mono samples, 128 = silence. A voice is one
// playable instance of a sound with its own rate, volume, pan, loop flag and
// play position. Volume runs 0 (silent) to 0x7fff (full), pan -0x7fff (left)
// to 0x7fff (right). Everything here is called from the main thread only.
#pragma once

#include <cstdint>

struct velk_context;
struct velk_audio;  // the open back end's state; opaque
struct velk_sound;  // one voice; opaque

// ---------------------------------------------------------------- output

// Opens "dsnd", else "waveout" (each skipped when its VELK_OPTIONS boolean is
// off). Null when a back end is already open, both are off or both fail.
// The context may be null: sound needs no window.
velk_audio *velk_audio_open(velk_context *ctx);
// Opens the readback mixer: rate in samples per second, frames per block
// (the game uses 88320 and 690, one tic). Null when a back end is already
// open, the format is out of range or memory runs out.
velk_audio *velk_audio_open_readback(velk_context *ctx, int rate, int frames);
// Closes the open back end (state as an open returned it); free the voices
// first. Nothing when none is open.
void velk_audio_close(velk_audio *state);
// Once per frame; 1 while a back end is open, 0 otherwise.
int velk_audio_update(velk_audio *state);
// Readback: mixes one block and returns its frames x 2 bytes (stereo,
// unsigned 8-bit, left first), valid until the next call. Null on the other
// back ends and when none is open.
const uint8_t *velk_audio_render_block(velk_audio *state);
// "dsnd", "waveout" or "readback" for the open back end, null when none is.
const char *velk_audio_driver_name();

// ---------------------------------------------------------------- voices

// Copies count samples into a new sound and returns its first voice: full
// volume, centred, not looping, stopped. rate 0 = the back end's own rate.
// Null on bad arguments, out of memory, or when no back end is open.
velk_sound *velk_sound_create(velk_audio *state, int count, const uint8_t *samples, int rate);
// A further voice on the same samples, stopped, with the source's loop flag;
// set its volume before use. Null on failure.
velk_sound *velk_sound_duplicate(velk_sound *voice);
// Frees the voice (the samples go with the last voice sharing them).
void velk_sound_free(velk_sound *voice);
// Plays from the start; 1, or 0 on failure.
int velk_sound_play(velk_sound *voice);
// Stops (the software mixer lets it fade out at the next zero crossing).
int velk_sound_stop(velk_sound *voice);
// Playback rate in samples per second; a rate of 0 or below holds the
// voice silent and still. 0 when the back end refuses the rate.
int velk_sound_set_rate(velk_sound *voice, int rate);
int velk_sound_set_volume(velk_sound *voice, int volume);
int velk_sound_set_pan(velk_sound *voice, int pan);
// Nonzero loops; takes effect at once in the software mixer, at the next
// play in "dsnd".
int velk_sound_set_loop(velk_sound *voice, int loop);
// The sample index being played, 0 when stopped or unknown.
int velk_sound_position(velk_sound *voice);
// Overwrites count samples of the sound starting at offset, wrapping at its
// end; of a write longer than the sound only the last samples are kept.
int velk_sound_write(velk_sound *voice, int count, const uint8_t *samples, int offset);
