// GL start-up, the flushing wrappers, program choice and uniform setters.
#include "render/gl.h"

#include "core/mem.h"
#include "platform/velk.h"
#include "render/gl_procs.h"
#include "render/imm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Loads the OpenGL functions into one table and wraps them so that queued drawing is replayed
// before a direct call takes effect. gl_init has to run first with the context: it fills the table
// in two passes, reads the version between them and creates the default textures. gl_use_program
// chooses the slot that later uniform setters and draws work on. Uniform locations are asked for
// on first use and cached in gl_program_table, until gl_reset_uniform_caches forgets them. Every
// draw passes through prepare_draw, which insists on a program and uploads the matrices.
gl_entry_points gl_fn;

// The texts start as the word "NULL" and are never null pointers, so they can be printed or parsed
// even before gl_init.
const char *gl_vendor_text = "NULL";
const char *gl_renderer_text = "NULL";
const char *gl_version_text = "NULL";
const char *gl_extensions_text = "NULL";
int32_t gl_version_major, gl_version_minor, gl_is_es;
GLuint gl_white_texture, gl_black_texture, gl_flat_normal_texture;
render_counter_record render_counters;
gl_programs gl_program_table;

// Indexed by matrix stack number, so the order has to match the stacks.
static const char *const matrix_uniform_names[GL_MATRIX_STACK_COUNT] = {
    "u_modelview", "u_projection", "u_texture0", "u_texture1", "u_texture2",
    "u_texture3",  "u_texture4",   "u_texture5", "u_texture6", "u_texture7"};

// Indexed by the GL_U_ number handed to slot_uniform; a new entry has to take the same place in
// both lists.
static const char *const slot_uniform_names[GL_U_SLOT_COUNT] = {
    "u_fog_color",       "u_fog_density", "u_ambient", "u_diffuse", "u_shininess", "u_specular_color",
    "u_light_position", "u_nbones",      "u_bone_c",  "u_bone_t",  "u_bone_r"};

// Each single-program uniform with the slot whose program it belongs to: a
// location is only meaningful in the program it was asked from.
static const struct {
  // A row's index is also its place in single_location. "u_spacing_inv" has two rows because the
  // terrain and tilemap programs each give it a location of their own.
  const char *name;
  int slot;
} single_uniforms[GL_U_SINGLE_COUNT] = {
    {"u_spacing", GL_SLOT_TERRAIN},         {"u_spacing_inv", GL_SLOT_TERRAIN},
    {"u_meshoffset", GL_SLOT_TERRAIN},      {"u_meshscale", GL_SLOT_TERRAIN},
    {"u_texoffset", GL_SLOT_TERRAIN},       {"u_texscale", GL_SLOT_TERRAIN},
    {"u_heights_dim_inv", GL_SLOT_TERRAIN}, {"u_spacing_inv", GL_SLOT_TILEMAP},
    {"u_atlas_dim_inv", GL_SLOT_TILEMAP},   {"u_tilemap_dim_inv", GL_SLOT_TILEMAP},
    {"u_envmat", GL_SLOT_NORM_ENV},
};

// ---------------------------------------------------------------- entry points

// Stand-ins for entry points the driver lacks: they do nothing and answer
// zero, so a missing function degrades instead of jumping to address 0.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define GL_PROC_STUB(ret, name, params) \
  static ret GL_APIENTRY missing_##name params { return (ret)0; }
// Each entry of the two lists yields one function missing_<name> with the same signature, so it
// can stand in the table without a cast.
GL_PROCS_11(GL_PROC_STUB)
GL_PROCS_LATER(GL_PROC_STUB)
#undef GL_PROC_STUB
#pragma GCC diagnostic pop

static void load_entry_points_11(velk_context *ctx) {
// Builds the lookup name from the list entry, so GetString asks for "glGetString". The macro stays
// defined until the second list has been expanded with it below.
#define GL_PROC_LOAD(ret, name, params)                     \
  {                                                         \
    void *p = velk_get_proc(ctx, "gl" #name);               \
    gl_fn.name = p ? (ret(GL_APIENTRY *) params)p : missing_##name; \
  }
  GL_PROCS_11(GL_PROC_LOAD)
}

static void load_entry_points_later(velk_context *ctx) {
  GL_PROCS_LATER(GL_PROC_LOAD)
#undef GL_PROC_LOAD
}

// ---------------------------------------------------------------- start-up

int gl_parse_version(const char *text, int32_t *major, int32_t *minor, int32_t *is_es) {
  // "4.6.0 build 1" gives 4, 6 and 0; "OpenGL ES 3.2 build 1" gives 3, 2 and 1. Text that fits
  // neither pattern, such as "NULL", leaves all three results at 0. The outputs get their numbers
  // only once both have been read.
  int a = 0, b = 0;
  *major = *minor = *is_es = 0;
  if (!text)
    return 0;
  if (sscanf(text, "OpenGL ES %d.%d", &a, &b) == 2) {
    *is_es = 1;
  } else if (sscanf(text, "%d.%d", &a, &b) != 2) {
    return 0;
  }
  *major = a;
  *minor = b;
  return 1;
}

// Needs OpenGL ES 3.0 or desktop OpenGL 3.1. A version text that could not be parsed counts as
// desktop 0.0 and fails.
int gl_version_sufficient() {
  if (gl_is_es)
    return gl_version_major >= 3;
  return gl_version_major > 3 || (gl_version_major == 3 && gl_version_minor >= 1);
}

// Covers a query the driver refuses as well as a stubbed GetString, since both answer null.
static const char *driver_text(GLenum name) {
  const char *t = (const char *)gl_fn.GetString(name);
  return t ? t : "NULL";
}

// A core profile has no extension string (GL_EXTENSIONS is an error there)
// and lists its extensions one index at a time: they are joined with
// blanks into the one text the old query gives. A name that would not fit
// is left out whole; a driver with neither gives "NULL".
static char indexed_extensions[65536];

static const char *extensions_text() {
  const char *t = (const char *)gl_fn.GetString(GL_EXTENSIONS);
  if (t)
    return t;
  // Stays 0 when the query fails or is stubbed, and the loop is then skipped.
  GLint count = 0;
  gl_fn.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  size_t len = 0;
  for (GLint i = 0; i < count; i++) {
    const char *name = (const char *)gl_fn.GetStringi(GL_EXTENSIONS, (GLuint)i);
    size_t n = name ? strlen(name) : 0;
    // Room is reserved for a blank, the name and the closing zero. The blank is counted even for
    // the first name, which does not get one. A shorter name later in the list may still fit after
    // a longer one was left out.
    if (!n || len + 1 + n >= sizeof indexed_extensions)
      continue;
    if (len)
      indexed_extensions[len++] = ' ';
    memcpy(indexed_extensions + len, name, n);
    len += n;
  }
  indexed_extensions[len] = 0;
  return len ? indexed_extensions : "NULL";
}

static GLuint make_default_texture(GLubyte r, GLubyte g, GLubyte b) {
  // Four bytes although only three are read: rows are 4-byte aligned by
  // default and a driver may fetch the whole word.
  const GLubyte pixel[4] = {r, g, b, 0};
  // Starts at 0 so that a GenTextures that writes nothing yields the name 0 instead of a random
  // value.
  GLuint id = 0;
  gl_fn.GenTextures(1, &id);
  gl_fn.BindTexture(GL_TEXTURE_2D, id);
  gl_fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl_fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // 1x1: level 0 is the whole mip chain, so the default filters are fine.
  gl_fn.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, pixel);
  gl_fn.BindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// The order matters: GetString belongs to the first pass and GetStringi to the second, so the
// extension list can only be read after both. The result of the version parse is not checked here;
// callers use gl_version_sufficient for that.
void gl_init(velk_context *ctx) {
  load_entry_points_11(ctx);
  gl_vendor_text = driver_text(GL_VENDOR);
  gl_renderer_text = driver_text(GL_RENDERER);
  gl_version_text = driver_text(GL_VERSION);
  gl_parse_version(gl_version_text, &gl_version_major, &gl_version_minor, &gl_is_es);
  load_entry_points_later(ctx);
  gl_extensions_text = extensions_text();
  // Objects of an earlier context are not this one's.
  imm_batch.created = 0;
  // Has to come after the created flag was reset, and is left out for contexts below version 3,
  // including those whose version could not be read.
  if (gl_version_major > 2)
    imm_init();
  gl_white_texture = make_default_texture(255, 255, 255);
  gl_black_texture = make_default_texture(0, 0, 0);
  // The usual encoding of a normal pointing straight out: 255 stands for 1, and 128 for 128 / 255
  // * 2 - 1 = 0.004, the nearest a byte gets to 0.
  gl_flat_normal_texture = make_default_texture(128, 128, 255);
  gl_matrix_reset();
  // Locations cached under an earlier context would name other uniforms in this one.
  gl_reset_uniform_caches();
  // The extension query of a core profile leaves GL_INVALID_ENUM behind;
  // clear it so the game's first error check sees only its own errors.
  gl_drain_errors();
}

// ---------------------------------------------------------------- flushing wrappers

void qzglClear(GLbitfield mask) { gl_queue_run(); gl_fn.Clear(mask); }
void qzglClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { gl_queue_run(); gl_fn.ClearColor(r, g, b, a); }
// Queued draws may still use these textures, so they have to be issued before the names are
// deleted.
void qzglDeleteTextures(GLsizei n, const GLuint *t) { gl_queue_run(); gl_fn.DeleteTextures(n, t); }
void qzglFlush() { gl_queue_run(); gl_fn.Flush(); }
void qzglFinish() { gl_queue_run(); gl_fn.Finish(); }
void qzglGenTextures(GLsizei n, GLuint *t) { gl_queue_run(); gl_fn.GenTextures(n, t); }
// Replaying first means that errors raised by queued calls are reported here too, not at some
// later check.
GLenum qzglGetError() { gl_queue_run(); return gl_fn.GetError(); }
// Returns how many errors were taken. The limit ends the loop on a driver that keeps reporting an
// error, as can happen without a usable context; a result equal to the limit therefore means that
// more may be pending.
int gl_drain_errors() {
  gl_queue_run();
  int n = 0;
  while (n < GL_ERROR_DRAIN_LIMIT && gl_fn.GetError() != GL_NO_ERROR)
    n++;
  return n;
}
void qzglGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint *params) {
  gl_queue_run();
  gl_fn.GetTexLevelParameteriv(target, level, pname, params);
}
void qzglPixelStorei(GLenum pname, GLint param) { gl_queue_run(); gl_fn.PixelStorei(pname, param); }
// The replay makes queued draws part of the picture that is read.
void qzglReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *pixels) {
  gl_queue_run();
  gl_fn.ReadPixels(x, y, w, h, format, type, pixels);
}
int gl_read_rgb(GLint x, GLint y, GLsizei w, GLsizei h, uint8_t *rgb) {
  if (w <= 0 || h <= 0)
    return 0;
  // Rows then follow each other without gaps: 5 RGB pixels take 15 bytes, where the default
  // alignment of 4 would pad the row to 16 and overrun a buffer of w * h * 3 bytes. The setting
  // stays in force after the call.
  qzglPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!gl_is_es) {
    qzglReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return 1;
  }
  // OpenGL ES promises only RGBA for byte reads, so the picture goes through this buffer and loses
  // its alpha below. The buffer grows to the largest size asked for and is kept for the next call.
  static uint8_t *scratch;
  static size_t scratch_size;
  size_t n = (size_t)w * (size_t)h;
  if (4 * n > scratch_size) {
    // The static pointer and size change only after the growth succeeded; on failure the function
    // returns 0 with rgb unwritten.
    uint8_t *grown = (uint8_t *)mem_realloc(scratch, 4 * n);
    if (!grown)
      return 0;
    scratch = grown;
    scratch_size = 4 * n;
  }
  qzglReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, scratch);
  for (size_t i = 0; i < n; i++)
    memcpy(rgb + 3 * i, scratch + 4 * i, 3);
  return 1;
}
void qzglTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border,
                    GLenum format, GLenum type, const void *pixels) {
  gl_queue_run();
  gl_fn.TexImage2D(target, level, internalformat, w, h, border, format, type, pixels);
}
void qzglTexParameterf(GLenum target, GLenum pname, GLfloat param) { gl_queue_run(); gl_fn.TexParameterf(target, pname, param); }
void qzglTexParameterfv(GLenum target, GLenum pname, const GLfloat *params) {
  gl_queue_run();
  gl_fn.TexParameterfv(target, pname, params);
}
void qzglTexParameteri(GLenum target, GLenum pname, GLint param) { gl_queue_run(); gl_fn.TexParameteri(target, pname, param); }
// Overwriting part of a texture also has to wait for the queued draws that sample its old
// contents.
void qzglTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                       GLenum type, const void *pixels) {
  gl_queue_run();
  gl_fn.TexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}
// Queued draws were meant for the old viewport and would otherwise land in the new one.
void qzglViewport(GLint x, GLint y, GLsizei w, GLsizei h) { gl_queue_run(); gl_fn.Viewport(x, y, w, h); }
void qzglBindBuffer(GLenum target, GLuint buffer) { gl_queue_run(); gl_fn.BindBuffer(target, buffer); }
// Without the replay, queued draws would go into the newly bound target instead of the one they
// were issued for.
void qzglBindFramebuffer(GLenum target, GLuint fb) { gl_queue_run(); gl_fn.BindFramebuffer(target, fb); }
void qzglBindVertexArray(GLuint array) { gl_queue_run(); gl_fn.BindVertexArray(array); }
void qzglBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage) {
  gl_queue_run();
  gl_fn.BufferData(target, size, data, usage);
}
// Draws already queued may read this buffer, so they go out before its contents change.
void qzglBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
  gl_queue_run();
  gl_fn.BufferSubData(target, offset, size, data);
}
GLenum qzglCheckFramebufferStatus(GLenum target) { gl_queue_run(); return gl_fn.CheckFramebufferStatus(target); }
void qzglDeleteBuffers(GLsizei n, const GLuint *b) { gl_queue_run(); gl_fn.DeleteBuffers(n, b); }
void qzglDeleteFramebuffers(GLsizei n, const GLuint *f) { gl_queue_run(); gl_fn.DeleteFramebuffers(n, f); }
void qzglDeleteVertexArrays(GLsizei n, const GLuint *a) { gl_queue_run(); gl_fn.DeleteVertexArrays(n, a); }
void qzglEnableVertexAttribArray(GLuint index) { gl_queue_run(); gl_fn.EnableVertexAttribArray(index); }
void qzglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
  gl_queue_run();
  gl_fn.FramebufferTexture2D(target, attachment, textarget, texture, level);
}
void qzglGenBuffers(GLsizei n, GLuint *b) { gl_queue_run(); gl_fn.GenBuffers(n, b); }
// The smaller levels are derived from what level 0 holds now, so queued drawing into it has to be
// finished first.
void qzglGenerateMipmap(GLenum target) { gl_queue_run(); gl_fn.GenerateMipmap(target); }
void qzglGenFramebuffers(GLsizei n, GLuint *f) { gl_queue_run(); gl_fn.GenFramebuffers(n, f); }
void qzglGenVertexArrays(GLsizei n, GLuint *a) { gl_queue_run(); gl_fn.GenVertexArrays(n, a); }
void qzglVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  gl_queue_run();
  gl_fn.VertexAttrib4f(index, x, y, z, w);
}
void qzglVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                             const void *pointer) {
  gl_queue_run();
  gl_fn.VertexAttribPointer(index, size, type, normalized, stride, pointer);
}

// ---------------------------------------------------------------- draws

void gl_fatal_no_program() {
  velk_log("Error: Fixed shader used\n");
  fputs("Error: Fixed shader used\n", stderr);
  exit(1);
}

// Matrices are uploaded here, at the last moment, so that changes made between two draws do not
// each need an upload.
static void prepare_draw() {
  if (gl_program_table.current == GL_SLOT_NONE)
    gl_fatal_no_program();
  gl_upload_matrices();
}

// Leaves the queue alone, so anything still queued would be drawn after it. qzglDrawArrays is the
// form that keeps the order of issue; the other two draw calls are split the same way.
void gl_draw_arrays_now(GLenum mode, GLint first, GLsizei count) {
  prepare_draw();
  gl_fn.DrawArrays(mode, first, count);
}

void gl_draw_elements_now(GLenum mode, GLsizei count, GLenum type, const void *indices) {
  prepare_draw();
  gl_fn.DrawElements(mode, count, type, indices);
}

void gl_draw_range_elements_now(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                const void *indices) {
  prepare_draw();
  gl_fn.DrawRangeElements(mode, start, end, count, type, indices);
}

void qzglDrawArrays(GLenum mode, GLint first, GLsizei count) {
  gl_queue_run();
  gl_draw_arrays_now(mode, first, count);
}

void qzglDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
  gl_queue_run();
  gl_draw_elements_now(mode, count, type, indices);
}

void qzglDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                           const void *indices) {
  gl_queue_run();
  gl_draw_range_elements_now(mode, start, end, count, type, indices);
}

// ---------------------------------------------------------------- programs

void gl_reset_uniform_caches() {
  for (gl_program_slot &s : gl_program_table.slots) {
    for (GLint &loc : s.matrix_location)
      loc = -2;
    for (GLint &loc : s.location)
      loc = -1;
  }
  for (GLint &loc : gl_program_table.single_location)
    loc = -2;
}

void gl_use_program(int slot) {
  // Choosing the current program again costs nothing: no replay, no upload and no count.
  if (slot < 0 || slot >= GL_SLOT_COUNT || slot == gl_program_table.current)
    return;
  // Has to come before current changes, because replayed draws use whichever program is current.
  gl_queue_run();
  gl_program_table.current = slot;
  // Matrix uniforms belong to a program, so the new one needs every stack again. With ten stacks
  // the mask is (1 << 10) - 1 = 1023, one bit for each.
  gl_matrix_stacks.dirty = (1u << GL_MATRIX_STACK_COUNT) - 1;
  gl_fn.UseProgram(gl_program_table.slots[slot].program);
  render_counters.program_changes++;
}

// Leaves no program current, so the caller has to choose one before drawing, or the draw ends in
// gl_fatal_no_program. The location is not cached. It is -1 when the program does not use the
// sampler, and nothing is set then.
void gl_set_sampler(int slot, const char *name, int unit) {
  if (slot <= GL_SLOT_NONE || slot >= GL_SLOT_COUNT)
    return;
  gl_use_program(slot);
  GLint loc = gl_fn.GetUniformLocation(gl_program_table.slots[slot].program, name);
  if (loc >= 0)
    gl_fn.Uniform1i(loc, unit);
  gl_use_program(GL_SLOT_NONE);
}

GLuint gl_program_id(int slot) {
  return slot > GL_SLOT_NONE && slot < GL_SLOT_COUNT ? gl_program_table.slots[slot].program : 0;
}

// Does not replay the queue, unlike the uniform lookups below. -1 means that no program is
// current, the stack number is out of range or the program lacks this matrix.
GLint gl_matrix_uniform_location(int stack) {
  gl_program_slot &s = gl_program_table.slots[gl_program_table.current];
  if (gl_program_table.current == GL_SLOT_NONE || stack < 0 || stack >= GL_MATRIX_STACK_COUNT)
    return -1;
  if (s.matrix_location[stack] == -2)
    s.matrix_location[stack] = gl_fn.GetUniformLocation(s.program, matrix_uniform_names[stack]);
  return s.matrix_location[stack];
}

// ---------------------------------------------------------------- uniforms

// Replays the queue and gives the location of the current program's
// uniform, or -1 with no program current (nothing to set then).
static GLint slot_uniform(int which) {
  // Runs before the lookup because every setter comes through here: queued draws have to go out
  // with the old value of the uniform.
  gl_queue_run();
  if (gl_program_table.current == GL_SLOT_NONE)
    return -1;
  gl_program_slot &s = gl_program_table.slots[gl_program_table.current];
  if (s.location[which] == -1)
    s.location[which] = gl_fn.GetUniformLocation(s.program, slot_uniform_names[which]);
  return s.location[which];
}

// The location of a single-program uniform, or -1 unless its own program is
// current: in another program the same location would name something else.
static GLint single_uniform(int which) {
  // The replay happens even when the wrong program is current and the value is then dropped.
  gl_queue_run();
  const int slot = single_uniforms[which].slot;
  if (gl_program_table.current != slot)
    return -1;
  GLint &loc = gl_program_table.single_location[which];
  if (loc == -2)
    loc = gl_fn.GetUniformLocation(gl_program_table.slots[slot].program, single_uniforms[which].name);
  return loc;
}

static void set_slot_1f(int which, float v) {
  GLint loc = slot_uniform(which);
  if (loc >= 0)
    gl_fn.Uniform1f(loc, v);
}

// Reaches the current program alone. Other programs keep their own value, so a shared setting such
// as the fog has to be sent again after a switch.
static void set_slot_3fv(int which, const float *v) {
  GLint loc = slot_uniform(which);
  if (loc >= 0)
    gl_fn.Uniform3fv(loc, 1, v);
}

void gl_set_fog_color(const float *rgb) { set_slot_3fv(GL_U_FOG_COLOR, rgb); }
void gl_set_fog_density(float density) { set_slot_1f(GL_U_FOG_DENSITY, density); }
void gl_set_diffuse(const float *rgb) { set_slot_3fv(GL_U_DIFFUSE, rgb); }
void gl_set_shininess(float shininess) { set_slot_1f(GL_U_SHININESS, shininess); }
void gl_set_specular_color(const float *rgb) { set_slot_3fv(GL_U_SPECULAR_COLOR, rgb); }
void gl_set_light_position(const float *xyz) { set_slot_3fv(GL_U_LIGHT_POSITION, xyz); }

// Takes four floats, unlike the other colours, which take three.
void gl_set_ambient(const float *rgba) {
  GLint loc = slot_uniform(GL_U_AMBIENT);
  if (loc >= 0)
    gl_fn.Uniform4fv(loc, 1, rgba);
}

void gl_set_bones(int n, const float *centres, const float *translations, const float *rotations) {
  if (gl_program_table.current == GL_SLOT_NONE)
    return;
  // The programs' palette holds 32 bones; more would write past it.
  if (n < 0)
    n = 0;
  if (n > GL_MAX_BONES)
    n = GL_MAX_BONES;
  // Sent even when it is 0, so that the count of an earlier model does not linger; the three
  // arrays then stay as they were and their pointers are not read.
  GLint loc = slot_uniform(GL_U_NBONES);
  if (loc >= 0)
    gl_fn.Uniform1i(loc, n);
  if (n < 1)
    return;
  // Each lookup gives the start of an array. For n = 2 the calls read 6 floats of centres, 6 of
  // translations and 18 of rotations, the last column by column because the transpose flag is off.
  if ((loc = slot_uniform(GL_U_BONE_C)) >= 0)
    gl_fn.Uniform3fv(loc, n, centres);
  if ((loc = slot_uniform(GL_U_BONE_T)) >= 0)
    gl_fn.Uniform3fv(loc, n, translations);
  if ((loc = slot_uniform(GL_U_BONE_R)) >= 0)
    gl_fn.UniformMatrix3fv(loc, n, GL_FALSE, rotations);
}

static void set_single_1f(int which, float v) {
  GLint loc = single_uniform(which);
  if (loc >= 0)
    gl_fn.Uniform1f(loc, v);
}

static void set_single_2fv(int which, const float *v) {
  GLint loc = single_uniform(which);
  if (loc >= 0)
    gl_fn.Uniform2fv(loc, 1, v);
}

// The terrain program has to be current, or both values are dropped without notice. Spacing must
// not be 0; a spacing of 2 sends 2 and 0.5.
void gl_set_terrain_spacing(float spacing) {
  set_single_1f(GL_U_SPACING, spacing);
  set_single_1f(GL_U_SPACING_INV, 1.0f / spacing);
}

// Reads two floats from xy; the one scale serves both directions.
void gl_set_mesh_offset_scale(const float *xy, float scale) {
  set_single_2fv(GL_U_MESHOFFSET, xy);
  set_single_1f(GL_U_MESHSCALE, scale);
}

void gl_set_tex_offset_scale(const float *xy, float scale) {
  set_single_2fv(GL_U_TEXOFFSET, xy);
  set_single_1f(GL_U_TEXSCALE, scale);
}

void gl_set_heights_dim_inv(float v) { set_single_1f(GL_U_HEIGHTS_DIM_INV, v); }

// Expects reciprocals, unlike gl_set_terrain_spacing, which derives its own. The tilemap value
// comes before the atlas value in the parameters, and as all three are floats, a swap would
// compile unnoticed.
void gl_set_tilemap_scales(float spacing_inv, float tilemap_dim_inv, float atlas_dim_inv) {
  set_single_1f(GL_U_TILEMAP_SPACING_INV, spacing_inv);
  set_single_1f(GL_U_ATLAS_DIM_INV, atlas_dim_inv);
  set_single_1f(GL_U_TILEMAP_DIM_INV, tilemap_dim_inv);
}

void gl_set_envmat(const float *m) {
  // Chosen here because single_uniform answers -1 under any other program.
  gl_use_program(GL_SLOT_NORM_ENV);
  GLint loc = single_uniform(GL_U_ENVMAT);
  // Given row by row; OpenGL ES 3 accepts the transpose flag.
  if (loc >= 0)
    gl_fn.UniformMatrix3fv(loc, 1, GL_TRUE, m);
  // The unlit program stays current afterwards, not the one the caller had, so a caller that needs
  // another has to choose it again.
  gl_use_program(GL_SLOT_UNLIT);
}
