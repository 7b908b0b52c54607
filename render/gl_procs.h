// The OpenGL entry points of the GL layer, all looked up by name when the
// context exists. Only the GL layer (gl, gl_queue, gl_shaders, imm) calls
// through gl_fn; everyone else uses the qzgl wrappers of render/gl.h, which
// keep the deferred command queue in order.
#pragma once

#include "render/gl_defs.h"

// X(return type, name without "gl", parameter list). The first list is the
// OpenGL 1.1 set, the second the later entry points in their lookup order
// (GetStringi last: only the extension list of a core profile needs it).
#define GL_PROCS_11(X)                                                                                        \
  X(void, BindTexture, (GLenum target, GLuint texture))                                                       \
  X(void, BlendFunc, (GLenum sfactor, GLenum dfactor))                                                        \
  X(void, Clear, (GLbitfield mask))                                                                           \
  X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                                           \
  X(void, DeleteTextures, (GLsizei n, const GLuint *textures))                                                \
  X(void, DepthFunc, (GLenum func))                                                                           \
  X(void, DepthMask, (GLboolean flag))                                                                        \
  X(void, Disable, (GLenum cap))                                                                              \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                                              \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void *indices))                       \
  X(void, Enable, (GLenum cap))                                                                               \
  X(void, Finish, (void))                                                                                     \
  X(void, Flush, (void))                                                                                      \
  X(void, GenTextures, (GLsizei n, GLuint * textures))                                                        \
  X(GLenum, GetError, (void))                                                                                 \
  X(void, GetIntegerv, (GLenum pname, GLint * data))                                                          \
  X(const GLubyte *, GetString, (GLenum name))                                                                \
  X(void, GetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint * params))                 \
  X(void, PixelStorei, (GLenum pname, GLint param))                                                           \
  X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *pixels))     \
  X(void, TexImage2D,                                                                                         \
    (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border, GLenum format,     \
     GLenum type, const void *pixels))                                                                        \
  X(void, TexParameterf, (GLenum target, GLenum pname, GLfloat param))                                        \
  X(void, TexParameterfv, (GLenum target, GLenum pname, const GLfloat *params))                               \
  X(void, TexParameteri, (GLenum target, GLenum pname, GLint param))                                          \
  X(void, TexSubImage2D,                                                                                      \
    (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,          \
     const void *pixels))                                                                                     \
  X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h))

// Both lists are X macros: the caller passes its own macro as X and gets one expansion per entry,
// so a function is added or has its signature changed in one place. The third argument keeps its
// parentheses, which makes a whole parameter list, commas included, travel as a single macro
// argument. Each line but the last must end in a backslash, and a line comment placed between
// entries would swallow every entry after it, because lines are joined before comments are
// removed. The signatures must match OpenGL's exactly: a function found by name carries no type
// the compiler could check.
#define GL_PROCS_LATER(X)                                                                                     \
  X(void, DrawRangeElements,                                                                                  \
    (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void *indices))                  \
  X(void, ActiveTexture, (GLenum texture))                                                                    \
  X(void, AttachShader, (GLuint program, GLuint shader))                                                      \
  X(void, BindFramebuffer, (GLenum target, GLuint framebuffer))                                               \
  X(GLenum, CheckFramebufferStatus, (GLenum target))                                                          \
  X(void, CompileShader, (GLuint shader))                                                                     \
  X(GLuint, CreateProgram, (void))                                                                            \
  X(GLuint, CreateShader, (GLenum type))                                                                      \
  X(void, DeleteFramebuffers, (GLsizei n, const GLuint *framebuffers))                                        \
  X(void, DeleteProgram, (GLuint program))                                                                    \
  X(void, DeleteShader, (GLuint shader))                                                                      \
  X(void, DetachShader, (GLuint program, GLuint shader))                                                      \
  X(void, FramebufferTexture2D,                                                                               \
    (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level))                        \
  X(void, GenerateMipmap, (GLenum target))                                                                    \
  X(void, GenFramebuffers, (GLsizei n, GLuint * framebuffers))                                                \
  X(void, GetShaderInfoLog, (GLuint shader, GLsizei size, GLsizei * length, GLchar * log))                    \
  X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params))                                         \
  X(void, GetProgramiv, (GLuint program, GLenum pname, GLint * params))                                       \
  X(void, GetProgramInfoLog, (GLuint program, GLsizei size, GLsizei * length, GLchar * log))                  \
  X(GLint, GetUniformLocation, (GLuint program, const GLchar *name))                                          \
  X(void, LinkProgram, (GLuint program))                                                                      \
  X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar *const *text, const GLint *length))       \
  X(void, Uniform1i, (GLint location, GLint v0))                                                              \
  X(void, Uniform1f, (GLint location, GLfloat v0))                                                            \
  X(void, Uniform2fv, (GLint location, GLsizei count, const GLfloat *value))                                  \
  X(void, Uniform3fv, (GLint location, GLsizei count, const GLfloat *value))                                  \
  X(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat *value))                                  \
  X(void, UniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value))       \
  X(void, UniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value))       \
  X(void, UseProgram, (GLuint program))                                                                       \
  X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar *name))                             \
  X(void, BindBuffer, (GLenum target, GLuint buffer))                                                         \
  X(void, BindVertexArray, (GLuint array))                                                                    \
  X(void, BufferData, (GLenum target, GLsizeiptr size, const void *data, GLenum usage))                       \
  X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void *data))                 \
  X(void, DeleteBuffers, (GLsizei n, const GLuint *buffers))                                                  \
  X(void, DeleteVertexArrays, (GLsizei n, const GLuint *arrays))                                              \
  X(void, DisableVertexAttribArray, (GLuint index))                                                           \
  X(void, EnableVertexAttribArray, (GLuint index))                                                            \
  X(void, GenBuffers, (GLsizei n, GLuint * buffers))                                                          \
  X(void, GenVertexArrays, (GLsizei n, GLuint * arrays))                                                      \
  X(void, VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w))                         \
  X(void, VertexAttribPointer,                                                                                \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void *pointer))         \
  X(const GLubyte *, GetStringi, (GLenum name, GLuint index))

// Turns one list entry into a function pointer member. X(void, BindBuffer, (GLenum target, GLuint
// buffer)) becomes a pointer called BindBuffer that takes a GLenum and a GLuint and returns void;
// params is pasted as it stands because it brings its own parentheses. GL_APIENTRY has to sit
// inside the brackets with the star, so that the pointer type itself carries the calling
// convention. On 32-bit Windows a stdcall function removes its own arguments from the stack, and a
// call through a plain cdecl pointer would remove them a second time and corrupt the stack
// pointer.
#define GL_PROC_MEMBER(ret, name, params) ret(GL_APIENTRY *name) params;
struct gl_entry_points {
  GL_PROCS_11(GL_PROC_MEMBER)
  GL_PROCS_LATER(GL_PROC_MEMBER)
};
#undef GL_PROC_MEMBER

// Filled by gl_init. An entry point the driver does not know is a do-nothing
// stand-in that answers 0, so a missing function never jumps to null.
extern gl_entry_points gl_fn;
