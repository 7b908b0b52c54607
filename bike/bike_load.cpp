// Loading a bike's models and textures (GL context current).
#include "bike/bike_load.h"

#include "bike/bike_art_names.h"
#include "core/console.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/model.h"
#include "render/tex.h"
#include "render/tex_upload.h"

#include <cstdio>
#include <cstring>

// Bytes a 128 x 128 RGBA plate with its mip chain counts for.
static const int64_t number_texture_bytes = 87381;

// The name is cut at 900 characters so that the message fits its buffer together with the fixed
// words.
static void warn_missing(const char *name) {
  char text[1024];
  snprintf(text, sizeof text, "Warning: Can't load %.900s", name);
  console_print(text);
}

// Once a variant name could be made, the plain model is not tried: null goes back to the caller.
// art_load relies on that null to notice that a texture has no matching parts and to change
// texture and parts together.
model_record *bike_part_model(const char *model, const char *texture, int warn) {
  char variant[BIKE_ART_NAME_MAX];
  if (!texture || !bike_variant_name(model, texture, ".zm", variant, sizeof variant)) {
    model_record *m = model_load(model);
    if (!m && warn)
      warn_missing(model);
    return m;
  }
  if (model_record *m = model_load(variant))
    return m;
  char beside[BIKE_ART_NAME_MAX];
  // The second place to look is the texture's own folder, so parts can lie beside the texture they
  // belong to.
  if (bike_variant_in_texture_folder(variant, texture, beside, sizeof beside)) {
    if (model_record *m = model_load(beside))
      return m;
    if (warn) {
      char text[1024];
      // Two names share the buffer here, so each is cut at 450 characters rather than 900.
      snprintf(text, sizeof text, "Warning: Can't load %.450s or %.450s", variant, beside);
      console_print(text);
    }
    return nullptr;
  }
  if (warn)
    warn_missing(variant);
  return nullptr;
}

// The order of the endings is the order of preference, and the first that loads ends the search.
// An ending that makes no name is passed over, not treated as a failure.
static uint32_t first_loading(const char *name, const char *const endings[3]) {
  char candidate[BIKE_ART_NAME_MAX];
  for (int i = 0; i < 3; i++)
    if (bike_replace_extension(name, endings[i], candidate, sizeof candidate))
      if (uint32_t id = tex_load(candidate))
        return id;
  return 0;
}

// Each step runs only when the one before it found nothing, so a map made for this very texture
// wins over one derived from the model's own texture.
uint32_t bike_map_texture(const char *texture, const char *own, const char *const endings[3]) {
  if (!texture)
    return 0;
  if (uint32_t id = first_loading(texture, endings))
    return id;
  char variant[BIKE_ART_NAME_MAX];
  // The ".foo" extension only fills the place of one: first_loading puts each real ending there
  // before it loads anything.
  if (bike_variant_name(texture, texture, ".foo", variant, sizeof variant))
    if (uint32_t id = first_loading(variant, endings))
      return id;
  if (own && bike_variant_name(own, texture, ".foo", variant, sizeof variant))
    if (uint32_t id = first_loading(variant, endings))
      return id;
  return 0;
}

// A null name gives 0, the same as a failed load, so art_load falls back in both cases.
static uint32_t load_texture(const char *name) { return name ? tex_load(name) : 0; }

// Assigns the six parts that follow the bike texture. art_load may run it a second time with the
// model's own texture; each field is then simply overwritten. Of these parts only the frame
// decides whether that second run is needed.
static void bike_models(bike_record *b, const bike_info *info, const char *texture) {
  b->frame_model = bike_part_model(info->files[BIKE_FILE_FRAME_MODEL], texture, 1);
  b->side_plates_model = bike_part_model(info->files[BIKE_FILE_SIDE_PLATES_MODEL], texture, 1);
  b->fork_upper_model = bike_part_model(info->files[BIKE_FILE_FORK_UPPER_MODEL], texture, 1);
  b->front_plate_model = bike_part_model(info->files[BIKE_FILE_FRONT_PLATE_MODEL], texture, 1);
  b->fork_lower_model = bike_part_model(info->files[BIKE_FILE_FORK_LOWER_MODEL], texture, 1);
  b->swingarm_model = bike_part_model(info->files[BIKE_FILE_SWINGARM_MODEL], texture, 1);
}

// The wheels follow the wheel texture, not the bike texture, so they can be replaced without
// touching the bike's other parts.
static void wheel_models(bike_record *b, const bike_info *info, const char *texture) {
  b->front_wheel_model = bike_part_model(info->files[BIKE_FILE_FRONT_WHEEL_MODEL], texture, 1);
  b->rear_wheel_model = bike_part_model(info->files[BIKE_FILE_REAR_WHEEL_MODEL], texture, 1);
}

// The plate and fp models are asked for without a warning, and art_load does not test them: either
// may stay null with no message and no fallback. Only rider_model is required.
static void rider_models(bike_record *b, const bike_info *info, const char *texture) {
  b->rider_plate_model = bike_part_model(info->files[BIKE_FILE_RIDER_PLATE_MODEL], texture, 0);
  b->rider_fp_model = bike_part_model(info->files[BIKE_FILE_RIDER_FP_MODEL], texture, 0);
  b->rider_model = bike_part_model(info->files[BIKE_FILE_RIDER_MODEL], texture, 1);
}

static void head_model(bike_record *b, const bike_info *info, const char *texture) {
  b->head_model = bike_part_model(info->files[BIKE_FILE_HEAD_MODEL], texture, 1);
}

// Works in four sets (bike, wheels, rider, head), each a texture and the parts chosen by its name.
// The requested names are tried first, then incomplete sets fall back, and only then are the
// number plate and the maps made, since both depend on which textures ended up in use.
static void art_load(bike_record *b, const bike_info *info, const char *rider_texture, const char *head_texture,
                     const char *bike_texture, const char *wheel_texture) {
  b->bike_texture = b->bike_normal_map = b->bike_specular_map = 0;
  b->wheel_texture = b->wheel_normal_map = b->wheel_specular_map = 0;
  b->rider_texture = b->rider_normal_map = b->rider_specular_map = 0;
  b->head_texture = b->head_normal_map = b->head_specular_map = 0;
  b->bike_texture = load_texture(bike_texture);
  b->wheel_texture = load_texture(wheel_texture);
  b->rider_texture = load_texture(rider_texture);
  b->head_texture = load_texture(head_texture);

  bike_models(b, info, bike_texture);
  wheel_models(b, info, wheel_texture);
  rider_models(b, info, rider_texture);
  head_model(b, info, head_texture);

  // A texture that did not load, or a part set it has no model for, falls
  // back to the model's own texture and its plain parts.
  if (!b->bike_texture || !b->frame_model) {
    // One missing half replaces both: if the texture loads but its frame model does not, the
    // texture is given up too, so that parts and texture belong together. The parameter itself is
    // reassigned because the map search below goes by it.
    bike_texture = info->files[BIKE_FILE_BIKE_TEXTURE];
    b->bike_texture = tex_load(bike_texture);
    bike_models(b, info, bike_texture);
  }
  // A single missing wheel replaces the texture and both wheels, so front and rear come from the
  // same set.
  if (!b->wheel_texture || !b->front_wheel_model || !b->rear_wheel_model) {
    wheel_texture = info->files[BIKE_FILE_WHEEL_TEXTURE];
    b->wheel_texture = tex_load(wheel_texture);
    wheel_models(b, info, wheel_texture);
  }
  if (!b->rider_texture || !b->rider_model) {
    rider_texture = info->files[BIKE_FILE_RIDER_TEXTURE];
    b->rider_texture = tex_load(rider_texture);
    rider_models(b, info, rider_texture);
  }
  if (!b->head_texture || !b->head_model) {
    head_texture = info->files[BIKE_FILE_HEAD_TEXTURE];
    b->head_texture = tex_load(head_texture);
    head_model(b, info, head_texture);
  }

  uint8_t background[3], foreground[3];
  // Needs the final bike texture, so it comes after the fallback. If even the fallback failed,
  // null is passed for the texture's info.
  bike_number_colors(b->bike_texture ? tex_info(b->bike_texture) : nullptr, background, foreground);
  // The plate is drawn for this bike's number and so belongs to this bike; art_release deletes it.
  // Its size must agree with number_texture_bytes, which is worked out for 128 x 128.
  b->number_texture = tex_render_number(b->number, 128, 128, background, foreground);

  const char *own_bike = info->files[BIKE_FILE_BIKE_TEXTURE], *own_wheel = info->files[BIKE_FILE_WHEEL_TEXTURE];
  const char *own_rider = info->files[BIKE_FILE_RIDER_TEXTURE], *own_head = info->files[BIKE_FILE_HEAD_TEXTURE];
  // The names now stand for the textures actually in use. Searching before the fallbacks could put
  // the maps of a rejected texture on the model's own one.
  b->bike_normal_map = bike_map_texture(bike_texture, own_bike, bike_normal_map_endings);
  b->bike_specular_map = bike_map_texture(bike_texture, own_bike, bike_specular_map_endings);
  b->wheel_normal_map = bike_map_texture(wheel_texture, own_wheel, bike_normal_map_endings);
  b->wheel_specular_map = bike_map_texture(wheel_texture, own_wheel, bike_specular_map_endings);
  b->rider_normal_map = bike_map_texture(rider_texture, own_rider, bike_normal_map_endings);
  b->rider_specular_map = bike_map_texture(rider_texture, own_rider, bike_specular_map_endings);
  b->head_normal_map = bike_map_texture(head_texture, own_head, bike_normal_map_endings);
  b->head_specular_map = bike_map_texture(head_texture, own_head, bike_specular_map_endings);
}

// Deletes only the number plate, the one texture made for this bike alone. Those found by name
// through tex_load, and the models, are left as they are.
static void art_release(bike_record *b) {
  if (b->number_texture) {
    GLuint id = b->number_texture;
    qzglDeleteTextures(1, &id);
    // The plate counts as 128 * 128 * 4 = 65536 bytes plus a third for the smaller mip levels,
    // 87381 in total.
    tex_bytes_total -= number_texture_bytes;
    // With the id back at 0, a second release does nothing and the byte total is not lowered
    // twice.
    b->number_texture = 0;
  }
}

const bike_art_ops bike_art_gl = {art_load, art_release};

void bike_art_enable() { bike_art = &bike_art_gl; }

// This and the three queries below answer the name of the texture in use, which after a fallback
// is the model's own and not the one asked for. An id of 0 means no texture, so no name is looked
// up.
const char *bike_rider_texture_name(const bike_record *bike) {
  return bike->rider_texture ? tex_name(bike->rider_texture) : nullptr;
}
const char *bike_head_texture_name(const bike_record *bike) {
  return bike->head_texture ? tex_name(bike->head_texture) : nullptr;
}
const char *bike_texture_name(const bike_record *bike) {
  return bike->bike_texture ? tex_name(bike->bike_texture) : nullptr;
}
const char *bike_wheel_texture_name(const bike_record *bike) {
  return bike->wheel_texture ? tex_name(bike->wheel_texture) : nullptr;
}
