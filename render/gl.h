// The GL layer's face: start-up, the driver's identification, the default
// textures, the program table with its uniform caches, and the qzgl
// wrappers through which the game makes every OpenGL call that is not
// queued (render/gl_queue.h). Each wrapper replays the command queue first,
// so OpenGL sees the calls in the order the game made them.
// Main thread only, with the context current.
#pragma once

#include "render/gl_defs.h"
#include "render/gl_queue.h"

#include <cstdint>

struct velk_context;

// ---------------------------------------------------------------- driver facts
// The driver's texts ("NULL" when it gives none); they stay valid while the
// context lives.
extern const char *gl_vendor_text;
extern const char *gl_renderer_text;
extern const char *gl_version_text;
extern const char *gl_extensions_text;
extern int32_t gl_version_major, gl_version_minor;  // 0 when unreadable
extern int32_t gl_is_es;                             // 1 on an OpenGL ES context

// 1x1 RGB textures made by gl_init: white (bound where a draw needs no
// texture), black, and the flat normal map (128, 128, 255).
extern GLuint gl_white_texture, gl_black_texture, gl_flat_normal_texture;

// Frame counters of the render statistics: the scene zeroes them at the
// start of every view and they count through the frame.
struct render_counter_record {
  int32_t texture_binds;    // counted by the drawing code that binds on change
  int32_t program_changes;  // real switches made by gl_use_program
  int32_t polygons;         // model triangles drawn
  int32_t models_drawn;     // model_draw and model_draw_reflection calls
};
extern render_counter_record render_counters;

// ---------------------------------------------------------------- programs
enum {
  GL_SLOT_NONE = 0,
  GL_SLOT_UNLIT = 1,
  GL_SLOT_NORM_ENV = 2,
  GL_SLOT_NORM_SPEC_LIT = 3,
  GL_SLOT_TERRAIN_NORMALS = 4,
  GL_SLOT_TERRAIN = 5,
  GL_SLOT_TILEMAP = 6,
  GL_SLOT_COUNT = 7,
};

// Uniforms every program may have, cached per slot.
enum {
  GL_U_FOG_COLOR,
  GL_U_FOG_DENSITY,
  GL_U_AMBIENT,
  GL_U_DIFFUSE,
  GL_U_SHININESS,
  GL_U_SPECULAR_COLOR,
  GL_U_LIGHT_POSITION,
  GL_U_NBONES,
  GL_U_BONE_C,
  GL_U_BONE_T,
  GL_U_BONE_R,
  GL_U_SLOT_COUNT,
};

// Uniforms of one program each, cached once for the program they belong to.
enum {
  GL_U_SPACING,
  GL_U_SPACING_INV,
  GL_U_MESHOFFSET,
  GL_U_MESHSCALE,
  GL_U_TEXOFFSET,
  GL_U_TEXSCALE,
  GL_U_HEIGHTS_DIM_INV,
  GL_U_TILEMAP_SPACING_INV,
  GL_U_ATLAS_DIM_INV,
  GL_U_TILEMAP_DIM_INV,
  GL_U_ENVMAT,
  GL_U_SINGLE_COUNT,
};

enum { GL_MAX_BONES = 32 };

struct gl_program_slot {
  GLuint program, vertex_shader, fragment_shader;  // 0 when not made
  // -2 not looked up yet, -1 absent (not asked again), else the location.
  GLint matrix_location[GL_MATRIX_STACK_COUNT];
  // -1 until found; an absent uniform is asked again at each use.
  GLint location[GL_U_SLOT_COUNT];
};

struct gl_programs {
  gl_program_slot slots[GL_SLOT_COUNT];
  int32_t current;  // 0 to 6
  GLint single_location[GL_U_SINGLE_COUNT];  // -2 not looked up yet
};
extern gl_programs gl_program_table;

// ---------------------------------------------------------------- start-up
// Reads the driver's texts and version, looks up every entry point, makes
// the batch buffers (OpenGL 3 and later), the default textures and the
// identity matrices. Called once after velk_create_gl_window; the caller
// then checks the version and builds the programs (render/gl_shaders.h).
void gl_init(velk_context *ctx);
// Reads "OpenGL ES %d.%d" (is_es 1) or else "%d.%d" from the start; 1 when
// both numbers were read, else 0 with major and minor 0. text may be null.
int gl_parse_version(const char *text, int32_t *major, int32_t *minor, int32_t *is_es);
// 1 when the context can run the programs: desktop OpenGL 3.1 or later, or
// OpenGL ES 3.0 or later.
int gl_version_sufficient();

// ---------------------------------------------------------------- flushing wrappers
// Each replays the queue, then makes the OpenGL call of the same name.
void qzglClear(GLbitfield mask);
void qzglClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void qzglDeleteTextures(GLsizei n, const GLuint *textures);
void qzglFlush();
void qzglFinish();
void qzglGenTextures(GLsizei n, GLuint *textures);
GLenum qzglGetError();
// Replays the queue and clears the pending errors, reading at most
// GL_ERROR_DRAIN_LIMIT of them: a lost context answers an error forever.
// The number read (0 when none was pending).
constexpr int GL_ERROR_DRAIN_LIMIT = 16;
int gl_drain_errors();
void qzglGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint *params);
void qzglPixelStorei(GLenum pname, GLint param);
void qzglReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *pixels);
// Reads a rectangle of the colour buffer as 8-bit RGB, rows bottom first
// and packed (w x 3 bytes each), into rgb. OpenGL ES reads only RGBA
// reliably, so there the read goes through a scratch buffer of 4 bytes a
// pixel. 1, or 0 (nothing read) when that buffer cannot be had.
int gl_read_rgb(GLint x, GLint y, GLsizei w, GLsizei h, uint8_t *rgb);
void qzglTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border,
                    GLenum format, GLenum type, const void *pixels);
void qzglTexParameterf(GLenum target, GLenum pname, GLfloat param);
void qzglTexParameterfv(GLenum target, GLenum pname, const GLfloat *params);
void qzglTexParameteri(GLenum target, GLenum pname, GLint param);
void qzglTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                       GLenum type, const void *pixels);
void qzglViewport(GLint x, GLint y, GLsizei w, GLsizei h);
void qzglBindBuffer(GLenum target, GLuint buffer);
void qzglBindFramebuffer(GLenum target, GLuint framebuffer);
void qzglBindVertexArray(GLuint array);
void qzglBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage);
void qzglBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data);
GLenum qzglCheckFramebufferStatus(GLenum target);
void qzglDeleteBuffers(GLsizei n, const GLuint *buffers);
void qzglDeleteFramebuffers(GLsizei n, const GLuint *framebuffers);
void qzglDeleteVertexArrays(GLsizei n, const GLuint *arrays);
void qzglEnableVertexAttribArray(GLuint index);
void qzglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);
void qzglGenBuffers(GLsizei n, GLuint *buffers);
void qzglGenerateMipmap(GLenum target);
void qzglGenFramebuffers(GLsizei n, GLuint *framebuffers);
void qzglGenVertexArrays(GLsizei n, GLuint *arrays);
void qzglVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void qzglVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                             const void *pointer);

// ---------------------------------------------------------------- draws
// Replay the queue, then draw with the current program after sending its
// dirty matrices. No program current: gl_fatal_no_program.
void qzglDrawArrays(GLenum mode, GLint first, GLsizei count);
void qzglDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices);
void qzglDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                           const void *indices);
// The same without replaying the queue (the replay's own draws).
void gl_draw_arrays_now(GLenum mode, GLint first, GLsizei count);
void gl_draw_elements_now(GLenum mode, GLsizei count, GLenum type, const void *indices);
void gl_draw_range_elements_now(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                const void *indices);
// Logs "Error: Fixed shader used", writes it to standard error, exits 1.
[[noreturn]] void gl_fatal_no_program();

// ---------------------------------------------------------------- program choice
// Makes the slot's program current (slot 0: none), marking every matrix
// dirty and counting a switch. Slots outside 0..6 and the current slot are
// ignored.
void gl_use_program(int slot);
// Sets the sampler uniform of the slot's program to the texture unit, then
// leaves slot 0 current. Used while the programs are built.
void gl_set_sampler(int slot, const char *name, int unit);
// The OpenGL program id of slot 1 to 6, else 0.
GLuint gl_program_id(int slot);
// The matrix uniform location of stack 0..9 in the current program, looked
// up once per slot; -1 when the program lacks it or none is current.
GLint gl_matrix_uniform_location(int stack);
// Forgets every cached uniform location (the programs were rebuilt).
void gl_reset_uniform_caches();

// ---------------------------------------------------------------- uniforms
// Each replays the queue and sets the uniform of the current program; with
// no program current nothing is set.
void gl_set_fog_color(const float *rgb);
void gl_set_fog_density(float density);
void gl_set_ambient(const float *rgba);
void gl_set_diffuse(const float *rgb);
void gl_set_shininess(float shininess);
void gl_set_specular_color(const float *rgb);
// A direction in eye space, towards the light.
void gl_set_light_position(const float *xyz);
// n bones (clamped to 0..32): n vec3 centres, n vec3 translations and n 3x3
// rotations (column-major). n = 0 sets only the count, the unskinned path.
void gl_set_bones(int n, const float *centres, const float *translations, const float *rotations);
// The terrain program's uniforms; set only while slot 5 is current.
void gl_set_terrain_spacing(float spacing);
void gl_set_mesh_offset_scale(const float *xy, float scale);
void gl_set_tex_offset_scale(const float *xy, float scale);
void gl_set_heights_dim_inv(float v);
// The tile-map program's uniforms; set only while slot 6 is current.
void gl_set_tilemap_scales(float spacing_inv, float tilemap_dim_inv, float atlas_dim_inv);
// m: 3x3 given row by row. Makes norm_env current to set it and always
// leaves unlit current afterwards.
void gl_set_envmat(const float *m);
