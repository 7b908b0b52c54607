// The built-in programs: their texts, compilation and the sampler units.
#include "render/gl_shaders.h"

#include "core/mem.h"
#include "platform/velk.h"
#include "render/gl.h"
#include "render/gl_procs.h"

#include <cstring>

// ---------------------------------------------------------------- texts
// Every text starts with these three lines; the desktop build drops the
// first 18 characters, "#version 300 es\n//".
#define HEAD "#version 300 es\n//#version 150\n#define MAX_BONE 32\n"

// Fragment texts: medium precision where it exists, with high precision
// asked for by name wherever texture positions or heights are carried (a
// medium float cannot address a texel of a 2048 texture or hold a height
// in feet to the inch).
#define FRAG_HEAD HEAD "#ifdef GL_ES\nprecision mediump float;\n#endif\nout vec4 f_fragcolor;\n"

// Exponential fog over z = depth / w of the window position, which is the
// eye distance under a perspective projection; alpha is not fogged.
#define FOG                                                                   \
  "uniform vec3 u_fog_color;\n"                                               \
  "uniform float u_fog_density;\n"                                            \
  "vec3 apply_fog(vec3 rgb) {\n"                                              \
  "  highp float z = gl_FragCoord.z / gl_FragCoord.w;\n"                      \
  "  float f = clamp(exp2(-1.4426950408889634 * u_fog_density * z), 0.0, 1.0);\n" \
  "  return mix(u_fog_color, rgb, f);\n"                                      \
  "}\n"

static const char unlit_vertex[] = HEAD
    "in vec4 vattr_position;\n"
    "in vec4 vattr_color;\n"
    "in vec4 vattr_texcoord;\n"
    "uniform mat4 u_projection;\n"
    "uniform mat4 u_modelview;\n"
    "uniform mat4 u_texture0;\n"
    "out vec4 v_color;\n"
    "out vec2 v_texcoord;\n"
    "void main() {\n"
    "  v_color = vattr_color;\n"
    "  v_texcoord = (u_texture0 * vattr_texcoord).st;\n"
    // OpenGL ES leaves the size of a point undefined unless it is written.
    "  gl_PointSize = 1.0;\n"
    "  gl_Position = u_projection * (u_modelview * vattr_position);\n"
    "}\n";

static const char unlit_fragment[] = FRAG_HEAD FOG
    "in vec4 v_color;\n"
    "in highp vec2 v_texcoord;\n"
    "uniform sampler2D u_tex;\n"
    "void main() {\n"
    "  vec4 colour = v_color * texture(u_tex, v_texcoord);\n"
    "  colour.rgb = apply_fog(colour.rgb);\n"
    "  f_fragcolor = colour;\n"
    "}\n";

// Shared by norm_env and norm_spec_lit. With bones, all four influences
// are summed (unused ones weigh 0); the eye-space position is then not
// divided by w. The upper 3x3 of the modelview turns normals, which is
// right only without non-uniform scale.
static const char skinned_vertex[] = HEAD
    "in vec3 vattr_position;\n"
    "in vec3 vattr_normal;\n"
    "in vec3 vattr_tangent;\n"
    "in vec2 vattr_texcoord;\n"
    "in vec4 vattr_weights;\n"
    "in vec4 vattr_bones;\n"
    "uniform int u_nbones;\n"
    "uniform vec3 u_bone_c[MAX_BONE];\n"
    "uniform vec3 u_bone_t[MAX_BONE];\n"
    "uniform mat3 u_bone_r[MAX_BONE];\n"
    "uniform mat4 u_projection;\n"
    "uniform mat4 u_modelview;\n"
    "out vec3 v_normal;\n"
    "out vec3 v_tangent;\n"
    "out vec3 v_viewer;\n"
    "out vec2 v_texcoord;\n"
    "void main() {\n"
    "  mat3 m3 = mat3(u_modelview);\n"
    "  vec4 v;\n"
    "  v_texcoord = vattr_texcoord;\n"
    "  if (u_nbones == 0) {\n"
    "    v_normal = normalize(m3 * vattr_normal);\n"
    "    v_tangent = normalize(m3 * vattr_tangent);\n"
    "    v = u_modelview * vec4(vattr_position, 1.0);\n"
    "    v_viewer = v.xyz / v.w;\n"
    "  } else {\n"
    "    vec3 p = vec3(0.0);\n"
    "    vec3 n = vec3(0.0);\n"
    "    vec3 t = vec3(0.0);\n"
    // Influences past the last weighted one add nothing: stop there. Most
    // vertices follow one bone, and every bone read costs the software
    // rasterizer a gather per vertex.
    "    int k = vattr_weights.w != 0.0 ? 4 : (vattr_weights.z != 0.0 ? 3 : (vattr_weights.y != 0.0 ? 2 : 1));\n"
    "    for (int i = 0; i < k; i++) {\n"
    "      float w = vattr_weights[i];\n"
    // A bone number from a model file outside the palette would index
    // past the uniform arrays.
    "      int b = clamp(int(vattr_bones[i]), 0, MAX_BONE - 1);\n"
    "      p += (u_bone_r[b] * (vattr_position - u_bone_c[b]) + u_bone_t[b]) * w;\n"
    "      n += (u_bone_r[b] * vattr_normal) * w;\n"
    "      t += (u_bone_r[b] * vattr_tangent) * w;\n"
    "    }\n"
    "    v = u_modelview * vec4(p, 1.0);\n"
    "    v_viewer = v.xyz;\n"
    "    v_normal = normalize(m3 * n);\n"
    "    v_tangent = normalize(m3 * t);\n"
    "  }\n"
    "  gl_Position = u_projection * v;\n"
    "}\n";

// The shading normal: the normal-map texel in the frame of the tangent
// made orthogonal to the interpolated normal.
#define TANGENT_FRAME                                                 \
  "in vec3 v_normal;\n"                                               \
  "in vec3 v_tangent;\n"                                              \
  "in vec3 v_viewer;\n"                                               \
  "in highp vec2 v_texcoord;\n"                                       \
  "uniform sampler2D u_tex;\n"                                        \
  "uniform sampler2D u_nmap;\n"                                       \
  "vec3 shading_normal() {\n"                                         \
  "  vec3 n = normalize(v_normal);\n"                                 \
  "  vec3 t = normalize(v_tangent - n * dot(n, v_tangent));\n"        \
  "  vec3 b = cross(n, t);\n"                                         \
  "  vec3 m = texture(u_nmap, v_texcoord).rgb * 2.0 - 1.0;\n"         \
  "  return normalize(mat3(t, b, n) * m);\n"                          \
  "}\n"

// The environment is an angular map: straight up at the centre, the
// horizon on the circle of radius 0.25, straight down on radius 0.5.
static const char norm_env_fragment[] = FRAG_HEAD TANGENT_FRAME
    "uniform mat3 u_envmat;\n"
    "uniform vec3 u_specular_color;\n"
    "void main() {\n"
    "  vec3 N = shading_normal();\n"
    "  vec3 v = normalize(u_envmat * reflect(v_viewer, N));\n"
    // Straight up or down has no horizontal direction; any one will do,
    // as long as it is not NaN.
    "  float h = length(v.xz);\n"
    "  vec2 dir = h > 0.0 ? v.xz / h : vec2(1.0, 0.0);\n"
    "  vec2 c = dir * (acos(clamp(v.y, -1.0, 1.0)) * 0.15915494309189535) + 0.5;\n"
    "  f_fragcolor = texture(u_tex, c) * vec4(u_specular_color, 1.0);\n"
    "}\n";

// A specular-map alpha of 1 (exponent 128.125) means "use the material's
// shininess"; cut-outs below alpha 0.75 are discarded.
static const char norm_spec_lit_fragment[] = FRAG_HEAD TANGENT_FRAME FOG
    "uniform sampler2D u_smap;\n"
    "uniform vec3 u_light_position;\n"
    "uniform vec4 u_ambient;\n"
    "uniform vec3 u_diffuse;\n"
    "uniform float u_shininess;\n"
    "uniform vec3 u_specular_color;\n"
    "void main() {\n"
    "  vec3 N = shading_normal();\n"
    "  vec4 colour = u_ambient;\n"
    "  vec3 L = u_light_position;\n"
    "  float ndl = dot(N, L);\n"
    "  float rdl = max(dot(reflect(normalize(v_viewer), N), L), 0.0);\n"
    "  if (ndl < 0.0) {\n"
    "    ndl = 0.0;\n"
    "    rdl = 0.0;\n"
    "  }\n"
    "  colour.rgb += u_diffuse * ndl;\n"
    "  colour *= texture(u_tex, v_texcoord);\n"
    "  if (colour.a < 0.75)\n"
    "    discard;\n"
    "  vec4 s = texture(u_smap, v_texcoord);\n"
    "  s.rgb *= u_specular_color;\n"
    "  float e = s.a * 128.0 + 0.125;\n"
    "  if (e >= 127.875)\n"
    "    e = u_shininess;\n"
    // pow(0, e) is undefined for e <= 0 (a shininess of 0).
    "  if (rdl > 0.0)\n"
    "    colour.rgb += s.rgb * pow(rdl, e);\n"
    "  colour.rgb = apply_fog(colour.rgb);\n"
    "  f_fragcolor = colour;\n"
    "}\n";

static const char terrain_normals_vertex[] = HEAD
    "in vec4 vattr_position;\n"
    "in vec4 vattr_texcoord;\n"
    "uniform mat4 u_projection;\n"
    "uniform mat4 u_modelview;\n"
    "uniform mat4 u_texture1;\n"
    "out vec2 v_shadowcoord;\n"
    "out vec2 v_texcoord;\n"
    "void main() {\n"
    "  vec4 s = u_texture1 * vattr_position;\n"
    "  v_shadowcoord = s.xy / s.w;\n"
    "  v_texcoord = vattr_texcoord.st;\n"
    "  gl_Position = u_projection * (u_modelview * vattr_position);\n"
    "}\n";

// Writes the horizontal normal in red and blue and the light factor in
// green. The tile's normal is turned by the screen-space direction of s, so
// a rotated tile keeps its relief facing the right way. A horizontal part
// longer than 126/128 is cut back so that the terrain program can always
// rebuild a positive up component.
static const char terrain_normals_fragment[] = FRAG_HEAD
    "in highp vec2 v_shadowcoord;\n"
    "in highp vec2 v_texcoord;\n"
    "uniform sampler2D u_tex;\n"
    "uniform sampler2D u_shadows;\n"
    "void main() {\n"
    "  highp vec2 d = vec2(dFdx(v_texcoord.s), -dFdy(v_texcoord.s));\n"
    "  highp float dl = length(d);\n"
    "  vec2 cd = dl > 0.0 ? d / dl : vec2(1.0, 0.0);\n"
    "  mat2 r = mat2(cd.x, cd.y, -cd.y, cd.x);\n"
    "  vec4 texel = texture(u_tex, v_texcoord);\n"
    "  vec3 n = texel.xzy * 2.0 - 1.0;\n"
    "  n.x = -n.x;\n"
    "  n.xz = n.xz * r;\n"
    "  float shadow = 1.0 - texture(u_shadows, v_shadowcoord).r;\n"
    "  n = normalize(n);\n"
    "  const float limit = 126.0 / 128.0;\n"
    "  if (n.x * n.x + n.z * n.z > limit * limit) {\n"
    "    n.y = 0.0;\n"
    "    n = normalize(n) * limit;\n"
    "  }\n"
    "  f_fragcolor = vec4((n.x + 1.0) * 0.5, shadow, (n.z + 1.0) * 0.5, texel.a);\n"
    "}\n";

// The mesh is a flat grid in x, y; its y is world z, and the height comes
// from the heights texture. Uniforms read in both stages carry the same
// precision in both, as OpenGL ES requires for linking. The fragment stage
// turns its normals by the modelview's upper 3x3 straight from the uniform:
// a constant passed as nine varyings would cost the rasteriser nine more
// interpolants per triangle and per pixel.
static const char terrain_vertex[] = HEAD
    "in vec4 vattr_position;\n"
    "uniform mat4 u_projection;\n"
    "uniform highp mat4 u_modelview;\n"
    "uniform highp float u_heights_dim_inv;\n"
    "uniform highp float u_spacing_inv;\n"
    "uniform vec2 u_texoffset;\n"
    "uniform float u_texscale;\n"
    "uniform vec2 u_meshoffset;\n"
    "uniform float u_meshscale;\n"
    "uniform highp sampler2D u_heights;\n"
    "out vec2 v_texcoord;\n"
    "out vec2 v_grid;\n"
    "out vec3 v_viewer;\n"
    "void main() {\n"
    "  vec4 v = vattr_position * u_meshscale + vec4(u_meshoffset, 0.0, 0.0);\n"
    "  v.w = 1.0;\n"
    "  v_texcoord = (v.xy + u_texoffset) * u_texscale;\n"
    "  vec2 h = v.xy * u_spacing_inv;\n"
    "  v_grid = h;\n"
    "  float y = texture(u_heights, (h + 0.5) * u_heights_dim_inv).r;\n"
    "  vec4 e = u_modelview * vec4(v.x, y, v.y, 1.0);\n"
    "  v_viewer = e.xyz / e.w;\n"
    "  gl_Position = u_projection * e;\n"
    "}\n";

// The pyramid texel holds the horizontal normal (red, blue) and the light
// factor (green); the normal is stood on the height field's own normal.
static const char terrain_fragment[] = FRAG_HEAD FOG
    "in highp vec2 v_texcoord;\n"
    "in highp vec2 v_grid;\n"
    "in vec3 v_viewer;\n"
    "uniform highp mat4 u_modelview;\n"
    "uniform highp sampler2D u_heights;\n"
    "uniform highp float u_heights_dim_inv;\n"
    "uniform highp float u_spacing;\n"
    "uniform sampler2D u_tex;\n"
    "uniform sampler2D u_nmap;\n"
    "uniform sampler2D u_smap;\n"
    "uniform vec3 u_light_position;\n"
    "uniform vec4 u_ambient;\n"
    "uniform vec3 u_diffuse;\n"
    "uniform vec3 u_specular_color;\n"
    "highp float height_near(highp vec2 offset) {\n"
    "  return texture(u_heights, (v_grid + 0.5 + offset) * u_heights_dim_inv).r;\n"
    "}\n"
    "void main() {\n"
    "  highp float east = height_near(vec2(0.5, 0.0));\n"
    "  highp float west = height_near(vec2(-0.5, 0.0));\n"
    "  highp float south = height_near(vec2(0.0, 0.5));\n"
    "  highp float north = height_near(vec2(0.0, -0.5));\n"
    "  highp vec3 X = vec3(u_spacing, east - west, 0.0);\n"
    "  highp vec3 Z = vec3(0.0, south - north, u_spacing);\n"
    "  vec3 T = normalize(cross(Z, X));\n"
    "  vec4 p = texture(u_nmap, v_texcoord);\n"
    "  float light = p.g;\n"
    "  vec3 n;\n"
    "  n.x = 2.0 * p.r - 1.0;\n"
    "  n.z = 2.0 * p.b - 1.0;\n"
    "  n.y = sqrt(max(1.0 - n.z * n.z - n.x * n.x, 0.0));\n"
    "  vec3 r2 = normalize(cross(vec3(1.0, 0.0, 0.0), T));\n"
    "  vec3 r0 = cross(T, r2);\n"
    "  n = r0 * n.x + T * n.y + r2 * n.z;\n"
    "  n = normalize(mat3(u_modelview) * n);\n"
    "  vec4 colour = u_ambient;\n"
    "  vec3 L = u_light_position;\n"
    "  float ndl = dot(n, L);\n"
    "  float rdl = max(dot(reflect(normalize(v_viewer), n), L), 0.0);\n"
    "  if (ndl < 0.0) {\n"
    "    ndl = 0.0;\n"
    "    rdl = 0.0;\n"
    "  }\n"
    "  colour.rgb += u_diffuse * ndl * light;\n"
    "  colour *= texture(u_tex, v_texcoord);\n"
    "  vec4 s = texture(u_smap, v_texcoord);\n"
    "  float e = s.g * 128.0 + 0.125;\n"
    "  if (rdl > 0.0)\n"
    "    colour.rgb += s.r * u_specular_color * pow(rdl, e) * light;\n"
    "  colour.rgb = apply_fog(colour.rgb);\n"
    "  f_fragcolor = colour;\n"
    "}\n";

// One tile covers two grid spacings.
static const char tilemap_vertex[] = HEAD
    "in vec4 vattr_position;\n"
    "uniform mat4 u_projection;\n"
    "uniform mat4 u_modelview;\n"
    "uniform float u_spacing_inv;\n"
    "out vec2 v_tilecoord;\n"
    "void main() {\n"
    "  v_tilecoord = vattr_position.xz * u_spacing_inv * 0.5;\n"
    "  gl_Position = u_projection * (u_modelview * vattr_position);\n"
    "}\n";

// The tile byte is row * A + column of an A by A atlas (00yyyxxx for
// A = 8). Only the central 7/8 of a cell is sampled, so filtering never
// bleeds in a neighbouring tile.
static const char tilemap_fragment[] = FRAG_HEAD
    "in highp vec2 v_tilecoord;\n"
    "uniform highp float u_tilemap_dim_inv;\n"
    "uniform highp float u_atlas_dim_inv;\n"
    "uniform sampler2D u_tex;\n"
    "uniform highp sampler2D u_tilemap;\n"
    "void main() {\n"
    "  highp vec2 i = floor(v_tilecoord);\n"
    "  highp vec2 f = v_tilecoord - i;\n"
    // The byte comes back as a fraction of 255: rounded, index 48 cannot
    // read as 47.99 and pick the last cell of the row above.
    "  highp float t = floor(texture(u_tilemap, (i + 0.5) * u_tilemap_dim_inv).r * 255.0 + 0.5);\n"
    "  t *= u_atlas_dim_inv;\n"
    "  highp vec2 atlas = vec2(fract(t), floor(t) * u_atlas_dim_inv);\n"
    "  f = f * 0.875 + 0.0625;\n"
    "  f_fragcolor = texture(u_tex, atlas + f * u_atlas_dim_inv);\n"
    "}\n";

const gl_shader_source gl_shader_sources[7] = {
    {"", "", ""},
    {"unlit", unlit_vertex, unlit_fragment},
    {"norm_env", skinned_vertex, norm_env_fragment},
    {"norm_spec_lit", skinned_vertex, norm_spec_lit_fragment},
    {"terrain_normals", terrain_normals_vertex, terrain_normals_fragment},
    {"terrain", terrain_vertex, terrain_fragment},
    {"tilemap", tilemap_vertex, tilemap_fragment},
};

// ---------------------------------------------------------------- building

static const struct {
  GLuint location;
  const char *name;
} attributes[] = {
    {GL_ATTR_POSITION, "vattr_position"}, {GL_ATTR_NORMAL, "vattr_normal"},   {GL_ATTR_COLOR, "vattr_color"},
    {GL_ATTR_TEXCOORD, "vattr_texcoord"}, {GL_ATTR_TANGENT, "vattr_tangent"}, {GL_ATTR_WEIGHTS, "vattr_weights"},
    {GL_ATTR_BONES, "vattr_bones"},
};

// Logs "<what> for <name>:\n<log>\n" when the object's info log is not empty.
static void log_info(GLuint object, int is_program, const char *what, const char *name) {
  GLint length = 0;
  if (is_program)
    gl_fn.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    gl_fn.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1)
    return;
  char *text = (char *)mem_alloc((size_t)length + 1);
  if (!text)
    return;
  GLsizei got = 0;
  if (is_program)
    gl_fn.GetProgramInfoLog(object, length, &got, text);
  else
    gl_fn.GetShaderInfoLog(object, length, &got, text);
  if (got < 0 || got > length)
    got = 0;
  text[got] = 0;
  if (text[0])
    velk_log("%s for %s:\n%s\n", what, name, text);
  mem_free(text);
}

static int compile_stage(GLuint shader, const char *text, const char *what, const char *name) {
  static const char desktop_skip[] = "#version 300 es\n//";
  if (!gl_is_es && !strncmp(text, desktop_skip, sizeof desktop_skip - 1))
    text += sizeof desktop_skip - 1;
  gl_fn.ShaderSource(shader, 1, &text, nullptr);
  gl_fn.CompileShader(shader);
  log_info(shader, 0, what, name);
  GLint ok = 0;
  gl_fn.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  return ok != 0;
}

int gl_compile_program(GLuint *program, GLuint *vertex_shader, GLuint *fragment_shader, const char *vertex_text,
                       const char *fragment_text, const char *name) {
  velk_log("Creating \"%s\" shader\n", name);
  *program = *vertex_shader = *fragment_shader = 0;
  GLuint vs = gl_fn.CreateShader(GL_VERTEX_SHADER);
  GLuint fs = gl_fn.CreateShader(GL_FRAGMENT_SHADER);
  GLuint p = 0;
  int ok = vs && fs && compile_stage(vs, vertex_text, "vertex shader status", name) &&
           compile_stage(fs, fragment_text, "fragment shader status", name);
  if (ok) {
    p = gl_fn.CreateProgram();
    ok = p != 0;
  }
  if (ok) {
    gl_fn.AttachShader(p, vs);
    gl_fn.AttachShader(p, fs);
    for (const auto &a : attributes)
      gl_fn.BindAttribLocation(p, a.location, a.name);
    gl_fn.LinkProgram(p);
    log_info(p, 1, "link status", name);
    GLint linked = 0;
    gl_fn.GetProgramiv(p, GL_LINK_STATUS, &linked);
    ok = linked != 0;
  }
  if (!ok) {
    if (p)
      gl_fn.DeleteProgram(p);
    if (vs)
      gl_fn.DeleteShader(vs);
    if (fs)
      gl_fn.DeleteShader(fs);
    return 0;
  }
  *program = p;
  *vertex_shader = vs;
  *fragment_shader = fs;
  return 1;
}

void gl_delete_programs() {
  // Queued draws belong to the programs about to go.
  gl_queue_run();
  if (gl_program_table.current != GL_SLOT_NONE) {
    gl_program_table.current = GL_SLOT_NONE;
    gl_fn.UseProgram(0);
  }
  for (gl_program_slot &s : gl_program_table.slots) {
    if (s.program) {
      if (s.vertex_shader)
        gl_fn.DetachShader(s.program, s.vertex_shader);
      if (s.fragment_shader)
        gl_fn.DetachShader(s.program, s.fragment_shader);
    }
    if (s.vertex_shader)
      gl_fn.DeleteShader(s.vertex_shader);
    if (s.fragment_shader)
      gl_fn.DeleteShader(s.fragment_shader);
    if (s.program)
      gl_fn.DeleteProgram(s.program);
    s.program = s.vertex_shader = s.fragment_shader = 0;
  }
  gl_reset_uniform_caches();
}

int gl_build_shaders() {
  for (gl_program_slot &s : gl_program_table.slots)
    s.program = s.vertex_shader = s.fragment_shader = 0;
  gl_reset_uniform_caches();
  for (int slot = GL_SLOT_UNLIT; slot < GL_SLOT_COUNT; slot++) {
    gl_program_slot &s = gl_program_table.slots[slot];
    const gl_shader_source &src = gl_shader_sources[slot];
    if (!gl_compile_program(&s.program, &s.vertex_shader, &s.fragment_shader, src.vertex, src.fragment, src.name)) {
      gl_delete_programs();
      return 0;
    }
  }
  gl_set_sampler(GL_SLOT_NORM_ENV, "u_nmap", 1);
  gl_set_sampler(GL_SLOT_NORM_SPEC_LIT, "u_nmap", 1);
  gl_set_sampler(GL_SLOT_NORM_SPEC_LIT, "u_smap", 2);
  gl_set_sampler(GL_SLOT_TERRAIN_NORMALS, "u_shadows", 1);
  gl_set_sampler(GL_SLOT_TERRAIN, "u_nmap", 1);
  gl_set_sampler(GL_SLOT_TERRAIN, "u_smap", 2);
  gl_set_sampler(GL_SLOT_TERRAIN, "u_heights", 3);
  gl_set_sampler(GL_SLOT_TILEMAP, "u_tilemap", 1);
  return 1;
}
