/*
 * Checks that GlStateShadow's wrappers issue their GL calls and that the record matches what GL
 * then holds. The first fixture makes a fresh record current for each test; the tests drive it
 * through static wrappers, then read the record's fields, GL itself, or the calls caught by
 * GlCallLog. Calling a gl function directly changes GL but not the record, which several tests use
 * on purpose. The later tests build real GLContext objects and follow how contexts switch records,
 * count draws and restore state.
 */
#include "runtime/graphics/gl/GlStateShadow.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/graphics/gl/GLContext.h"

#include "tests/graphics/gl/GlCallLog.h"
#include "tests/support/GlFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

using Calls = std::vector<std::string>;

// Owns the record that the static wrappers write to. Tests can replace or destroy it, so they
// reach it through the unique_ptr, not a fixed object.
class GlStateShadowTest : public GlFixture {
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        shadow = std::make_unique<GlStateShadow>();
        // The wrappers take no record argument: they write to the current one, so this has to come
        // before the first wrapper call.
        GlStateShadow::makeCurrent(shadow.get(), false);
        shadow->initVertexAttribs();
        // Stencil values read back only as far as the bound framebuffer has stencil bits.
        GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, framebuffer());
    }
    void TearDown() override
    {
        // The record ends before the base fixture is torn down. Destroying it while it is current
        // leaves no current record, and a test that has already reset it makes this a no-op.
        shadow.reset();
        GlFixture::TearDown();
    }

    // Only for names that yield a single integer; GL_VIEWPORT and the like write four and need an
    // array. A name GL rejects leaves the 0 in place.
    static GLint getInt(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    std::unique_ptr<GlStateShadow> shadow;
};

// Counts its references as the record takes and drops them.
class FakeTexture final : public GLTextureObject {
public:
    // The object's count starts at 1, owned by whoever called new, so a test must release that one
    // itself.
    explicit FakeTexture(GLuint name)
        : m_name(name)
    {
    }
    GLuint glName() const override { return m_name; }

private:
    GLuint m_name;
};

} // namespace

// Uses a second record that is never made current, so the framebuffer bound in SetUp does not show
// up in it.
TEST_F(GlStateShadowTest, FreshRecordHoldsGLDefaults)
{
    GlStateShadow s;
    s.initVertexAttribs();
    EXPECT_EQ(s.unitsInUse, 1u);
    EXPECT_EQ(s.activeUnit, 0u);
    EXPECT_EQ(s.arrayBuffer, 0u);
    EXPECT_EQ(s.elementArrayBuffer, 0u);
    EXPECT_EQ(s.framebuffer, 0u);
    EXPECT_EQ(s.renderbuffer, 0u);
    EXPECT_EQ(s.program, 0u);
    // Dithering is the one capability GL starts with enabled; all the others must begin as false.
    for (int i = 0; i < GlStateShadow::EnableCount; ++i)
        EXPECT_EQ(s.enables[i], GlStateShadow::kEnableCaps[i] == GL_DITHER) << "capability " << i;
    EXPECT_EQ(s.blendSrcRGB, GLenum(GL_ONE));
    EXPECT_EQ(s.blendSrcAlpha, GLenum(GL_ONE));
    EXPECT_EQ(s.blendDstRGB, GLenum(GL_ZERO));
    EXPECT_EQ(s.blendDstAlpha, GLenum(GL_ZERO));
    for (int f = 0; f < GlStateShadow::FaceCount; ++f) {
        EXPECT_EQ(s.stencilCompare[f], GLenum(GL_ALWAYS));
        EXPECT_EQ(s.stencilRef[f], 0);
        EXPECT_EQ(s.stencilValueMask[f], 0xFFFFFFFFu);
        EXPECT_EQ(s.stencilWriteMask[f], 0xFFFFFFFFu);
        EXPECT_EQ(s.stencilFail[f], GLenum(GL_KEEP));
        EXPECT_EQ(s.stencilDepthFail[f], GLenum(GL_KEEP));
        EXPECT_EQ(s.stencilDepthPass[f], GLenum(GL_KEEP));
    }
    EXPECT_EQ(s.clearColorValue, (std::array<GLfloat, 4> {0, 0, 0, 0}));
    EXPECT_EQ(s.colorWriteMask, (std::array<bool, 4> {true, true, true, true}));
    // A size of -1 marks a box that was never set. Applying such a record leaves GL's own box
    // alone, since the default size depends on the surface and cannot be known here.
    EXPECT_EQ(s.scissorBox, (GLRect {0, 0, -1, -1}));
    EXPECT_EQ(s.viewportBox, (GLRect {0, 0, -1, -1}));
    EXPECT_EQ(s.cullFaceMode, GLenum(GL_BACK));
    EXPECT_EQ(s.frontFaceMode, GLenum(GL_CCW));
    EXPECT_EQ(s.packAlignment, 4);
    EXPECT_EQ(s.unpackAlignment, 4);

    EXPECT_EQ(s.textureUnitCount, std::max(getInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 1));
    ASSERT_EQ(s.textureUnits.size(), std::size_t(s.textureUnitCount));
    for (const TextureUnitBinding& unit : s.textureUnits) {
        // OR-ing the four names gives 0 only when each of them is 0.
        EXPECT_EQ(unit.texture2D | unit.textureCubeMap | unit.texture3D | unit.texture2DArray, 0u);
        EXPECT_EQ(unit.object2D, nullptr);
    }
    EXPECT_EQ(s.vertexAttribCount, getInt(GL_MAX_VERTEX_ATTRIBS));
    ASSERT_EQ(s.vertexAttribs.size(), std::size_t(s.vertexAttribCount));
    for (const VertexAttribState& a : s.vertexAttribs) {
        EXPECT_FALSE(a.enabled);
        EXPECT_EQ(a.size, 4);
        EXPECT_EQ(a.type, GLenum(GL_FLOAT));
        EXPECT_FALSE(a.normalized);
        EXPECT_EQ(a.stride, 0);
        EXPECT_EQ(a.pointer, nullptr);
    }
}

// Runs a table of cases, each on a new record, so every expectation counts from the defaults and
// no case relies on the one before it.
TEST_F(GlStateShadowTest, EachWrapperIssuesItsCallAndRecordsWhatItSet)
{
    // A case passes when the record holds the new values and, if inGL is given, when GL reports
    // them too. An empty inGL skips the second check.
    struct Case {
        const char* name;
        std::function<void()> call;
        std::function<bool(const GlStateShadow&)> recorded;
        // What GL reports afterwards; none where GL keeps no readable value.
        std::function<bool()> inGL;
    };
    const std::vector<Case> cases = {
        {"activeTexture 3 widens the units in use", [] { GlStateShadow::activeTexture(GL_TEXTURE0 + 3); },
         [](auto& s) { return s.activeUnit == 3 && s.unitsInUse == 4; },
         [] { return getInt(GL_ACTIVE_TEXTURE) == GL_TEXTURE0 + 3; }},
        {"activeTexture back to 0 keeps the width",
         [] {
             // unitsInUse is a high-water mark: unit 3 raises it to 3 + 1 = 4, and going back to
             // unit 0 must not lower it, because the units above may still hold textures.
             GlStateShadow::activeTexture(GL_TEXTURE0 + 3);
             GlStateShadow::activeTexture(GL_TEXTURE0);
         },
         [](auto& s) { return s.activeUnit == 0 && s.unitsInUse == 4; }, nullptr},
        {"bindTexture 2D", [] { GlStateShadow::bindTexture(GL_TEXTURE_2D, 5); },
         [](auto& s) { return s.textureUnits[0].texture2D == 5 && s.textureUnits[0].textureCubeMap == 0; },
         [] { return getInt(GL_TEXTURE_BINDING_2D) == 5; }},
        {"a cube map goes into textureCubeMap only",
         [] {
             // The two targets have separate bindings on the same unit, so the second call must
             // not disturb the first.
             GlStateShadow::bindTexture(GL_TEXTURE_2D, 5);
             GlStateShadow::bindTexture(GL_TEXTURE_CUBE_MAP, 6);
         },
         [](auto& s) { return s.textureUnits[0].texture2D == 5 && s.textureUnits[0].textureCubeMap == 6; },
         [] { return getInt(GL_TEXTURE_BINDING_CUBE_MAP) == 6 && getInt(GL_TEXTURE_BINDING_2D) == 5; }},
        {"bindTexture on unit 2",
         [] {
             // The texture goes to whichever unit is active in the record, here 2, and unit 0
             // stays empty.
             GlStateShadow::activeTexture(GL_TEXTURE2);
             GlStateShadow::bindTexture(GL_TEXTURE_2D, 7);
         },
         [](auto& s) { return s.textureUnits[2].texture2D == 7 && s.textureUnits[0].texture2D == 0; }, nullptr},
        {"bindBuffer both targets",
         [] {
             // These names were never generated. OpenGL ES 2 creates an object when an unused name
             // is first bound, so arbitrary small numbers will do.
             GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, 3);
             GlStateShadow::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 4);
         },
         [](auto& s) { return s.arrayBuffer == 3 && s.elementArrayBuffer == 4; },
         [] { return getInt(GL_ARRAY_BUFFER_BINDING) == 3 && getInt(GL_ELEMENT_ARRAY_BUFFER_BINDING) == 4; }},
        {"bindFramebuffer, bindRenderbuffer",
         [] {
             GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, 9);
             GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, 8);
         },
         [](auto& s) { return s.framebuffer == 9 && s.renderbuffer == 8; },
         [] { return getInt(GL_FRAMEBUFFER_BINDING) == 9 && getInt(GL_RENDERBUFFER_BINDING) == 8; }},
        {"viewport, scissor",
         [] {
             GlStateShadow::viewport(1, 2, 30, 40);
             GlStateShadow::scissor(3, 4, 5, 6);
         },
         [](auto& s) {
             return s.viewportBox == GLRect {1, 2, 30, 40} && s.scissorBox == GLRect {3, 4, 5, 6};
         },
         [] {
             GLint v[4];
             GLint b[4];
             glGetIntegerv(GL_VIEWPORT, v);
             glGetIntegerv(GL_SCISSOR_BOX, b);
             // Both boxes read back as x, y, width, height, so checking the first and last entries
             // covers both ends of the argument order.
             return v[0] == 1 && v[3] == 40 && b[0] == 3 && b[3] == 6;
         }},
        {"clearColor, colorMask",
         [] {
             // All four values are exact in binary floating point, which is why the record can be
             // compared with ==.
             GlStateShadow::clearColor(0.25f, 0.5f, 0.75f, 1);
             GlStateShadow::colorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
         },
         [](auto& s) {
             return s.clearColorValue == std::array<GLfloat, 4> {0.25f, 0.5f, 0.75f, 1}
             && s.colorWriteMask == std::array<bool, 4> {true, false, true, false};
         },
         [] {
             GLboolean m[4];
             glGetBooleanv(GL_COLOR_WRITEMASK, m);
             // Entries 1 and 2 are green and blue, one off and one on, so a mask that was all true
             // or all false would fail.
             return m[1] == GL_FALSE && m[2] == GL_TRUE;
         }},
        {"enable and disable",
         [] {
             GlStateShadow::enable(GL_BLEND);
             GlStateShadow::enable(GL_STENCIL_TEST);
             GlStateShadow::disable(GL_DITHER);
         },
         [](auto& s) {
             // The scissor test is never touched by this case and shows that enabling one
             // capability does not spill into another.
             return s.enabled(GL_BLEND) && s.enabled(GL_STENCIL_TEST) && !s.enabled(GL_DITHER)
                 && !s.enabled(GL_SCISSOR_TEST);
         },
         [] { return glIsEnabled(GL_BLEND) && glIsEnabled(GL_STENCIL_TEST) && !glIsEnabled(GL_DITHER); }},
        {"an untracked capability changes nothing", [] { GlStateShadow::enable(GL_TEXTURE_2D); },
         [](auto& s) {
             // Index 3 is dithering, still on by default; the entries left out of the braces are
             // false. ES 2 has no such capability to enable, so GL may raise an error, which the
             // loop below drains.
             return s.enables == std::array<bool, 9> {false, false, false, true};
         },
         nullptr},
        {"useProgram, cullFace, frontFace",
         [] {
             GlStateShadow::useProgram(0);
             GlStateShadow::cullFace(GL_FRONT);
             GlStateShadow::frontFace(GL_CW);
         },
         [](auto& s) { return s.program == 0 && s.cullFaceMode == GL_FRONT && s.frontFaceMode == GL_CW; },
         [] { return getInt(GL_CULL_FACE_MODE) == GL_FRONT && getInt(GL_FRONT_FACE) == GL_CW; }},
        {"blendFunc into both pairs", [] { GlStateShadow::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         [](auto& s) {
             // The two-argument form has to fill the RGB and the alpha factors alike, since the
             // record keeps them apart.
             return s.blendSrcRGB == GL_SRC_ALPHA && s.blendSrcAlpha == GL_SRC_ALPHA
                 && s.blendDstRGB == GL_ONE_MINUS_SRC_ALPHA && s.blendDstAlpha == GL_ONE_MINUS_SRC_ALPHA;
         },
         [] {
             return getInt(GL_BLEND_SRC_ALPHA) == GL_SRC_ALPHA && getInt(GL_BLEND_DST_RGB) == GL_ONE_MINUS_SRC_ALPHA;
         }},
        {"blendFuncSeparate", [] { GlStateShadow::blendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE); },
         [](auto& s) {
             // Arguments come as source RGB, destination RGB, source alpha, destination alpha, so
             // the GL_ZERO in third place belongs in blendSrcAlpha.
             return s.blendSrcRGB == GL_ONE && s.blendDstRGB == GL_ONE_MINUS_SRC_ALPHA && s.blendSrcAlpha == GL_ZERO
                 && s.blendDstAlpha == GL_ONE;
         },
         [] { return getInt(GL_BLEND_SRC_ALPHA) == GL_ZERO; }},
        {"stencilFunc both faces", [] { GlStateShadow::stencilFunc(GL_EQUAL, 3, 0x0F); },
         [](auto& s) {
             // Index 0 is the front face and 1 the back. Looking at the reference on one and the
             // function and mask on the other shows that both were written.
             return s.stencilCompare[1] == GL_EQUAL && s.stencilRef[0] == 3 && s.stencilValueMask[1] == 0x0Fu;
         },
         [] { return getInt(GL_STENCIL_BACK_FUNC) == GL_EQUAL && getInt(GL_STENCIL_REF) == 3; }},
        {"stencilMask, then the front face apart",
         [] {
             // Both faces get 0x3, then the front alone gets 0x1. GL_NONE names no face, so 0x7
             // must reach neither: front ends as 1, back as 3.
             GlStateShadow::stencilMask(0x3);
             GlStateShadow::stencilMaskSeparate(GL_FRONT, 0x1);
             GlStateShadow::stencilMaskSeparate(GL_NONE, 0x7);
         },
         [](auto& s) { return s.stencilWriteMask[0] == 0x1u && s.stencilWriteMask[1] == 0x3u; },
         [] { return getInt(GL_STENCIL_WRITEMASK) == 1 && getInt(GL_STENCIL_BACK_WRITEMASK) == 3; }},
        {"stencilOp, then the back face apart",
         [] {
             // The arguments are stencil fail, depth fail and depth pass. The second call
             // overwrites the back face only, so the front keeps GL_REPLACE for depth pass.
             GlStateShadow::stencilOp(GL_ZERO, GL_INCR, GL_REPLACE);
             GlStateShadow::stencilOpSeparate(GL_BACK, GL_INVERT, GL_DECR, GL_KEEP);
         },
         [](auto& s) {
             return s.stencilFail[0] == GL_ZERO && s.stencilDepthPass[0] == GL_REPLACE && s.stencilFail[1] == GL_INVERT
                 && s.stencilDepthFail[1] == GL_DECR && s.stencilDepthPass[1] == GL_KEEP;
         },
         [] { return getInt(GL_STENCIL_BACK_FAIL) == GL_INVERT && getInt(GL_STENCIL_PASS_DEPTH_PASS) == GL_REPLACE; }},
        {"pixelStorei both alignments, others ignored",
         [] {
             GlStateShadow::pixelStorei(GL_PACK_ALIGNMENT, 1);
             GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 2);
             // The record tracks only the two alignments; an unknown name must not overwrite
             // either of them.
             GlStateShadow::pixelStorei(0x9240 /* UNPACK_FLIP_Y_WEBGL */, 1);
         },
         [](auto& s) { return s.packAlignment == 1 && s.unpackAlignment == 2; },
         [] { return getInt(GL_PACK_ALIGNMENT) == 1 && getInt(GL_UNPACK_ALIGNMENT) == 2; }},
        {"vertexAttribPointer keeps the buffer bound with it",
         [] {
             GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, 12);
             // GL ties an attribute to the array buffer bound at the moment of this call, so the
             // record has to store 12 with it. The pointer 4 is a byte offset into that buffer.
             GlStateShadow::vertexAttribPointer(1, 2, GL_UNSIGNED_BYTE, GL_TRUE, 8, reinterpret_cast<void*>(4));
             GlStateShadow::enableVertexAttribArray(1);
         },
         [](auto& s) {
             const VertexAttribState& a = s.vertexAttribs[1];
             return a.enabled && a.size == 2 && a.type == GL_UNSIGNED_BYTE && a.normalized && a.stride == 8
                 && a.pointer == reinterpret_cast<void*>(4) && a.buffer == 12 && !s.vertexAttribs[0].enabled;
         },
         nullptr},
        {"deleteBuffer zeroes its bindings",
         [] {
             // One buffer is bound in three places: array, element array and attribute 0. Deleting
             // it must clear all three, or a later apply would bind a dead name. The second buffer
             // was never bound and its deletion changes nothing.
             GLuint buffers[2];
             glGenBuffers(2, buffers);
             GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
             GlStateShadow::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
             GlStateShadow::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
             GlStateShadow::deleteBuffer(buffers[0]);
             GlStateShadow::deleteBuffer(buffers[1]);
         },
         [](auto& s) { return s.arrayBuffer == 0 && s.elementArrayBuffer == 0 && s.vertexAttribs[0].buffer == 0; },
         [] { return getInt(GL_ARRAY_BUFFER_BINDING) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old record is destroyed by this assignment, so the new one must be made current
        // before any wrapper runs.
        shadow = std::make_unique<GlStateShadow>();
        GlStateShadow::makeCurrent(shadow.get(), false);
        shadow->initVertexAttribs();
        GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, framebuffer());
        c.call();
        EXPECT_TRUE(c.recorded(*shadow));
        if (c.inGL) {
            EXPECT_TRUE(c.inGL());
        }
        // Put GL back to its defaults for the next case.
        GlStateShadow defaults;
        defaults.initVertexAttribs();
        // Keeps the fixture's framebuffer as the target of the reset; with 0 the next case would
        // lose its stencil bits.
        defaults.framebuffer = framebuffer();
        // The first argument is the state wanted, the second the state GL is taken to be in.
        GlStateShadow::applyDifferences(defaults, *shadow);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        // Applying a record skips units whose recorded texture is 0, so textures left by a case
        // have to be unbound by hand. No case goes above unit 3.
        for (GLint unit = 0; unit < 4; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        glStencilMaskSeparate(GL_FRONT_AND_BACK, 0xFFFFFFFF);
        // glGetError hands back one error flag at a time. Looping until none is left keeps an
        // error from one case out of the next.
        while (glGetError() != GL_NO_ERROR) { }
    }
}

// A rejected index must neither be stored nor make the vectors grow, yet the call still goes
// through to GL.
TEST_F(GlStateShadowTest, OutOfRangeUnitsAndAttributesLeaveTheRecordIntact)
{
    GlStateShadow& s = *shadow;
    const auto units = static_cast<GLuint>(s.textureUnitCount);
    const auto attribs = static_cast<GLuint>(s.vertexAttribCount);

    GlCallLog log;
    // Valid units run from 0 to units - 1, so this is the first one past the end; the next line
    // tries just below unit 0.
    GlStateShadow::activeTexture(GL_TEXTURE0 + units);
    GlStateShadow::activeTexture(GL_TEXTURE0 - 1);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
    GlStateShadow::vertexAttribPointer(attribs, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    GlStateShadow::vertexAttribPointer(attribs + 100, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    GlStateShadow::enableVertexAttribArray(attribs);
    // The largest unsigned index, which would turn into -1 if it were compared as a signed int.
    GlStateShadow::disableVertexAttribArray(0xFFFFFFFFu);
    // GL still hears every call and reports its own error.
    EXPECT_EQ(log.calls().size(), 7u);
    // The bad glActiveTexture came first, so its error is the one read here; whatever the
    // attribute calls add is drained next.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    while (glGetError() != GL_NO_ERROR) { }

    EXPECT_EQ(s.activeUnit, 0u);
    EXPECT_EQ(s.unitsInUse, 1u);
    EXPECT_EQ(s.textureUnits.size(), std::size_t(units));
    EXPECT_EQ(s.vertexAttribs.size(), std::size_t(attribs));
    for (const VertexAttribState& a : s.vertexAttribs)
        EXPECT_FALSE(a.enabled);

    GlStateShadow::bindTexture(GL_TEXTURE_CUBE_MAP, 4);
    // The unit may be given as GL_TEXTURE0 + n or as plain n, and both forms are bounds-checked.
    // Out of range reads as 0, the same as nothing bound.
    EXPECT_EQ(GlStateShadow::boundTextureName(GL_TEXTURE0 + units, GL_TEXTURE_2D), 0u);
    EXPECT_EQ(GlStateShadow::boundTextureName(units, GL_TEXTURE_2D), 0u);
    EXPECT_EQ(GlStateShadow::boundTextureName(0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), 4u) << "a face reads its cube map";
    EXPECT_EQ(GlStateShadow::boundTextureName(GL_TEXTURE0, GL_TEXTURE_CUBE_MAP), 4u);
    // A target that is no texture target also yields 0.
    EXPECT_EQ(GlStateShadow::boundTextureName(0, GL_RENDERBUFFER), 0u);
    EXPECT_EQ(cubeMapTargetOf(GL_TEXTURE_CUBE_MAP_POSITIVE_Y), GLenum(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(cubeMapTargetOf(GL_TEXTURE_2D), GLenum(GL_TEXTURE_2D));
    // Unbinds in GL directly so that the cube map does not carry over to other tests.
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// Switches between two records and checks the exact calls, then GL's state, then the way back, and
// last that a switch to the same record is silent.
TEST_F(GlStateShadowTest, ApplyingIssuesTheDifferencesInOrderAndLeavesGLAsRecorded)
{
    GLuint buffers[2];
    // Generated names vary with the driver, so the expected log is built from them further down.
    glGenBuffers(2, buffers);
    GLuint textures[2];
    glGenTextures(2, textures);

    // previous: what GL holds now, set through the wrappers.
    GlStateShadow& previous = *shadow;
    GlStateShadow::activeTexture(GL_TEXTURE1);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, textures[1]);
    GlStateShadow::enable(GL_SCISSOR_TEST);
    GlStateShadow::enableVertexAttribArray(2);
    GlStateShadow::clearColor(0, 0, 0, 1);

    // next: recorded apart, as another context on the same GL context would have it.
    GlStateShadow next;
    next.initVertexAttribs();
    next.arrayBuffer = buffers[0];
    next.framebuffer = framebuffer();
    // Writing the fields directly skips what activeTexture would do, so the width has to be raised
    // by hand to cover unit 1.
    next.unitsInUse = 2;
    next.activeUnit = 0;
    next.textureUnits[0].texture2D = textures[0];
    next.textureUnits[1].texture2D = textures[1];
    next.enables[GlStateShadow::Blend] = true;
    // Only the source factors change; the destinations stay at GL_ZERO, hence 770,0,770,0 in the
    // log.
    next.blendSrcRGB = next.blendSrcAlpha = GL_SRC_ALPHA;
    // Touching one face only makes the log show a single call for that face, not one for both.
    next.stencilRef[GlStateShadow::Back] = 2;
    next.stencilWriteMask[GlStateShadow::Front] = 0xF;
    next.stencilFail[GlStateShadow::Front] = GL_ZERO;
    next.clearColorValue = {0.5f, 0, 0, 1};
    next.colorWriteMask = {true, true, true, false};
    next.viewportBox = {0, 0, 16, 8};
    next.frontFaceMode = GL_CW;
    next.unpackAlignment = 1;
    // Fields in order: enabled, size, type, normalized, stride, pointer, buffer.
    next.vertexAttribs[0] = {true, 2, GL_FLOAT, false, 16, reinterpret_cast<void*>(8), buffers[0]};
    // Its buffer differs from next.arrayBuffer on purpose, which forces a rebind while the
    // attributes are applied.
    next.vertexAttribs[1] = {true, 3, GL_FLOAT, false, 0, nullptr, buffers[1]};

    // Created after the setup above, so only the calls made by the switch are logged.
    GlCallLog log;
    GlStateShadow::makeCurrent(&next, true);
    EXPECT_EQ(GlStateShadow::current(), &next);
    const std::string a0 = std::to_string(buffers[0]);
    const std::string b1 = std::to_string(buffers[1]);
    const std::string t0 = std::to_string(textures[0]);
    // Buffers, framebuffer, renderbuffer and program are bound even when both records agree, such
    // as the element buffer at 0; the rest appears only where the records differ. Enums print in
    // decimal: 34962 is GL_ARRAY_BUFFER, 3042 GL_BLEND, 3089 GL_SCISSOR_TEST. The last call puts
    // back next's array buffer, which attribute 1 had displaced with its own.
    EXPECT_EQ(log.calls(),
              (Calls {
                  "glBindBuffer 34962," + a0,
                  "glBindBuffer 34963,0",
                  "glBindFramebuffer 36160," + std::to_string(framebuffer()),
                  "glBindRenderbuffer 36161,0",
                  // Unit 1 holds the same name already; only unit 0 needs work.
                  "glActiveTexture 33984",
                  "glBindTexture 3553," + t0,
                  "glUseProgram 0",
                  "glEnable 3042",
                  "glDisable 3089",
                  "glBlendFuncSeparate 770,0,770,0",
                  "glStencilFuncSeparate 1029,519,2,4294967295",
                  "glStencilMaskSeparate 1028,15",
                  "glStencilOpSeparate 1028,0,7680,7680",
                  "glClearColor 0.5,0,0,1",
                  "glColorMask 1,1,1,0",
                  // The scissor was never set in next: GL's is left alone.
                  "glViewport 0,0,16,8",
                  "glFrontFace 2304",
                  "glPixelStorei 3317,1",
                  "glEnableVertexAttribArray 0",
                  "glVertexAttribPointer 0,2,5126,0,16,8",
                  "glEnableVertexAttribArray 1",
                  // Attribute 1's pointer belongs to its own buffer.
                  "glBindBuffer 34962," + b1,
                  "glVertexAttribPointer 1,3,5126,0,0,0",
                  "glDisableVertexAttribArray 2",
                  "glBindBuffer 34962," + a0,
              }));

    // GL now reads as next says.
    EXPECT_EQ(GLuint(getInt(GL_ARRAY_BUFFER_BINDING)), buffers[0]);
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(GLuint(getInt(GL_TEXTURE_BINDING_2D)), textures[0]);
    // Texture bindings belong to a unit, so unit 1 must be active to be read. Unit 0 is selected
    // again afterwards, because the record still says 0 and the next switch compares against it.
    glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(GLuint(getInt(GL_TEXTURE_BINDING_2D)), textures[1]);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(getInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(getInt(GL_STENCIL_BACK_REF), 2);
    EXPECT_EQ(getInt(GL_STENCIL_WRITEMASK), 0xF);
    EXPECT_EQ(getInt(GL_STENCIL_FAIL), GL_ZERO);
    EXPECT_EQ(getInt(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(getInt(GL_UNPACK_ALIGNMENT), 1);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    GLint attrib = 0;
    // Attribute 1 keeps the buffer it was given, although the array buffer binding has since
    // returned to buffers[0].
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attrib);
    EXPECT_EQ(GLuint(attrib), buffers[1]);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &attrib);
    EXPECT_EQ(attrib, 16);
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attrib);
    EXPECT_EQ(attrib, GL_FALSE);

    // Back the other way: only the differences again, and a unit bound to 0 in the
    // record keeps what GL has there.
    log.clear();
    // previous still holds the values recorded at the top, since the wrappers' record changed to
    // next without altering it.
    GlStateShadow::makeCurrent(&previous, true);
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(GLuint(getInt(GL_TEXTURE_BINDING_2D)), textures[0]) << "previous has no texture on unit 0";
    // Undoes the look at unit 0, so that GL again matches previous, whose active unit is 1.
    glActiveTexture(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Making the current record current again issues nothing.
    log.clear();
    GlStateShadow::makeCurrent(&previous, true);
    EXPECT_TRUE(log.calls().empty());

    // next is a local and dies at the end of this test, so the fixture's record has to be the
    // current one by then.
    GlStateShadow::makeCurrent(shadow.get(), false);
    glDeleteBuffers(2, buffers);
    glDeleteTextures(2, textures);
}

TEST_F(GlStateShadowTest, ApplyingWithNoCurrentRecordComparesWithDefaults)
{
    // Fills this record before the fixture's is dropped; building one does not make it current.
    GlStateShadow next;
    next.initVertexAttribs();
    next.enables[GlStateShadow::Dither] = false;
    shadow.reset();
    ASSERT_EQ(GlStateShadow::current(), nullptr);

    GlCallLog log;
    GlStateShadow::makeCurrent(&next, true);
    // With nothing to compare against, GL is taken to be at its defaults. The bindings and the
    // program are issued regardless, and of the rest only dithering, 3024, differs. The unset
    // viewport and scissor add no calls.
    EXPECT_EQ(log.calls(),
              (Calls {"glBindBuffer 34962,0", "glBindBuffer 34963,0", "glBindFramebuffer 36160,0",
                      "glBindRenderbuffer 36161,0", "glUseProgram 0", "glDisable 3024"}));
    EXPECT_EQ(GlStateShadow::current(), &next);
}

// Follows the reference counts by hand: each slot in the record that holds an object adds one to
// the creator's own reference.
TEST_F(GlStateShadowTest, HeldTextureObjectsAreCountedAndReleased)
{
    auto* texture = new FakeTexture(21);
    auto* other = new FakeTexture(22);
    other->retain(); // kept by the test past the record
    GlStateShadow::activeTexture(GL_TEXTURE1);
    GlStateShadow::recordTextureObject(GL_TEXTURE_2D, texture);
    // Recording the same object in the same slot again must leave the count unchanged. The
    // creator, the 2D slot and the cube map slot make 3.
    GlStateShadow::recordTextureObject(GL_TEXTURE_2D, texture);
    GlStateShadow::recordTextureObject(GL_TEXTURE_CUBE_MAP, texture);
    EXPECT_EQ(texture->refCount(), 3);
    EXPECT_EQ(shadow->textureUnits[1].texture2D, 21u);
    EXPECT_EQ(shadow->textureUnits[1].objectCubeMap, texture);

    // Replacing the object in a slot drops the old one's hold, 3 to 2, and takes the new one's
    // name.
    GlStateShadow::recordTextureObject(GL_TEXTURE_2D, other);
    EXPECT_EQ(texture->refCount(), 2);
    EXPECT_EQ(shadow->textureUnits[1].texture2D, 22u);
    GlStateShadow::recordTextureObject(GL_TEXTURE_CUBE_MAP, nullptr);
    EXPECT_EQ(texture->refCount(), 1);
    EXPECT_EQ(shadow->textureUnits[1].textureCubeMap, 0u);

    // Deleting a texture drops every hold; the recorded names stay.
    GlStateShadow::releaseTextureObject(other);
    // The record's hold is gone; what remains is the creator's reference and the test's extra
    // retain.
    EXPECT_EQ(other->refCount(), 2);
    EXPECT_EQ(shadow->textureUnits[1].object2D, nullptr);
    EXPECT_EQ(shadow->textureUnits[1].texture2D, 22u);

    // The record's end releases what it still holds.
    GlStateShadow::recordTextureObject(GL_TEXTURE_2D, other);
    EXPECT_EQ(other->refCount(), 3);
    // Without that extra retain the count could not be read safely after the record is gone.
    shadow.reset();
    EXPECT_EQ(other->refCount(), 2);
    // One release for new and one for retain; texture below has only the reference from new left.
    other->release();
    other->release();
    texture->release();
}

TEST_F(GlStateShadowTest, ProgramQueries)
{
    // The uniform feeds the varying that the fragment shader outputs, so both it and the attribute
    // stay active. A linker may drop unused ones, and the queries would then not find them.
    const char* vertex = "attribute vec4 a_position; uniform vec4 u_tint; varying vec4 v; "
                         "void main() { gl_Position = a_position; v = u_tint; }";
    const char* fragment = "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }";
    GLuint vs = GlStateShadow::createShader(GL_VERTEX_SHADER);
    GlStateShadow::shaderSource(vs, vertex);
    GlStateShadow::compileShader(vs);
    GLuint fs = GlStateShadow::createShader(GL_FRAGMENT_SHADER);
    GlStateShadow::shaderSource(fs, fragment);
    GlStateShadow::compileShader(fs);
    GLuint program = GlStateShadow::createProgram();
    GlStateShadow::attachShader(program, vs);
    GlStateShadow::attachShader(program, fs);
    GlStateShadow::linkProgram(program);

    ActiveInfo info;
    // Program 0 is no program, so the query has to fail instead of reporting an attribute.
    EXPECT_FALSE(GlStateShadow::getActiveAttrib(0, 0, info));
    ASSERT_TRUE(GlStateShadow::getActiveAttrib(program, 0, info));
    EXPECT_EQ(info.name, "a_position");
    EXPECT_EQ(info.type, GLenum(GL_FLOAT_VEC4));
    EXPECT_EQ(info.size, 1);
    ASSERT_TRUE(GlStateShadow::getActiveUniform(program, 0, info));
    EXPECT_EQ(info.name, "u_tint");
    // There is only one uniform, at index 0. A failed query must also clear info, or the caller
    // would still see u_tint from the call before.
    EXPECT_FALSE(GlStateShadow::getActiveUniform(program, 5, info));
    EXPECT_TRUE(info.name.empty());
    while (glGetError() != GL_NO_ERROR) { }

    GLuint broken = GlStateShadow::createShader(GL_FRAGMENT_SHADER);
    GlStateShadow::shaderSource(broken, "void main() { nonsense; }");
    GlStateShadow::compileShader(broken);
    EXPECT_FALSE(GlStateShadow::getShaderInfoLog(broken).empty());
    // GL's log length counts the terminating zero, which must not end up inside the returned
    // string.
    EXPECT_EQ(GlStateShadow::getShaderInfoLog(vs).find('\0'), std::string::npos);

    GlStateShadow::deleteShader(broken);
    // GL keeps an attached shader until it is detached or its program is deleted, so shaders may
    // be deleted before the program.
    GlStateShadow::deleteShader(vs);
    GlStateShadow::deleteShader(fs);
    GlStateShadow::deleteProgram(program);
}

namespace {

// For tests that build their own GLContext, which changes the thread's current context. The one
// found at the start is held by a shared_ptr and made current again at the end. DisplayMetrics is
// global and is reset on both sides.
class ShadowedContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = platform::EAGLContext::currentContext();
        DisplayMetrics::reset();
    }
    void TearDown() override
    {
        DisplayMetrics::reset();
        platform::EAGLContext::setCurrentContext(m_host);
    }

private:
    std::shared_ptr<platform::EAGLContext> m_host;
};

// Stands in for a canvas with fixed boxes. The scissor differs from the viewport in all four
// values, so mixing the two up would show.
class FakeCanvas final : public ICanvasContext, public IViewportSource {
public:
    std::int32_t kind() const override { return Kind2D; }
    void commit() override { }
    std::uint32_t textureId() const override { return 0; }
    GLRect viewportRect() const override { return {0, 0, 40, 30}; }
    GLRect scissorRect() const override { return {2, 3, 10, 11}; }
};

} // namespace

TEST_F(ShadowedContextTest, DrawsCountClearsDoNotAndPresentMovesTheCount)
{
    GLContext root(nullptr, GLContext::KindScreen);
    GLContext child(&root, GLContext::KindShared2d);
    GlStateShadow::drawArrays(GL_TRIANGLES, 0, 3);
    // Counts as a draw even with zero indices: the counter follows calls, not what they produce.
    GlStateShadow::drawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
    GlStateShadow::clear(GL_COLOR_BUFFER_BIT);
    // Goes straight to GL past the wrapper, so it is not counted, which leaves 2.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(GlStateShadow::drawCallCount(), 2) << "draws in a child count for the tree";
    root.makeCurrent();
    // Adds a draw by hand, 2 to 3. The root sees the child's draws because one count serves the
    // whole tree.
    GlStateShadow::countDrawCall();
    EXPECT_EQ(GlStateShadow::drawCallCount(), 3);
    EXPECT_EQ(root.stats().drawCalls, 3);

    FakeCanvas canvas;
    root.setRenderContext(&canvas);
    root.setDrawingBufferSource(0, true, 0, 0);
    // Presenting ends the frame: the 3 draws move to lastFrameDrawCalls and the running count
    // starts again at 0.
    root.presentDrawingBuffer();
    EXPECT_EQ(root.stats().lastFrameDrawCalls, 3);
    EXPECT_EQ(GlStateShadow::drawCallCount(), 0);
}

TEST_F(ShadowedContextTest, ContextSetUpIsRecordedInItsOwnShadow)
{
    GLContext root(nullptr, GLContext::KindScreen);
    // Constructing a context makes its record current, so it can be picked up right away without a
    // makeCurrent call.
    auto* rootShadow = GlStateShadow::current();
    ASSERT_NE(rootShadow, nullptr);
    EXPECT_EQ(rootShadow->framebuffer, root.getDefaultFramebuffer());
    GLint attribs = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    EXPECT_EQ(rootShadow->vertexAttribCount, attribs);

    GLContext child(&root, GLContext::KindShared2d);
    auto* childShadow = GlStateShadow::current();
    ASSERT_NE(childShadow, rootShadow);
    EXPECT_EQ(childShadow->framebuffer, child.getDefaultFramebuffer());
    EXPECT_EQ(childShadow->renderbuffer, child.getDepthStencilBuffer());
    EXPECT_FALSE(childShadow->enabled(GL_SCISSOR_TEST));
    // The child's setup chooses its own blend factors. They must land in its record alone, since a
    // value written to the root's would make later switches skip a call that GL needs.
    EXPECT_EQ(childShadow->blendSrcRGB, GLenum(GL_ONE));
    EXPECT_EQ(childShadow->blendDstAlpha, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(rootShadow->blendDstAlpha, GLenum(GL_ZERO)) << "the root's record is not touched";

    root.makeCurrent();
    EXPECT_EQ(GlStateShadow::current(), rootShadow);
}

TEST_F(ShadowedContextTest, FramebufferRestorerPutsBackFramebufferViewportAndScissor)
{
    // View, design and style sizes all equal the canvas's 40 by 30 at scale 1, so the boxes
    // expected below are the canvas's own numbers.
    DisplayMetrics::setViewSize(40, 30, 1);
    DisplayMetrics::setDesignWidth(40);
    DisplayMetrics::setDesignHeight(30);
    DisplayMetrics::setStyleWidth(40);
    DisplayMetrics::setStyleHeight(30);
    DisplayMetrics::recompute();
    GLContext root(nullptr, GLContext::KindScreen);
    FakeCanvas canvas;
    root.setRenderContext(&canvas);
    root.applyViewportAndScissor(true);

    GLuint other = 0;
    glGenFramebuffers(1, &other);
    {
        // The scope matters: the restorer acts when it is destroyed at the closing brace, before
        // the reads below.
        FramebufferRestorer restorer(root);
        // Drawing code that went behind the record's back.
        glBindFramebuffer(GL_FRAMEBUFFER, other);
        // The record still holds the old boxes, so a restore that only compared against it would
        // see no difference and issue nothing. The reads below require GL's real values to be
        // back.
        glViewport(5, 5, 1, 1);
        glScissor(6, 6, 1, 1);
    }
    GLint value[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, value);
    // The expected name comes from the context, not from 0, because its default framebuffer may be
    // an object of its own.
    EXPECT_EQ(GLuint(value[0]), root.getDefaultFramebuffer());
    glGetIntegerv(GL_VIEWPORT, value);
    EXPECT_EQ((std::vector<GLint>(value, value + 4)), (std::vector<GLint> {0, 0, 40, 30}));
    glGetIntegerv(GL_SCISSOR_BOX, value);
    EXPECT_EQ((std::vector<GLint>(value, value + 4)), (std::vector<GLint> {2, 3, 10, 11}));
    glDeleteFramebuffers(1, &other);
}
