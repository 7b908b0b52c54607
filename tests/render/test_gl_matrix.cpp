// The emulated matrix stacks and the deferred command queue, checked
// through what the programs actually receive (their matrix uniforms) against
// matrices computed here in double precision.
#include "gl_fixture.h"

#include <array>
#include <cstring>
#include <functional>

namespace {

// Element (row, column) sits at 4 * column + row, so a translation occupies indices 12, 13 and 14.
typedef std::array<double, 16> dmat;  // column-major, like OpenGL

dmat identity_d() {
  dmat m{};
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

// Computes a times b, so b acts on a point first. The sums build on the zeros from dmat r{}.
// Matrix calls multiply the current matrix on the right, so a sequence of calls is written here as
// the same factors from left to right.
dmat mul_d(const dmat &a, const dmat &b) {
  dmat r{};
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++)
      for (int k = 0; k < 4; k++)
        r[4 * c + row] += a[4 * k + row] * b[4 * c + k];
  return r;
}

dmat translate_d(double x, double y, double z) {
  dmat m = identity_d();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

dmat scale_d(double x, double y, double z) {
  dmat m = identity_d();
  m[0] = x, m[5] = y, m[10] = z;
  return m;
}

// Rodrigues: R v = v cos a + (k x v) sin a + k (k . v)(1 - cos a), applied
// to the unit vectors to fill the columns.
dmat rotate_d(double degrees, double x, double y, double z) {
  // The axis may have any length except zero, which would divide by zero; the callers below all
  // pass a usable one.
  double len = std::sqrt(x * x + y * y + z * z);
  double k[3] = {x / len, y / len, z / len};
  double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  dmat m = identity_d();
  // For 90 degrees about z, column 0 starts from (1, 0, 0); its cross product with the axis is (0,
  // 1, 0), and as the cosine is practically 0 the column becomes (0, 1, 0).
  for (int col = 0; col < 3; col++) {
    double v[3] = {0, 0, 0};
    v[col] = 1;
    double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    for (int row = 0; row < 3; row++)
      m[4 * col + row] = v[row] * c + kxv[row] * s + k[row] * kv * (1 - c);
  }
  return m;
}

// Where the frustum maps eye points: (x, y) on the near plane to the
// corners, z = -near to -1 and -far to +1 in normalised device depth.
dmat frustum_d(double l, double r, double b, double t, double n, double f) {
  // Element 15 stays 0 and element 11 is -1, so w becomes -z and the division gives perspective.
  // With l = -1, r = 1.5, n = 0.5, the point x = 1.5, z = -0.5 gives 0.4 x 1.5 - 0.2 x 0.5 = 0.5,
  // and divided by w = 0.5 that is 1, the right edge.
  dmat m{};
  m[0] = 2 * n / (r - l);
  m[5] = 2 * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * f * n / (f - n);
  return m;
}

// The bottom row stays 0, 0, 0, 1, so nothing is divided by depth. For l = -10, r = 20 the x scale
// is 2/30 and the offset -10/30, which takes 20 to 1 and -10 to -1.
dmat ortho_d(double l, double r, double b, double t, double n, double f) {
  dmat m = identity_d();
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = -2 / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  return m;
}

void expect_matrix_near(const std::vector<float> &got, const dmat &want, const char *what) {
  // Stops this helper before the loop can index past a short result; the calling test carries on.
  ASSERT_EQ(got.size(), 16u);
  // The tolerance grows with the expected value, as float error does: 1e-5 around 0 but 3.2e-4
  // around 31.
  for (int i = 0; i < 16; i++)
    EXPECT_NEAR(got[i], want[i], 1e-5 * (1 + std::fabs(want[i]))) << what << " element " << i;
}

// The tests here issue matrix and state calls, let a draw push them through the queue into the
// current program, and compare what arrived with the double-precision reference. A few also look
// into gl_matrix_stacks and gl_command_queue to see when a replay happened.
class GLMatrix : public GLFixture {
 protected:
  // One point through the batch: enough to make the current program take
  // its dirty matrices.
  void draw_something() {
    imm_begin(GL_POINTS);
    imm_vertex2(0, 0);
    imm_end();
    // The point is only queued until this replay draws it. A program must be current by then,
    // since drawing without one ends the process.
    gl_queue_run();
  }
};

TEST_P(GLMatrix, ProgramsReceiveTheStackTopsAsComputed) {
  // Each case runs its calls on a fresh state and names the reference for
  // modelview, projection and texture unit 0.
  struct matrix_case {
    const char *name;
    std::function<void()> calls;
    dmat modelview, projection, texture0;
  };
  // Written column by column, with the translation -1, -2, -3 in the last four. It is not
  // symmetric, so loading it transposed would give a different matrix.
  const float loaded[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9.5f, 0, -1, -2, -3, 1};
  dmat loaded_d;
  for (int i = 0; i < 16; i++)
    loaded_d[i] = loaded[i];
  const matrix_case cases[] = {
      {"translate rotate scale",
       [] {
         qzglTranslatef(1, 2, 3);
         qzglRotatef(30, 0, 1, 0);
         qzglScalef(2, 3, 4);
       },
       mul_d(mul_d(translate_d(1, 2, 3), rotate_d(30, 0, 1, 0)), scale_d(2, 3, 4)), identity_d(), identity_d()},
      {"rotate about an oblique axis",
       [] { qzglRotatef(-72.5f, 1, -2, 0.5f); },
       rotate_d(-72.5f, 1, -2, 0.5f), identity_d(), identity_d()},
      {"frustum and ortho on the projection stack",
       [] {
         // Changing the mode sends the frustum to the projection stack and the ortho to the
         // modelview stack, so mode changes have to be replayed in place among the matrix calls.
         qzglMatrixMode(GL_PROJECTION);
         qzglFrustum(-1, 1.5, -0.75, 0.5, 0.5, 1000);
         qzglMatrixMode(GL_MODELVIEW);
         qzglOrtho(-10, 20, -5, 15, -1, 100);
       },
       ortho_d(-10, 20, -5, 15, -1, 100), frustum_d(-1, 1.5, -0.75, 0.5, 0.5, 1000), identity_d()},
      {"load, multiply and identity",
       [&] {
         // The load replaces the modelview matrix and the multiply then squares it. On the
         // projection stack the identity must wipe out the translation before the multiply.
         qzglLoadMatrixf(loaded);
         qzglMultMatrixf(loaded);
         qzglMatrixMode(GL_PROJECTION);
         qzglTranslatef(5, 5, 5);
         qzglLoadIdentity();
         qzglMultMatrixf(loaded);
       },
       mul_d(loaded_d, loaded_d), loaded_d, identity_d()},
      {"push and pop restore the matrix below",
       [] {
         // The inner pop discards the scale by 9. The outer push is never popped, so the expected
         // product is the top of the stack one level up.
         qzglTranslatef(1, 0, 0);
         qzglPushMatrix();
         qzglRotatef(90, 0, 0, 1);
         qzglPushMatrix();
         qzglScalef(9, 9, 9);
         qzglPopMatrix();
         qzglTranslatef(0, 2, 0);
       },
       mul_d(mul_d(translate_d(1, 0, 0), rotate_d(90, 0, 0, 1)), translate_d(0, 2, 0)), identity_d(), identity_d()},
      {"texture stack of unit 0",
       [] {
         // Texture mode addresses the stack of the active unit, which is unit 0 here.
         qzglMatrixMode(GL_TEXTURE);
         qzglTranslatef(0.5f, 0.25f, 0);
         qzglScalef(2, 2, 1);
         qzglMatrixMode(GL_MODELVIEW);
       },
       identity_d(), identity_d(), mul_d(translate_d(0.5, 0.25, 0), scale_d(2, 2, 1))},
      {"an axis of any length is normalised",
       [] { qzglRotatef(90, 0, 0, 2); },
       rotate_d(90, 0, 0, 1), identity_d(), identity_d()},
  };
  gl_use_program(GL_SLOT_UNLIT);
  for (const matrix_case &c : cases) {
    // Cases may leave pushed matrices or changed stacks behind, so each one needs this reset to
    // start from identities.
    gl_matrix_reset();
    c.calls();
    draw_something();
    expect_matrix_near(uniform_floats(GL_SLOT_UNLIT, "u_modelview", 16), c.modelview, c.name);
    expect_matrix_near(uniform_floats(GL_SLOT_UNLIT, "u_projection", 16), c.projection, c.name);
    expect_matrix_near(uniform_floats(GL_SLOT_UNLIT, "u_texture0", 16), c.texture0, c.name);
  }
}

TEST_P(GLMatrix, MatricesReachTheProgramOnlyAtADraw) {
  gl_use_program(GL_SLOT_UNLIT);
  qzglTranslatef(3, 4, 5);
  draw_something();
  expect_matrix_near(uniform_floats(GL_SLOT_UNLIT, "u_modelview", 16), translate_d(3, 4, 5), "after a draw");
  qzglLoadIdentity();
  // Replays the identity without any draw, which updates the stack and marks it as changed but
  // sends nothing to the program.
  gl_queue_run();
  // Bit 0 stands for the modelview stack, the only one touched since the last draw.
  EXPECT_EQ(gl_matrix_stacks.dirty, 1u);
  // Changed but not drawn: the program still holds the old matrix.
  expect_matrix_near(uniform_floats(GL_SLOT_UNLIT, "u_modelview", 16), translate_d(3, 4, 5), "before the draw");
  draw_something();
  expect_matrix_near(uniform_floats(GL_SLOT_UNLIT, "u_modelview", 16), identity_d(), "after the next draw");
  EXPECT_EQ(gl_matrix_stacks.dirty, 0u);
}

TEST_P(GLMatrix, AProgramChangeSendsEveryMatrixAgain) {
  gl_use_program(GL_SLOT_UNLIT);
  qzglMatrixMode(GL_PROJECTION);
  qzglOrtho(0, 10, 0, 10, -1, 1);
  qzglMatrixMode(GL_MODELVIEW);
  qzglTranslatef(1, 2, 3);
  draw_something();
  // Nothing changed since, yet the new program gets both matrices.
  gl_use_program(GL_SLOT_TILEMAP);
  // Ten bits, one for each stack: modelview, projection and eight texture units. Uniform values
  // belong to a program object, so after a switch even unchanged matrices have to be sent again.
  EXPECT_EQ(gl_matrix_stacks.dirty, 0x3FFu);
  draw_something();
  expect_matrix_near(uniform_floats(GL_SLOT_TILEMAP, "u_modelview", 16), translate_d(1, 2, 3), "modelview");
  expect_matrix_near(uniform_floats(GL_SLOT_TILEMAP, "u_projection", 16), ortho_d(0, 10, 0, 10, -1, 1), "projection");
}

TEST_P(GLMatrix, PushAndPopAtTheLimitsLogAndChangeNothing) {
  gl_use_program(GL_SLOT_UNLIT);
  // The bottom matrix plus 31 pushes fill all 32 levels, so the depth ends at 31 with no error
  // yet.
  for (int i = 0; i < 31; i++) {
    qzglTranslatef(1, 0, 0);
    qzglPushMatrix();
  }
  // Pushes take effect only when replayed, so depth and log are meaningful only after this.
  gl_queue_run();
  EXPECT_EQ(gl_matrix_stacks.depth[0], 31);
  EXPECT_EQ(count_of(log_text(), "Error: qzglPushMatrix overflowed\n"), 0);
  qzglPushMatrix();  // the 32nd
  // The refused push leaves level 31 current, so this translation is added to it: 31 steps along x
  // and one along y.
  qzglTranslatef(0, 1, 0);
  draw_something();
  EXPECT_EQ(gl_matrix_stacks.depth[0], 31);
  EXPECT_EQ(count_of(log_text(), "Error: qzglPushMatrix overflowed\n"), 1);
  expect_matrix_near(uniform_floats(GL_SLOT_UNLIT, "u_modelview", 16), translate_d(31, 1, 0), "after the overflow");
  // The projection stack is its own: still at depth 0.
  qzglMatrixMode(GL_PROJECTION);
  qzglPopMatrix();
  qzglMatrixMode(GL_MODELVIEW);
  gl_queue_run();
  EXPECT_EQ(count_of(log_text(), "Error: qzglPopMatrix with empty stack\n"), 1);
  // Back at the bottom only the first translation remains, as it was made before the first push.
  // The step along y is lost with the level that held it.
  for (int i = 0; i < 31; i++)
    qzglPopMatrix();
  draw_something();
  EXPECT_EQ(gl_matrix_stacks.depth[0], 0);
  expect_matrix_near(uniform_floats(GL_SLOT_UNLIT, "u_modelview", 16), translate_d(1, 0, 0), "bottom of the stack");
  // The log is not cleared between checks, so this second underflow brings the count to 2.
  qzglPopMatrix();
  draw_something();
  EXPECT_EQ(count_of(log_text(), "Error: qzglPopMatrix with empty stack\n"), 2);
  expect_matrix_near(uniform_floats(GL_SLOT_UNLIT, "u_modelview", 16), translate_d(1, 0, 0), "after the underflow");
}

TEST_P(GLMatrix, TextureStacksFollowTheActiveUnit) {
  qzglActiveTexture(GL_TEXTURE3);
  qzglMatrixMode(GL_TEXTURE);
  gl_queue_run();
  // Texture stacks follow modelview and projection, so unit 3 is stack 2 + 3 = 5.
  EXPECT_EQ(gl_matrix_stacks.current, 5);
  qzglActiveTexture(GL_TEXTURE1);
  // The matrix mode is still GL_TEXTURE, so changing the active unit alone has redirected this
  // call to unit 1's stack.
  qzglTranslatef(0.25f, 0.5f, 0);
  qzglActiveTexture(GL_TEXTURE0);
  qzglMatrixMode(GL_MODELVIEW);
  qzglActiveTexture(GL_TEXTURE0 + 8);  // no such unit: logged, bookkeeping kept
  gl_queue_run();
  EXPECT_EQ(gl_matrix_stacks.current, 0);
  EXPECT_EQ(gl_matrix_stacks.active_unit, 0);
  EXPECT_EQ(count_of(log_text(), "Error: glActiveTexture out of range\n"), 1);
  // Reading the error also clears it, so the check at the end of the test speaks only for the
  // later calls.
  qzglGetError();  // whatever OpenGL made of unit 8
  // terrain_normals reads unit 1's texture matrix for its shadow lookup.
  gl_use_program(GL_SLOT_TERRAIN_NORMALS);
  draw_something();
  expect_matrix_near(uniform_floats(GL_SLOT_TERRAIN_NORMALS, "u_texture1", 16), translate_d(0.25, 0.5, 0), "unit 1");
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(GLMatrix, DegenerateProjectionsAndAxesLeaveTheMatrixAlone) {
  gl_use_program(GL_SLOT_UNLIT);
  qzglTranslatef(1, 2, 3);
  // A zero axis, a near plane at 0, equal left and right, then equal bottom and top. The mode is
  // still modelview, so all four aim at the same matrix, and one that got through would spoil the
  // translation checked below.
  qzglRotatef(45, 0, 0, 0);
  qzglFrustum(-1, 1, -1, 1, 0, 10);
  qzglFrustum(1, 1, -1, 1, 1, 10);
  qzglOrtho(0, 1, 2, 2, -1, 1);
  draw_something();
  std::vector<float> m = uniform_floats(GL_SLOT_UNLIT, "u_modelview", 16);
  for (float v : m)
    EXPECT_TRUE(std::isfinite(v));
  expect_matrix_near(m, translate_d(1, 2, 3), "unchanged");
}

TEST_P(GLMatrix, ACommandThatDoesNotFitReplaysTheQueueFirst) {
  gl_use_program(GL_SLOT_UNLIT);
  // Translates of 4 words up to 10 words short of the end.
  const int translates = (GL_QUEUE_WORDS - 10) / 4;
  for (int i = 0; i < translates; i++)
    qzglTranslatef(1.0f / 1024, 0, 0);
  // An identity takes a single word, so these two bring the free space from 10 words down to 8.
  qzglLoadIdentity();
  qzglLoadIdentity();
  EXPECT_EQ(gl_command_queue.count, translates * 4 + 2);
  EXPECT_EQ(gl_matrix_stacks.matrices[0][0][12], 0.0f);  // nothing replayed yet
  // A load needs its code and 16 values. As that does not fit, the waiting commands run first and
  // the load is stored at the start of the emptied queue, hence a count of 17.
  qzglLoadMatrixf(gl_matrix_stacks.matrices[0][0]);     // 17 words, 8 left
  EXPECT_EQ(gl_command_queue.count, 17);
  EXPECT_EQ(gl_matrix_stacks.matrices[0][0][12], 0.0f);  // the identities ran last
  // Exactly full is not too full.
  gl_queue_run();
  for (int i = 0; i < GL_QUEUE_WORDS; i++)
    qzglLoadIdentity();
  EXPECT_EQ(gl_command_queue.count, GL_QUEUE_WORDS);
  // The queue is full to the last word, so this one call triggers the replay and is then the only
  // command waiting.
  qzglLoadIdentity();
  EXPECT_EQ(gl_command_queue.count, 1);
}

TEST_P(GLMatrix, TheQueueReplaysInTheOrderOfTheCalls) {
  gl_use_program(GL_SLOT_UNLIT);
  qzglBindTexture(GL_TEXTURE_2D, gl_white_texture);
  pixel_projection();
  // Each square is drawn under the matrix of its moment, and the blend
  // state changes between draws take effect between those draws only.
  qzglPushMatrix();
  // The first square covers 10 to 18 on both axes. The next translation adds to this one, so the
  // second square covers x 30 to 38, and pixel 24 lies between them.
  qzglTranslatef(10, 10, 0);
  imm_rect(0, 0, 8, 8, 1, 0, 0);
  qzglTranslatef(20, 0, 0);
  imm_rect(0, 0, 8, 8, 0, 1, 0);
  qzglPopMatrix();
  imm_rect(50, 50, 58, 58, 0, 0, 1);
  qzglEnable(GL_BLEND);
  // With both factors one the colours add up: red over blue gives 255, 0, 255. Were blending still
  // on for the last square, green over blue would add up too instead of replacing it.
  qzglBlendFunc(GL_ONE, GL_ONE);
  imm_rect(50, 50, 58, 58, 1, 0, 0);
  qzglDisable(GL_BLEND);
  imm_rect(70, 70, 78, 78, 0, 0, 1);
  imm_rect(70, 70, 78, 78, 0, 1, 0);
  // Commands still wait at this point, so the pixels below depend on the replay keeping the order
  // of the calls.
  EXPECT_GT(gl_command_queue.count, 0);
  // The read-back replays everything first.
  expect_rgba_near(pixel(14, 14), {255, 0, 0, 255}, 0, "first square");
  expect_rgba_near(pixel(34, 14), {0, 255, 0, 255}, 0, "second square, translated again");
  expect_rgba_near(pixel(54, 54), {255, 0, 255, 255}, 0, "blended on top");
  expect_rgba_near(pixel(74, 74), {0, 255, 0, 255}, 0, "drawn over, blending off again");
  expect_rgba_near(pixel(24, 14), {0, 0, 0, 0}, 0, "between the squares");
  EXPECT_EQ(gl_command_queue.count, 0);
  EXPECT_FALSE(t.IsEnabled(GL_BLEND));
}

TEST_P(GLMatrix, StateCommandsReachOpenGL) {
  qzglEnable(GL_DEPTH_TEST);
  qzglDepthFunc(GL_GEQUAL);
  qzglDepthMask(GL_FALSE);
  qzglActiveTexture(GL_TEXTURE2);
  // Bound while unit 2 is active, after which unit 0 is chosen again; the binding has to stay with
  // unit 2.
  qzglBindTexture(GL_TEXTURE_2D, gl_black_texture);
  qzglActiveTexture(GL_TEXTURE0);
  EXPECT_FALSE(t.IsEnabled(GL_DEPTH_TEST));  // still queued
  gl_queue_run();
  EXPECT_TRUE(t.IsEnabled(GL_DEPTH_TEST));
  GLint v = 0;
  t.GetIntegerv(0x0B74 /* GL_DEPTH_FUNC */, &v);
  EXPECT_EQ(v, GL_GEQUAL);
  // Starts at the opposite of the expected value, so a query that stored nothing would fail.
  GLboolean mask = GL_TRUE;
  t.GetBooleanv(0x0B72 /* GL_DEPTH_WRITEMASK */, &mask);
  EXPECT_EQ(mask, GL_FALSE);
  // The texture binding query answers for the active unit, so unit 2 has to be active in OpenGL
  // itself, which takes another replay.
  qzglActiveTexture(GL_TEXTURE2);
  gl_queue_run();
  t.GetIntegerv(GL_TEXTURE_BINDING_2D, &v);
  EXPECT_EQ((GLuint)v, gl_black_texture);
  EXPECT_EQ(qzglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_P(GLMatrix, AnUnknownCommandEndsTheProgram) {
  // EXPECT_EXIT runs its block in a child process, so the damaged queue and the exit do not reach
  // this one. The valid identity in front shows that the replay checks commands as it comes to
  // them, not just the first.
  EXPECT_EXIT(
      {
        qzglLoadIdentity();
        gl_command_queue.words[gl_command_queue.count++] = 21;
        gl_queue_run();
      },
      ::testing::ExitedWithCode(1), "Invalid GL command queued");
  // Zero is no command either, so a word left at zero is not passed over quietly.
  EXPECT_EXIT(
      {
        gl_command_queue.words[gl_command_queue.count++] = 0;
        gl_queue_run();
      },
      ::testing::ExitedWithCode(1), "Invalid GL command queued");
  // A translate whose arguments were never stored.
  EXPECT_EXIT(
      {
        gl_command_queue.words[gl_command_queue.count++] = GL_OP_TRANSLATE;
        gl_queue_run();
      },
      ::testing::ExitedWithCode(1), "Invalid GL command queued");
}

TEST_P(GLMatrix, DrawingWithoutAProgramEndsTheProgram) {
  // No gl_use_program call is made in this test, so the batch finds no program when the queue
  // runs.
  EXPECT_EXIT(
      {
        imm_begin(GL_TRIANGLES);
        imm_vertex2(0, 0);
        imm_vertex2(1, 0);
        imm_vertex2(0, 1);
        imm_end();
        gl_queue_run();
      },
      ::testing::ExitedWithCode(1), "Error: Fixed shader used");
  // Even a direct draw of no vertices has to end the program, so the program check cannot depend
  // on there being something to draw.
  EXPECT_EXIT(qzglDrawArrays(GL_POINTS, 0, 0), ::testing::ExitedWithCode(1), "Error: Fixed shader used");
}

// Without this instantiation the TEST_P bodies above would not be run.
GL_FIXTURE_KINDS(GLMatrix);

}  // namespace
