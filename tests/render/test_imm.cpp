// The immediate-mode batch: every primitive kind, short and far past the
// 8192-vertex array, drawn through the batch and compared pixel for pixel
// with the same vertices drawn by OpenGL in one call of our own.
#include "gl_fixture.h"

#include "render/image_png.h"

#include <functional>
#include <string>

namespace {

// Deterministic scatter, the same on every run.
struct lcg {
  uint32_t state;
  float next() {
    state = state * 1664525u + 1013904223u;
    return (float)(state >> 8) / 16777216.0f;
  }
};

struct primitive {
  int mode;
  std::vector<imm_batch_vertex> vertices;
};

typedef std::function<void(lcg &, int, std::vector<imm_batch_vertex> &)> shape_fn;

imm_batch_vertex vertex_at(lcg &r, float x, float y) {
  imm_batch_vertex v = {{x, y, 0, 1}, {r.next() * 2, r.next() * 2, 0, 1}, {r.next(), r.next(), r.next(), 1}};
  return v;
}

// Shapes in pixel units over the 128 x 128 target. Coordinates avoid pixel
// centres so that no edge passes exactly through a sample point.
void scatter(lcg &r, int n, std::vector<imm_batch_vertex> &out) {
  for (int i = 0; i < n; i++)
    out.push_back(vertex_at(r, std::floor(r.next() * 128) + 0.5f, std::floor(r.next() * 128) + 0.5f));
}

void walk(lcg &r, int n, std::vector<imm_batch_vertex> &out) {
  float x = 64.3f, y = 64.3f;
  for (int i = 0; i < n; i++) {
    x += (r.next() - 0.5f) * 12, y += (r.next() - 0.5f) * 12;
    x = x < 2 ? 4 - x : x > 126 ? 252 - x : x;
    y = y < 2 ? 4 - y : y > 126 ? 252 - y : y;
    out.push_back(vertex_at(r, x, y));
  }
}

// Groups of k vertices around a centre, in counter-clockwise order.
void clusters(lcg &r, int n, int k, std::vector<imm_batch_vertex> &out) {
  for (int i = 0; i < n;) {
    float cx = 6 + r.next() * 116, cy = 6 + r.next() * 116, size = 1.5f + r.next() * 3;
    for (int j = 0; j < k && i < n; j++, i++) {
      float a = (float)(2 * M_PI * j / k) + r.next() * 0.5f;
      out.push_back(vertex_at(r, cx + size * std::cos(a) + 0.13f, cy + size * std::sin(a) + 0.21f));
    }
  }
}

// A ribbon along a random walk: vertices alternate between its two sides.
void ribbon(lcg &r, int n, std::vector<imm_batch_vertex> &out) {
  std::vector<imm_batch_vertex> path;
  walk(r, (n + 1) / 2, path);
  for (int i = 0; i < n; i++) {
    const imm_batch_vertex &p = path[(size_t)i / 2];
    float side = i % 2 ? 1.7f : -1.7f;
    out.push_back(vertex_at(r, p.position[0] + side, p.position[1] - side * 0.6f));
  }
}

// A centre, then points around a circle: a disc as a fan, convex as a polygon.
void disc(lcg &r, int n, std::vector<imm_batch_vertex> &out, int with_centre) {
  if (with_centre)
    out.push_back(vertex_at(r, 64.1f, 64.2f));
  const int rim = n - with_centre;
  for (int i = 0; i < rim; i++) {
    double a = 2 * M_PI * i / (rim - with_centre);
    out.push_back(vertex_at(r, (float)(64.1 + 60 * std::cos(a)), (float)(64.2 + 60 * std::sin(a))));
  }
}

// The triangles the batch must make of quads, quad strips and polygons,
// with the vertices it drops; empty for the kinds OpenGL draws itself.
std::vector<uint32_t> triangulation(int mode, int n) {
  std::vector<uint32_t> t;
  if (mode == GL_QUADS) {
    for (int a = 0; a + 3 < n; a += 4)
      t.insert(t.end(), {(uint32_t)a, (uint32_t)a + 1, (uint32_t)a + 3, (uint32_t)a + 3, (uint32_t)a + 1, (uint32_t)a + 2});
  } else if (mode == GL_QUAD_STRIP) {
    int m = n < 4 ? 0 : n - n % 2;
    for (int k = 0; k + 2 < m; k++)
      t.insert(t.end(), {(uint32_t)k, (uint32_t)(k % 2 ? k + 2 : k + 1), (uint32_t)(k % 2 ? k + 1 : k + 2)});
  } else if (mode == GL_POLYGON) {
    for (int k = 1; k + 1 < n; k++)
      t.insert(t.end(), {0u, (uint32_t)k, (uint32_t)k + 1});
  }
  return t;
}

class GLImm : public GLFixture {
 protected:
  GLuint checker = 0;

  void SetUp() override {
    GLFixture::SetUp();
    if (HasFatalFailure())
      return;
    checker = make_texture(2, 2, {255, 255, 255, 255, 255, 128, 0, 255, 0, 200, 255, 255, 160, 160, 160, 255});
    gl_use_program(GL_SLOT_UNLIT);
    qzglBindTexture(GL_TEXTURE_2D, checker);
    pixel_projection();
  }

  static void draw_with_batch(const std::vector<primitive> &prims) {
    for (const primitive &p : prims) {
      imm_begin(p.mode);
      imm_in_primitive = 1;
      for (const imm_batch_vertex &v : p.vertices) {
        imm_color(v.color[0], v.color[1], v.color[2], v.color[3]);
        imm_texcoord(v.texcoord[0], v.texcoord[1]);
        imm_vertex3(v.position[0], v.position[1], v.position[2]);
      }
      imm_end();
      imm_in_primitive = 0;
    }
  }

  // Each primitive in one OpenGL call from a buffer of our own.
  void draw_natively(const std::vector<primitive> &prims) {
    GLuint vao = 0, buffers[2] = {0, 0};
    qzglGenVertexArrays(1, &vao);
    qzglGenBuffers(2, buffers);
    qzglBindVertexArray(vao);
    qzglBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    qzglBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    qzglEnableVertexAttribArray(0);
    qzglVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 48, (const void *)0);
    qzglEnableVertexAttribArray(8);
    qzglVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, 48, (const void *)16);
    qzglEnableVertexAttribArray(3);
    qzglVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 48, (const void *)32);
    for (const primitive &p : prims) {
      const int n = (int)p.vertices.size();
      qzglBufferData(GL_ARRAY_BUFFER, n * 48, p.vertices.data(), GL_STREAM_DRAW);
      if (p.mode <= GL_TRIANGLE_FAN) {
        qzglDrawArrays(p.mode, 0, n);
      } else {
        std::vector<uint32_t> t = triangulation(p.mode, n);
        if (t.empty())
          continue;
        qzglBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(t.size() * 4), t.data(), GL_STREAM_DRAW);
        qzglDrawElements(GL_TRIANGLES, (GLsizei)t.size(), GL_UNSIGNED_INT, nullptr);
      }
    }
    qzglBindVertexArray(0);
    qzglDeleteBuffers(2, buffers);
    qzglDeleteVertexArrays(1, &vao);
  }

  static int drawn_pixels(const std::vector<GLubyte> &img) {
    int n = 0;
    for (size_t i = 3; i < img.size(); i += 4)
      n += img[i] != 0;
    return n;
  }
};

TEST_P(GLImm, EveryKindMatchesOpenGLAcrossTheWrap) {
  struct batch_case {
    const char *name;
    std::vector<std::pair<int, int>> kinds;  // (mode, vertex count)
  } cases[] = {
      {"points", {{GL_POINTS, 9000}}},
      {"lines, odd count", {{GL_LINES, 9001}}},
      {"line strip", {{GL_LINE_STRIP, 9000}}},
      {"line loop", {{GL_LINE_LOOP, 9000}}},
      {"line loop over three batches", {{GL_LINE_LOOP, 20000}}},
      {"triangles", {{GL_TRIANGLES, 9000}}},
      {"triangles, one past the whole array", {{GL_TRIANGLES, 8193 * 3 - 3}}},
      {"triangle strip", {{GL_TRIANGLE_STRIP, 9000}}},
      {"triangle fan", {{GL_TRIANGLE_FAN, 10000}}},
      {"triangle fan over three batches", {{GL_TRIANGLE_FAN, 20000}}},
      {"quads with two extra vertices", {{GL_QUADS, 9002}}},
      {"quad strip, odd count", {{GL_QUAD_STRIP, 9001}}},
      {"polygon", {{GL_POLYGON, 9000}}},
      {"polygon over three batches", {{GL_POLYGON, 20000}}},
      {"small ones", {{GL_QUADS, 6}, {GL_QUADS, 3}, {GL_QUAD_STRIP, 5}, {GL_QUAD_STRIP, 3}, {GL_POLYGON, 3}, {GL_POLYGON, 2}, {GL_LINE_LOOP, 3}}},
      {"earlier primitives fill all but one place", {{GL_POINTS, 8191}, {GL_TRIANGLES, 6}}},
      {"earlier primitives, then a polygon across the end", {{GL_TRIANGLES, 8000}, {GL_POLYGON, 500}, {GL_QUADS, 400}, {GL_QUAD_STRIP, 300}}},
      {"a line loop across the end of a full batch", {{GL_POINTS, 8000}, {GL_LINE_LOOP, 8300}}},
  };
  for (const batch_case &c : cases) {
    SCOPED_TRACE(c.name);
    lcg r{12345};
    std::vector<primitive> prims;
    for (auto [mode, n] : c.kinds) {
      primitive p{mode, {}};
      if (mode == GL_POINTS)
        scatter(r, n, p.vertices);
      else if (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP)
        walk(r, n, p.vertices);
      else if (mode == GL_TRIANGLES)
        clusters(r, n, 3, p.vertices);
      else if (mode == GL_QUADS)
        clusters(r, n, 4, p.vertices);
      else if (mode == GL_TRIANGLE_STRIP || mode == GL_QUAD_STRIP)
        ribbon(r, n, p.vertices);
      else
        disc(r, n, p.vertices, mode == GL_TRIANGLE_FAN);
      prims.push_back(p);
    }
    qzglClear(GL_COLOR_BUFFER_BIT);
    draw_with_batch(prims);
    std::vector<GLubyte> batched = image();
    qzglClear(GL_COLOR_BUFFER_BIT);
    draw_natively(prims);
    std::vector<GLubyte> native = image();
    int differing = 0, first = -1;
    for (size_t i = 0; i < batched.size(); i += 4)
      if (memcmp(&batched[i], &native[i], 4)) {
        if (first < 0)
          first = (int)i / 4;
        differing++;
      }
    EXPECT_EQ(differing, 0) << "first at x " << first % W << " y " << first / W;
    EXPECT_GT(drawn_pixels(native), 0);
  }
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

// Draws queued since the last replay; queued texture binds are skipped, any
// other command is a failure here.
int queued_draws() {
  int draws = 0;
  for (int32_t at = 0; at < gl_command_queue.count;) {
    uint32_t op = gl_command_queue.words[at];
    if (op == GL_OP_DRAW_ARRAYS || op == GL_OP_DRAW_ELEMENTS)
      draws++;
    else if (op != GL_OP_BIND_TEXTURE)
      ADD_FAILURE() << "unexpected command " << op;
    at += op == GL_OP_DRAW_ARRAYS ? 4 : op == GL_OP_DRAW_ELEMENTS ? 5 : 3;
  }
  return draws;
}

// Many small primitives in a row (quads, sprites, glyphs) must not cost a
// draw call each: a primitive that continues the last queued draw with
// nothing queued between lengthens it. Shapes that would join (strips,
// fans, loops), other kinds, gaps and queued state between keep their own
// draws, and every picture is the one OpenGL draws primitive by primitive.
TEST_P(GLImm, SmallPrimitivesInARowShareOneDraw) {
  struct run {
    int mode, vertices, times;
  };
  struct merge_case {
    const char *name;
    std::vector<run> runs;  // in order, each primitive `times` times
    bool bind_between;      // a texture bind queued between primitives
    int draws;
  } cases[] = {
      {"two-triangle primitives", {{GL_TRIANGLES, 6, 100}}, false, 1},
      {"quads", {{GL_QUADS, 4, 100}}, false, 1},
      {"quads with spare vertices leave gaps", {{GL_QUADS, 6, 30}}, false, 30},
      {"points", {{GL_POINTS, 5, 40}}, false, 1},
      {"lines", {{GL_LINES, 4, 40}}, false, 1},
      {"polygons", {{GL_POLYGON, 5, 40}}, false, 1},
      {"triangles then quads", {{GL_TRIANGLES, 3, 20}, {GL_QUADS, 4, 20}}, false, 2},
      {"quad strips", {{GL_QUAD_STRIP, 6, 10}}, false, 1},
      {"triangle strips never join", {{GL_TRIANGLE_STRIP, 5, 10}}, false, 10},
      {"triangle fans never join", {{GL_TRIANGLE_FAN, 5, 10}}, false, 10},
      {"line strips never join", {{GL_LINE_STRIP, 4, 10}}, false, 10},
      {"a bind between each", {{GL_TRIANGLES, 3, 20}}, true, 20},
  };
  for (const merge_case &c : cases) {
    SCOPED_TRACE(c.name);
    lcg r{777};
    std::vector<primitive> prims;
    for (const run &u : c.runs)
      for (int t = 0; t < u.times; t++) {
        primitive p{u.mode, {}};
        if (u.mode == GL_POINTS)
          scatter(r, u.vertices, p.vertices);
        else if (u.mode == GL_LINES || u.mode == GL_LINE_STRIP)
          walk(r, u.vertices, p.vertices);
        else if (u.mode == GL_TRIANGLE_STRIP || u.mode == GL_QUAD_STRIP)
          ribbon(r, u.vertices, p.vertices);
        else
          clusters(r, u.vertices, u.mode == GL_QUADS ? 4 : u.mode == GL_TRIANGLES ? 3 : u.vertices, p.vertices);
        prims.push_back(p);
      }
    qzglClear(GL_COLOR_BUFFER_BIT);
    gl_queue_run();
    for (const primitive &p : prims) {
      if (c.bind_between)
        qzglBindTexture(GL_TEXTURE_2D, checker);
      draw_with_batch({p});
    }
    EXPECT_EQ(queued_draws(), c.draws);
    std::vector<GLubyte> batched = image();
    qzglClear(GL_COLOR_BUFFER_BIT);
    draw_natively(prims);
    std::vector<GLubyte> native = image();
    EXPECT_TRUE(batched == native);
    EXPECT_GT(drawn_pixels(native), 0);
  }
  // Past the end of the array the batch replays and goes on merging.
  lcg r{99};
  std::vector<primitive> prims(3000, primitive{GL_TRIANGLES, {}});
  for (primitive &p : prims)
    clusters(r, 6, 3, p.vertices);
  qzglClear(GL_COLOR_BUFFER_BIT);
  draw_with_batch(prims);
  EXPECT_EQ(queued_draws(), 1);
  std::vector<GLubyte> batched = image();
  qzglClear(GL_COLOR_BUFFER_BIT);
  draw_natively(prims);
  EXPECT_TRUE(batched == image());
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
  // The frame, flipped to rows top first.
  std::vector<uint8_t> rgb((size_t)W * H * 3);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      memcpy(&rgb[((size_t)(H - 1 - y) * W + x) * 3], &batched[((size_t)y * W + x) * 4], 3);
  std::string png = std::string(TORVALE_BUILD_DIR) + "/imm_small_primitives_" + GetParam().name + ".png";
  EXPECT_TRUE(img_write_png_rgb(png.c_str(), rgb.data(), W, H));
}

TEST_P(GLImm, ATenThousandVertexFanCoversTheWholeDisc) {
  imm_begin(GL_TRIANGLE_FAN);
  imm_color(1, 1, 1, 1);
  imm_vertex2(64, 64);
  for (int i = 0; i < 9999; i++) {
    double a = 2 * M_PI * i / 9998;
    imm_vertex2((float)(64 + 60 * std::cos(a)), (float)(64 + 60 * std::sin(a)));
  }
  imm_end();
  std::vector<GLubyte> img = image();
  int uncovered = 0, outside = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      double d = std::hypot(x + 0.5 - 64, y + 0.5 - 64);
      int lit = img[((size_t)y * W + x) * 4 + 3] != 0;
      uncovered += d < 59.9 && !lit;
      outside += d > 60.1 && lit;
    }
  EXPECT_EQ(uncovered, 0);
  EXPECT_EQ(outside, 0);
}

TEST_P(GLImm, ShortQuadPrimitivesDropTheirSpareVertices) {
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  // Six quad vertices: one quad; the two spares would make a second quad
  // to the right with any two more.
  imm_begin(GL_QUADS);
  for (float x : {10.0f, 30.0f})
    for (auto [dx, dy] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}})
      if (x == 10 || dx == 0)
        imm_vertex2(x + dx, 10.0f + dy);
  imm_end();
  // Three: nothing.
  imm_begin(GL_QUADS);
  imm_vertex2(10, 40);
  imm_vertex2(20, 40);
  imm_vertex2(20, 50);
  imm_end();
  // A quad strip of five: the triangles of its first four vertices.
  imm_begin(GL_QUAD_STRIP);
  imm_vertex2(60, 10);
  imm_vertex2(60, 20);
  imm_vertex2(70, 10);
  imm_vertex2(70, 20);
  imm_vertex2(90, 15);
  imm_end();
  EXPECT_GT(pixel(15, 15).a, 0);
  EXPECT_EQ(pixel(31, 11).a, 0);
  EXPECT_EQ(pixel(18, 42).a, 0);
  EXPECT_GT(pixel(65, 15).a, 0);
  EXPECT_EQ(pixel(75, 15).a, 0);
}

TEST_P(GLImm, AFullQueueInTheMiddleOfAPrimitiveKeepsItsVertices) {
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  imm_rect(100, 100, 110, 110, 0, 1, 0);  // an earlier primitive in the batch
  imm_begin(GL_TRIANGLES);
  imm_in_primitive = 1;
  imm_color(1, 0, 0, 1);
  imm_vertex2(10, 10);
  imm_vertex2(40, 10);
  // Queued calls are allowed here; enough of them replay the queue.
  for (int i = 0; i < GL_QUEUE_WORDS / 4; i++)
    qzglTranslatef(0, 0, 0);
  EXPECT_LT(gl_command_queue.count, 64);  // it did replay
  imm_vertex2(10, 40);
  imm_vertex2(60, 60);
  imm_vertex2(90, 60);
  imm_vertex2(60, 90);
  imm_end();
  imm_in_primitive = 0;
  expect_rgba_near(pixel(105, 105), {0, 255, 0, 255}, 0, "the earlier primitive");
  expect_rgba_near(pixel(15, 15), {255, 0, 0, 255}, 0, "the triangle begun before the replay");
  expect_rgba_near(pixel(65, 65), {255, 0, 0, 255}, 0, "the triangle after it");
}

TEST_P(GLImm, ColourAndTextureCoordinatePersistAcrossPrimitivesAndReplays) {
  imm_color(0, 0, 1, 1);
  imm_texcoord(0.25f, 0.75f);  // the checker's upper-left texel (0, 200, 255)
  imm_begin(GL_TRIANGLES);
  imm_vertex2(0, 0);
  imm_vertex2(20, 0);
  imm_vertex2(0, 20);
  imm_end();
  gl_queue_run();
  imm_begin(GL_TRIANGLES);
  imm_vertex2(50, 50);
  imm_vertex2(70, 50);
  imm_vertex2(50, 70);
  imm_end();
  expect_rgba_near(pixel(5, 5), {0, 0, 255, 255}, 0, "first");
  expect_rgba_near(pixel(55, 55), {0, 0, 255, 255}, 0, "after a replay");
  imm_color(1, 1, 1, 1);
  imm_begin(GL_POINTS);
  imm_vertex2(100.5f, 100.5f);
  imm_end();
  expect_rgba_near(pixel(100, 100), {0, 200, 255, 255}, 0, "the texture coordinate stayed");
}

GL_FIXTURE_KINDS(GLImm);

}  // namespace
