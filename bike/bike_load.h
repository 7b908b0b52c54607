// The art half of a bike (needs the GL context): its textures with their
// normal and specular maps, the part models (texture variants first), the
// number-plate texture, and the texture-name queries. Installing it makes
// bike_create load art; without it bikes are built headless.
#pragma once

#include "bike/bike.h"

extern const bike_art_ops bike_art_gl;

// Installs bike_art_gl as the art loader (the game, once its window and
// GL context exist).
void bike_art_enable();

// The loaded model of name for texture name (null: the plain model): the
// texture variant, then the variant's file part in the texture's folder;
// with warn set, each failure prints "Warning: Can't load ...". Null when
// none loads.
model_record *bike_part_model(const char *model, const char *texture, int warn);
// The first of T's normal-map (or specular-map) names that loads: T with
// each of the three endings, then the variant of T with itself, then the
// variant of own (the model's own texture) with T's "-" part. 0 for none.
uint32_t bike_map_texture(const char *texture, const char *own, const char *const endings[3]);

// Registry names of the bike's textures; null for none.
const char *bike_rider_texture_name(const bike_record *bike);
const char *bike_head_texture_name(const bike_record *bike);
const char *bike_texture_name(const bike_record *bike);
const char *bike_wheel_texture_name(const bike_record *bike);
