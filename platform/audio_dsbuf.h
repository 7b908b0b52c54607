// Per-voice sound buffers mixed by an SDL audio callback: what the "dsnd"
// back end needs of a system mixer. Each buffer holds a whole sound of
// unsigned 8-bit mono samples and plays at its own frequency, from its own
// cursor, once or looping, attenuated in hundredths of a decibel.
//
// Every call comes from the main thread; each takes the device's lock for
// what it changes, since the callback runs on SDL's audio thread.
#pragma once

#include <cstdint>

struct dsbuf_device;
struct dsbuf;

enum {
  DSBUF_CTRL_FREQUENCY = 1,  // set_frequency allowed
  DSBUF_CTRL_VOLUME = 2,
  DSBUF_CTRL_PAN = 4,
  DSBUF_FREQUENCY_MIN = 100,
  DSBUF_FREQUENCY_MAX = 200000,
  DSBUF_ATTENUATION_MAX = 10000,  // -100 dB counts as silence
};

// Starts SDL's audio subsystem and opens the default output, playing.
// Null, without a message, when either fails.
dsbuf_device *dsbuf_device_open();
// Closes the output and the subsystem. Buffers still alive stop and stay
// usable as memory until released.
void dsbuf_device_close(dsbuf_device *dev);
// Pauses (1) or resumes (0) the callback; a paused device is mixed only by
// dsbuf_mix, which tests use to read the output.
void dsbuf_device_pause(dsbuf_device *dev, int paused);
// Mixes frames stereo frames of signed 16-bit output at the device rate.
void dsbuf_mix(dsbuf_device *dev, int16_t *out, int frames);
// The device's output rate in frames per second.
int dsbuf_device_rate(dsbuf_device *dev);

// A stopped, silent-filled buffer of bytes samples at frequency, with the
// controls in flags; null on bad arguments or out of memory.
dsbuf *dsbuf_create(dsbuf_device *dev, int bytes, int frequency, int flags);
// A second buffer on the same memory with the same settings, stopped at 0.
dsbuf *dsbuf_duplicate(dsbuf *b);
// Stops and frees the buffer; the memory goes with its last buffer.
void dsbuf_release(dsbuf *b);

// Each answers 1, or 0 when the buffer lacks the control, the value is out
// of range or the device is gone.
int dsbuf_play(dsbuf *b, int loop);
int dsbuf_stop(dsbuf *b);
int dsbuf_set_position(dsbuf *b, int sample);
// The play cursor in samples.
int dsbuf_get_position(dsbuf *b, int *sample);
// 0 holds the buffer silent at its cursor until a frequency is set again.
int dsbuf_set_frequency(dsbuf *b, int frequency);
// 0 (full) down to -10000.
int dsbuf_set_volume(dsbuf *b, int hundredths_db);
// Negative attenuates the right side, positive the left, -10000..10000.
int dsbuf_set_pan(dsbuf *b, int hundredths_db);
// The volume as last set.
int dsbuf_get_volume(dsbuf *b, int *hundredths_db);

// Opens bytes samples at offset for writing (1 <= bytes <= size): the first
// region runs to the end of the buffer at most, the second (may be empty)
// continues at its start. Hold it only briefly: the callback waits. Every
// successful lock is followed by dsbuf_unlock.
int dsbuf_lock(dsbuf *b, int offset, int bytes, uint8_t **first, int *first_bytes, uint8_t **second,
               int *second_bytes);
void dsbuf_unlock(dsbuf *b);
