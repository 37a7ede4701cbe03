/*
 * Draws a logo over the screen with a fade-in, a hold and a fade-out, using raw GL calls in a
 * context whose state the game also relies on. Each draw call advances the clock, derives an alpha
 * from it and hands over to drawLogo, which creates the GL objects on first use and puts the
 * changed state back from the context's GlStateShadow. Bit 1 of the options starts the splash at
 * once; bit 2 lets onResume show it again in a corner, and keeps the GL objects after a fade for
 * that purpose. The methods that draw or delete need the GL context the objects belong to.
 */
#include "runtime/graphics/OstrelSplash.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/Log.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/graphics/gl/DrawingBufferProgram.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/image/ImageDecoder.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace ostrel {

// The logo's PNG bytes, embedded at build time from resources/splash/ostrel-logo.png.
extern const unsigned char kOstrelLogoPng[];
extern const std::size_t kOstrelLogoPng_size;

// All four components are scaled, not alpha alone, because the texture is premultiplied: at
// u_alpha 0.5 an opaque white texel becomes (0.5, 0.5, 0.5, 0.5).
const char* const OstrelSplash::kFragmentSource =
    "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; uniform float u_alpha; void main() { "
    "gl_FragColor = texture2D(texture, v_coord) * u_alpha; }";

namespace {

// One vertex is x, y, u, v: 16 bytes.
constexpr GLsizei kStride = 4 * sizeof(GLfloat);

} // namespace

// A negative m_elapsed means not showing, so without bit 1 the splash stays hidden until onResume
// sets the clock.
OstrelSplash::OstrelSplash(std::int32_t options)
    : m_options(options)
    , m_elapsed((options & 1) != 0 ? 0.0 : -1.0)
{
}

OstrelSplash::~OstrelSplash()
{
    releaseResources();
}

// The fade does not begin before m_elapsed reaches 2. Called at 0.5, the logo still finishes its
// fade-in and hold, then fades over one second.
void OstrelSplash::startFadeOut()
{
    m_fade = 1.0;
    m_fadingOut = true;
}

void OstrelSplash::onResume()
{
    if ((m_options & 2) == 0) {
        releaseResources();
        return;
    }
    if (!m_paused)
        return;
    m_fade = 1.0;
    // Past the fade-in and the hold, so the very next draw already lowers m_fade: with dt 0.016 it
    // draws at 0.984.
    m_elapsed = 5.0;
    m_clearScreen = false;
    m_paused = false;
    // Corner mode is a fade-out: once faded it stops, even if the game has not yet drawn.
    m_fadingOut = true;
    // The lower left corner in clip coordinates; the picture beneath stays, as m_clearScreen is
    // now false.
    m_quadX = -1.0f;
    m_quadY = -1.0f;
}

void OstrelSplash::releaseResources()
{
    if (m_texture)
        glDeleteTextures(1, &m_texture);
    if (m_program)
        glDeleteProgram(m_program);
    if (m_vertexShader)
        glDeleteShader(m_vertexShader);
    if (m_fragmentShader)
        glDeleteShader(m_fragmentShader);
    if (m_vertexBuffer)
        glDeleteBuffers(1, &m_vertexBuffer);
    // Zeroed names make a second call harmless and tell drawLogo, through m_texture, to create
    // everything again.
    m_texture = m_program = m_vertexShader = m_fragmentShader = m_vertexBuffer = 0;
}

// A fade that has run down to 0 ends the splash only once m_fadingOut is set.
bool OstrelSplash::showing() const
{
    return m_options != 0 && !(m_elapsed < 0 || (m_fade <= 0 && m_fadingOut));
}

void OstrelSplash::draw(IGLContext* root, float dt)
{
    if (m_options == 0) {
        releaseResources();
        return;
    }
    if (!showing()) {
        if ((m_options & 2) == 0)
            releaseResources();
        return;
    }
    // A null root or another kind of context draws nothing and leaves the clock where it was.
    auto* context = dynamic_cast<GLContext*>(root);
    if (!context)
        return;
    // Tested before the clock moves, so the frame that crosses 2 seconds still draws at full fade.
    // With m_fade at 1 and dt 0.5, successive alphas are 0.5, 1, 1, 1, 0.5 and 0.
    if (m_elapsed >= 2)
        m_fade -= dt;
    m_elapsed += dt;

    double alpha = m_elapsed <= 1 ? m_elapsed : m_elapsed <= 2 ? 1.0 : m_fade;
    drawLogo(*context, static_cast<float>(alpha));
}

void OstrelSplash::drawLogo(GLContext& context, float alpha)
{
    // The logo goes over the canvas's picture: a present still owed is drawn first.
    context.settleDrawingBuffer();
    context.makeCurrent();
    // Without a record the old state could not be put back, so nothing is drawn.
    GlStateShadow* shadow = GlStateShadow::current();
    if (!shadow)
        return;
    // What this draw changes, as the record holds it: GL is put back from here.
    const std::uint32_t savedUnit = shadow->activeUnit;
    const GLuint savedArrayBuffer = shadow->arrayBuffer;
    const GLuint savedFramebuffer = shadow->framebuffer;
    // Unit 0 whatever unit is active, because the logo is bound there.
    const GLuint savedTexture = shadow->textureUnits.empty() ? 0 : shadow->textureUnits[0].texture2D;
    const GLuint savedProgram = shadow->program;
    const bool blend = shadow->enabled(GL_BLEND);
    const bool stencil = shadow->enabled(GL_STENCIL_TEST);
    const bool depth = shadow->enabled(GL_DEPTH_TEST);
    const bool cull = shadow->enabled(GL_CULL_FACE);

    if (savedUnit != 0)
        glActiveTexture(GL_TEXTURE0);
    if (m_texture) {
        glBindTexture(GL_TEXTURE_2D, m_texture);
    } else {
        // createResources centres the quad, so corner mode has to move it back afterwards. After a
        // shader failure m_texture is still set, and creation is not tried again until
        // releaseResources.
        createResources();
        if (!m_clearScreen) {
            m_quadX = -1.0f;
            m_quadY = -1.0f;
        }
    }
    // The attribute state is saved for the locations the program has (0 before it exists).
    VertexAttribState savedAttribs[2];
    // Read after createResources, which sets these locations on the first draw.
    const GLint locations[2] = {m_positionLocation, m_coordLocation};
    for (int i = 0; i < 2; ++i) {
        if (const VertexAttribState* a = shadow->vertexAttrib(static_cast<GLuint>(locations[i])))
            savedAttribs[i] = *a;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, context.getDefaultFramebuffer());
    glViewport(0, 0, DisplayMetrics::getScreenWidth(), DisplayMetrics::getScreenHeight());
    if (m_clearScreen) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!blend)
        glEnable(GL_BLEND);
    if (stencil)
        glDisable(GL_STENCIL_TEST);
    if (depth)
        glDisable(GL_DEPTH_TEST);
    // The quad winds clockwise; the drawing buffer leaves back-face culling on.
    if (cull)
        glDisable(GL_CULL_FACE);

    // A triangle strip. The image is uploaded top row first, so v is 1 at the bottom edge and 0 at
    // the top.
    const GLfloat quad[16] = {
        m_quadX,
        m_quadY,
        0,
        1,
        m_quadX,
        m_quadY + m_quadHeight,
        0,
        0,
        m_quadX + m_quadWidth,
        m_quadY,
        1,
        1,
        m_quadX + m_quadWidth,
        m_quadY + m_quadHeight,
        1,
        0,
    };
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glUseProgram(m_program);
    // If the program could not be built, the screen may still be cleared and the state is put
    // back, but no quad is drawn.
    if (m_program) {
        for (GLint location : locations) {
            glEnableVertexAttribArray(static_cast<GLuint>(location));
        }
        glVertexAttribPointer(static_cast<GLuint>(m_positionLocation), 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
        glVertexAttribPointer(static_cast<GLuint>(m_coordLocation), 2, GL_FLOAT, GL_FALSE, kStride,
                              reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
        glUniform1f(m_alphaLocation, alpha);
        // Not counted: the splash is not the game's drawing.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Yet it changed the screen, which the frame loop must then present.
    context.stats().noteDrawing();

    // Back to what the record holds, without recording.
    glUseProgram(savedProgram);
    glBindBuffer(GL_ARRAY_BUFFER, savedArrayBuffer);
    // Without a program the attribute arrays were not touched, so there is nothing to restore.
    for (int i = 0; i < 2 && m_program; ++i) {
        auto location = static_cast<GLuint>(locations[i]);
        const VertexAttribState& a = savedAttribs[i];
        // The pointer too when the array was off: GL keeps it, and with it our buffer.
        // A pointer belongs to the buffer bound when it was set.
        if (a.buffer != savedArrayBuffer)
            glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
        glVertexAttribPointer(location, a.size, a.type, a.normalized, a.stride, a.pointer);
        if (a.buffer != savedArrayBuffer)
            glBindBuffer(GL_ARRAY_BUFFER, savedArrayBuffer);
        if (!a.enabled)
            glDisableVertexAttribArray(location);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, savedFramebuffer);
    // The record still holds the game's values, since the calls above bypassed it. An empty
    // viewport is not applied, and GL then keeps the full-screen one.
    const GLRect& viewport = shadow->viewportBox;
    if (viewport.width >= 1 && viewport.height >= 1)
        glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    // Must come before the active unit is switched back, or the texture would land on the game's
    // unit instead of unit 0.
    glBindTexture(GL_TEXTURE_2D, savedTexture);
    if (m_clearScreen) {
        const auto& c = shadow->clearColorValue;
        glClearColor(c[0], c[1], c[2], c[3]);
    }
    if (savedUnit != 0)
        glActiveTexture(GL_TEXTURE0 + savedUnit);
    if (!blend)
        glDisable(GL_BLEND);
    if (stencil)
        glEnable(GL_STENCIL_TEST);
    if (depth)
        glEnable(GL_DEPTH_TEST);
    if (cull)
        glEnable(GL_CULL_FACE);
}

// Any early return leaves m_program at 0, which drawLogo checks; what was created up to then is
// freed by releaseResources.
void OstrelSplash::createResources()
{
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // Premultiplied, top row first.
    DecodedImage logo = decodeImage(kOstrelLogoPng, kOstrelLogoPng_size, GL_UNSIGNED_BYTE, 4, true, false);
    m_imageWidth = logo.width;
    m_imageHeight = logo.height;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, logo.width, logo.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 logo ? logo.pixels.data() : nullptr);
    // Only level 0 exists, and GL's default minifying filter expects mipmaps: without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // The vertex source is shared with DrawingBufferProgram; it has to keep a_position, a_coord
    // and the v_coord output that kFragmentSource reads.
    m_vertexShader = createShader(GL_VERTEX_SHADER, DrawingBufferProgram::kVertexSource);
    if (!m_vertexShader) {
        nativeLog(LogLevel::Error, "OstrelSplash create GL_VERTEX_SHADER failed");
        return;
    }
    m_fragmentShader = createShader(GL_FRAGMENT_SHADER, kFragmentSource);
    if (!m_fragmentShader) {
        nativeLog(LogLevel::Error, "OstrelSplash create GL_FRAGMENT_SHADER failed");
        return;
    }
    m_program = glCreateProgram();
    if (!m_program) {
        nativeLog(LogLevel::Error, "OstrelSplash create program failed");
        return;
    }
    glAttachShader(m_program, m_vertexShader);
    glAttachShader(m_program, m_fragmentShader);
    glLinkProgram(m_program);
    GLint linked = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        nativeLog(LogLevel::Error, "OstrelSplash linkProgram failed");
        glDeleteProgram(m_program);
        m_program = 0;
        return;
    }

    glGenBuffers(1, &m_vertexBuffer);
    m_positionLocation = glGetAttribLocation(m_program, "a_position");
    m_coordLocation = glGetAttribLocation(m_program, "a_coord");
    m_alphaLocation = glGetUniformLocation(m_program, "u_alpha");

    // 30 % of the shorter screen side wide, with the image's aspect ratio, centred.
    auto sw = static_cast<float>(DisplayMetrics::getScreenWidth());
    auto sh = static_cast<float>(DisplayMetrics::getScreenHeight());
    // Guards the divisions below.
    if (sw <= 0 || sh <= 0 || m_imageWidth <= 0)
        return;
    // Clip space is 2 wide, so 0.6 is 30 %. On a 1920 x 1080 screen the width is 0.3375, or 324
    // pixels, the same as on 1080 x 1920.
    m_quadWidth = sw < sh ? 0.6f : 0.6f * sh / sw;
    // The factor sw / sh turns a share of the width into a share of the height: a square image on
    // 1920 x 1080 gets 0.6, again 324 pixels.
    m_quadHeight = m_quadWidth * static_cast<float>(m_imageHeight) / static_cast<float>(m_imageWidth) * sw / sh;
    m_quadX = -m_quadWidth / 2;
    m_quadY = -m_quadHeight / 2;
}

// Returns 0 when compiling fails, with the shader already deleted, so the caller has nothing to
// free.
GLuint OstrelSplash::createShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    // Zero-filled, so an empty log prints as an empty string; a longer one is cut to 199
    // characters.
    char log[200] = {};
    GLsizei length = 0;
    glGetShaderInfoLog(shader, sizeof log, &length, log);
    nativeLog(LogLevel::Warning, "DrawingBuffer::createShader fail: %s", log);
    glDeleteShader(shader);
    return 0;
}

} // namespace ostrel
