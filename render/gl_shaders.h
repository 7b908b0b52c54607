// The six built-in programs, compiled once at start-up and chosen by slot
// with gl_use_program (render/gl.h): unlit (1), norm_env (2), norm_spec_lit
// (3), terrain_normals (4), terrain (5) and tilemap (6). Their texts are
// GLSL ES 3.00 with the desktop "#version 150" line commented out below the
// first; on desktop OpenGL the first line is skipped so the same text
// compiles as GLSL 1.50.
// Main thread only, with the context current.
#pragma once

#include "render/gl_defs.h"

// Attribute locations, bound in every program before linking.
enum {
  GL_ATTR_POSITION = 0,
  GL_ATTR_NORMAL = 2,
  GL_ATTR_COLOR = 3,
  GL_ATTR_TEXCOORD = 8,
  GL_ATTR_TANGENT = 9,
  GL_ATTR_WEIGHTS = 10,
  GL_ATTR_BONES = 11,
};

struct gl_shader_source {
  const char *name;
  const char *vertex;
  const char *fragment;
};
// Indexed by slot; entry 0 (no program) is empty.
extern const gl_shader_source gl_shader_sources[7];

// Compiles and links the six programs in slot order and sets their sampler
// units; 1 on success. On the first failure every program made so far is
// deleted and the result is 0. Slot 0 is current afterwards.
int gl_build_shaders();
// Makes one program, logging "Creating \"name\" shader" and any non-empty
// compile or link log; 1 with the three ids filled, or 0 with all three 0
// and nothing left behind.
int gl_compile_program(GLuint *program, GLuint *vertex_shader, GLuint *fragment_shader, const char *vertex_text,
                       const char *fragment_text, const char *name);
// Detaches and deletes every slot's shaders and program; slot 0 becomes
// current.
void gl_delete_programs();
