/*
 * Checks a splash by what reaches the screen: a flat grey texture is presented as the game's
 * picture, the timeline and resume tests draw the splash over it in steps of 0.25 s, and the
 * pixels of the presented image tell whether logo, black or game shows. The fixture adds that
 * texture and a canvas to the screen context of its base, and frame() holds the order of game,
 * splash, present. glState() serves the one test that compares GL itself, and not only the
 * recorded state, before and after a draw.
 */
#include "runtime/graphics/OstrelSplash.h"

#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/graphics/gl/DrawingBufferProgram.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include "tests/graphics/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace ostrel;
using ostrel::platform::ScreenImage;

namespace {

constexpr float kFrame = 0.25f;
constexpr std::uint32_t kGrey = 0x404040FF;

class OstrelSplashTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        makeScreen(200, 150);
        root->setRenderContext(&canvas);
        // One colour throughout, so stretching 4 x 4 texels over 200 x 150 pixels cannot change it
        // and the tests can compare for exact equality.
        ScreenImage grey(4, 4);
        for (std::size_t i = 0; i < grey.pixels().size(); i += 4) {
            grey.pixels()[i] = grey.pixels()[i + 1] = grey.pixels()[i + 2] = 0x40;
            grey.pixels()[i + 3] = 0xFF;
        }
        gameTexture = uploadTexture(grey, false);
    }
    void TearDown() override
    {
        if (root) {
            root->makeCurrent();
            GlStateShadow::deleteTexture(gameTexture);
            root->setRenderContext(nullptr);
        }
        ScreenFixture::TearDown();
    }

    // One frame as the native context runs it: the game's picture presented, then the splash.
    const ScreenImage& frame(OstrelSplash& splash, float dt = kFrame)
    {
        // The splash must come after the game's picture: a start-up splash covers it by clearing,
        // a resumed one leaves it showing around the logo. In the other order the game would paint
        // over both.
        root->setDrawingBufferSource(gameTexture, true, 4, 4);
        root->presentDrawingBuffer();
        splash.draw(root.get(), dt);
        return present();
    }

    // The logo's white parts show 255 x alpha: the brightest red on the screen, 0..1.
    static float logoAlpha(const ScreenImage& screen, int x0, int y0, int x1, int y1)
    {
        // x1 and y1 are exclusive. Red is the top byte of a packed pixel, so 0x404040FF counts as
        // 64 / 255, about 0.25.
        int brightest = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                brightest = std::max(brightest, int(screen.pixel(x, y) >> 24));
        }
        return float(brightest) / 255.0f;
    }
    static float logoAlpha(const ScreenImage& screen)
    {
        return logoAlpha(screen, 0, 0, screen.width(), screen.height());
    }

    FakeRenderContext canvas;
    GLuint gameTexture = 0;
};

// The splash's timeline: after each frame of 0.25 s, the alpha the screen shows, or -1 where
// the splash is finished and the game's picture shows.
struct Timeline {
    const char* name;
    int options;
    int firstGameFrame; // startFadeOut after this frame
    std::vector<float> alphas;
};

} // namespace

TEST_F(OstrelSplashTest, TimelineAsTheScreenShowsIt)
{
    const std::vector<Timeline> timelines = {
        {"no logo", 0, 2, {-1, -1, -1, -1, -1, -1}},
        // Fade in to 1 s, hold to 2 s, then out from 1 by 3 s.
        {"first frame at 0.5 s", 1, 2, {0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 0.75f, 0.5f, 0.25f, 0, -1, -1}},
        // Black from 2 s until the game draws at 5 s, then the logo fades out again.
        {"first frame at 5 s", 1, 20, {0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1,     0,    0,     0, 0,  0,
                                       0,     0,    0,     0, 0, 0, 0, 0.75f, 0.5f, 0.25f, 0, -1, -1}},
        {"kept, nothing at start", 2, 2, {-1, -1, -1}},
    };
    for (const Timeline& t : timelines) {
        SCOPED_TRACE(t.name);
        OstrelSplash splash(t.options);
        for (std::size_t i = 0; i < t.alphas.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "frame " << i + 1);
            const ScreenImage& screen = frame(splash);
            // The picture of this frame is already taken, so the call can first show in the next
            // one. With 20, frame 20 at 5 s is still black and frame 21 has alpha 0.75.
            if (int(i) + 1 == t.firstGameFrame)
                splash.startFadeOut();
            // (100, 75) is the middle of the 200 x 150 screen, where the start-up logo sits, and
            // (0, 0) is a corner outside it; grey at both means that neither logo nor clearing is
            // left.
            if (t.alphas[i] < 0) {
                EXPECT_EQ(screen.pixel(100, 75), kGrey) << "the game shows";
                EXPECT_EQ(screen.pixel(0, 0), kGrey);
                if ((t.options & 2) == 0) {
                    EXPECT_EQ(splash.texture(), 0u) << "resources released";
                }
                continue;
            }
            // One step of an 8-bit channel is about 0.004, so 0.01 allows for rounding: alpha 0.25
            // is 63.75, shows as 64 and reads as 0.251.
            EXPECT_NEAR(logoAlpha(screen), t.alphas[i], 0.01f);
            EXPECT_EQ(screen.pixel(0, 0), 0u) << "a start-up splash frame clears the screen";
        }
    }
}

TEST_F(OstrelSplashTest, KeptLogoShowsInTheCornerAfterAResume)
{
    OstrelSplash splash(2);
    frame(splash);
    splash.startFadeOut();
    frame(splash);
    EXPECT_EQ(splash.texture(), 0u) << "nothing made at start";

    splash.onPause();
    splash.onResume();
    EXPECT_FALSE(splash.clearScreen());
    // The logo: 30 % of the shorter side, at the lower-left corner, over the game.
    const int logoWidth = int(std::lround(0.3 * 150));
    // A resume goes straight into the fade-out, with no fade-in or hold, so the frames at 0.25,
    // 0.5 and 0.75 s show 1 - t.
    const float expected[] = {0.75f, 0.5f, 0.25f};
    for (float alpha : expected) {
        const ScreenImage& screen = frame(splash);
        // Row 0 is the top, so rows 130 to 149 are the lowest 20. The logo is 0.3 * 150 = 45
        // pixels wide, which puts column 47 just right of it, and row 120 lies above it.
        EXPECT_NEAR(logoAlpha(screen, 0, 150 - 20, logoWidth, 150), alpha, 0.01f);
        EXPECT_EQ(screen.pixel(100, 75), kGrey) << "the game is not cleared";
        EXPECT_EQ(screen.pixel(logoWidth + 2, 150 - 5), kGrey) << "nothing right of the logo";
        EXPECT_EQ(screen.pixel(5, 150 - 30), kGrey) << "nothing above the logo";
    }
    frame(splash);
    EXPECT_EQ(frame(splash).pixel(5, 145), kGrey) << "faded out";
    EXPECT_NE(splash.texture(), 0u) << "kept for the next resume";

    // Again after the next pause.
    splash.onPause();
    splash.onResume();
    EXPECT_NEAR(logoAlpha(frame(splash), 0, 130, logoWidth, 150), 0.75f, 0.01f);

    // Without bit 1 a resume releases what was made.
    OstrelSplash once(1);
    // One frame takes the clock to 0.25 s. Pausing and resuming drops the texture but not the
    // clock, so the next frame shows 0.25 + 0.25 = 0.5 and has to make the texture again.
    frame(once);
    EXPECT_NE(once.texture(), 0u);
    once.onPause();
    once.onResume();
    EXPECT_EQ(once.texture(), 0u);
    EXPECT_NEAR(logoAlpha(frame(once)), 0.5f, 0.01f) << "still showing: made again";
}

TEST_F(OstrelSplashTest, LogoIsThirtyPercentOfTheShorterSideAndCentred)
{
    root.reset();
    makeScreen(2048, 1536);
    root->setRenderContext(&canvas);
    OstrelSplash splash(1);
    // 1.5 s lands in the hold between 1 s and 2 s, so the logo has full alpha at once and a single
    // frame is enough to measure it.
    splash.draw(root.get(), 1.5f);
    const ScreenImage& screen = present();
    int left = -1;
    int right = -1;
    for (int x = 0; x < screen.width(); ++x) {
        if (screen.pixel(x, 768) != 0) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    ASSERT_GE(left, 0);
    EXPECT_NEAR(right - left + 1, 0.3 * 1536, 2.0);
    EXPECT_NEAR(left, (2048 - right - 1), 2.0);
    // Clip space is 2 wide, so 0.3 of the shorter side becomes 0.6 * 1536 / 2048 = 0.45, which is
    // 0.225 of 2048 pixels, or 460.8.
    EXPECT_FLOAT_EQ(splash.quadWidth(), 0.6f * 1536 / 2048);
}

namespace {

// What the splash may touch, as GL reports it.
std::string glState()
{
    std::ostringstream out;
    auto integer = [&](const char* name, GLenum pname) {
        GLint v[4] = {};
        glGetIntegerv(pname, v);
        out << name << "=" << v[0];
        if (pname == GL_VIEWPORT)
            out << "," << v[1] << "," << v[2] << "," << v[3];
        out << " ";
    };
    integer("program", GL_CURRENT_PROGRAM);
    integer("array", GL_ARRAY_BUFFER_BINDING);
    integer("framebuffer", GL_FRAMEBUFFER_BINDING);
    integer("unit", GL_ACTIVE_TEXTURE);
    integer("viewport", GL_VIEWPORT);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    out << "clear=" << clear[0] << "," << clear[1] << "," << clear[2] << "," << clear[3] << " ";
    for (GLenum cap : {GL_BLEND, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_CULL_FACE})
        out << "cap" << cap << "=" << int(glIsEnabled(cap)) << " ";
    // The 2D binding is that of the active unit, so unit 0 is selected for the query and the old
    // unit is put back. The calls are raw GL, which leaves GlStateShadow's record alone.
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    integer("texture0", GL_TEXTURE_BINDING_2D);
    glActiveTexture(GLenum(unit));
    for (GLuint a = 0; a < 2; ++a) {
        for (GLenum p : {GL_VERTEX_ATTRIB_ARRAY_ENABLED, GL_VERTEX_ATTRIB_ARRAY_SIZE, GL_VERTEX_ATTRIB_ARRAY_STRIDE,
                         GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING}) {
            GLint v = 0;
            glGetVertexAttribiv(a, p, &v);
            out << "attrib" << a << "." << p << "=" << v << " ";
        }
        void* pointer = nullptr;
        glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        out << "pointer" << a << "=" << pointer << " ";
    }
    return out.str();
}

} // namespace

TEST_F(OstrelSplashTest, GLIsPutBackAsTheRecordHoldsIt)
{
    for (bool firstDraw : {true, false}) {
        SCOPED_TRACE(firstDraw ? "creating its resources" : "with its resources");
        OstrelSplash splash(1);
        if (!firstDraw)
            frame(splash);
        root->setDrawingBufferSource(gameTexture, true, 4, 4);
        root->presentDrawingBuffer();

        // A state unlike the splash's, set through the record.
        GLuint buffers[2];
        glGenBuffers(2, buffers);
        GLuint texture = GlStateShadow::genTexture();
        auto* program = static_cast<DrawingBufferProgram*>(root->getDrawingBufferShader());
        GlStateShadow::useProgram(program->program);
        GlStateShadow::activeTexture(GL_TEXTURE0);
        GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
        GlStateShadow::activeTexture(GL_TEXTURE2);
        // An attribute keeps the buffer that was bound when its pointer was set. Attribute 0
        // therefore reads buffers[1] although buffers[0] is bound afterwards, and a splash that
        // set the pointer again without first binding buffers[1] would fail the comparison.
        GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        GlStateShadow::vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<void*>(4));
        GlStateShadow::enableVertexAttribArray(0);
        GlStateShadow::disableVertexAttribArray(1);
        GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        GlStateShadow::enable(GL_STENCIL_TEST);
        GlStateShadow::enable(GL_DEPTH_TEST);
        GlStateShadow::clearColor(0.25f, 0.5f, 0.75f, 1);
        GlStateShadow::viewport(1, 2, 30, 40);
        const GlStateShadow& shadow = *GlStateShadow::current();
        // A copy, because shadow refers to the live record, which the draw may change.
        const auto recordedAttrib = shadow.vertexAttribs[0];
        const std::string before = glState();

        splash.draw(root.get(), kFrame);
        EXPECT_EQ(glState(), before);
        EXPECT_EQ(GlStateShadow::current(), &shadow);
        EXPECT_EQ(shadow.program, program->program);
        EXPECT_EQ(shadow.arrayBuffer, buffers[0]);
        EXPECT_EQ(shadow.activeUnit, 2u);
        EXPECT_EQ(shadow.vertexAttribs[0].stride, recordedAttrib.stride);
        EXPECT_EQ(shadow.vertexAttribs[0].buffer, buffers[1]);
        EXPECT_EQ(GlStateShadow::drawCallCount(), 0) << "the splash's draw is not counted";

        GlStateShadow::disableVertexAttribArray(0);
        GlStateShadow::disable(GL_STENCIL_TEST);
        GlStateShadow::disable(GL_DEPTH_TEST);
        GlStateShadow::deleteBuffer(buffers[0]);
        GlStateShadow::deleteBuffer(buffers[1]);
        GlStateShadow::deleteTexture(texture);
    }
}

TEST_F(OstrelSplashTest, ReadsItsOptionAndShaderSource)
{
    setOptionValue("ostrel.logo", "3");
    OstrelSplash splash(RuntimeOptions::read().logo);
    clearOptions();
    EXPECT_EQ(splash.logoOption(), 3);
    // The clock starts at 0 when option 1 plays the splash at start, and stands at -1 when nothing
    // is running.
    EXPECT_FLOAT_EQ(splash.elapsed(), 0);
    EXPECT_FLOAT_EQ(OstrelSplash(2).elapsed(), -1);
    // Multiplying all four channels by u_alpha is what makes a white part show 255 x alpha, which
    // logoAlpha relies on.
    EXPECT_STREQ(OstrelSplash::kFragmentSource,
                 "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; uniform float u_alpha; "
                 "void main() { gl_FragColor = texture2D(texture, v_coord) * u_alpha; }");
}
