// The names behind a bike's art, worked out without loading anything: the
// check on texture names from other riders, texture variants of the part
// models ("@cr125_frame.zm" with "x/my-red-a.png" gives
// "@cr125_frame-red.zm"), the names a normal or specular map is searched
// under, the number-plate colours of a texture's info text and the stored
// number text. Plain CPU code.
#pragma once

#include <cstddef>
#include <cstdint>

enum { BIKE_ART_NAME_MAX = 1024 };  // bytes of any name built here, NUL included

// 1 when a texture or model name that came from elsewhere (a network
// descriptor, a setup) may build a path: an "@" name with no "..", no ":"
// and no "/" or "\\" right after the "@". Every other name is refused (0).
int bike_art_name_ok(const char *name);

// The variant of model name for texture name with the given ending (".zm"
// for models): when the texture's file part (after its last "/") holds at
// least two "-", the model name cut at the first "-" of its file part (or,
// without one, at the last "." of it), then the texture file part's text
// from its first "-" up to the next "-", then the ending. 1 with the name
// in out (size bytes), 0 when there is no variant or it does not fit.
int bike_variant_name(const char *model, const char *texture, const char *ending, char *out, size_t size);
// Where a missing variant is looked for next: the variant's file part
// (without a leading "@") in the texture's folder. 0 when the texture has
// no folder part or it does not fit.
int bike_variant_in_texture_folder(const char *variant, const char *texture, char *out, size_t size);

// The name with the extension of its file part (from its last ".")
// replaced by suffix (appended when there is none). 0 when it does not fit.
int bike_replace_extension(const char *name, const char *suffix, char *out, size_t size);

// The endings a normal map ("_norm") and a specular map ("_spec") are
// searched under, in order.
extern const char *const bike_normal_map_endings[3];
extern const char *const bike_specular_map_endings[3];

// Number-plate colours from a texture's info text (null: none): white
// background, black foreground unless "[numberbackground:" or
// "[numberforeground:" is followed by "%f,%f,%f", each number clamped to
// [0, 1] and times 255 (truncated).
void bike_number_colors(const char *info, uint8_t background[3], uint8_t foreground[3]);

// Copies at most 7 characters of the number text (null = empty) into out
// (8 bytes), NUL-terminated.
void bike_number_store(char out[8], const char *number);
