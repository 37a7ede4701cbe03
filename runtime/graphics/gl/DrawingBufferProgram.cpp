/*
 * Builds the GL program that draws a texture across a quad, and deletes its GL objects on
 * destruction. init() compiles both shaders through DrawingBuffer, links them, then reads the
 * attribute locations that a draw needs. Creation and destruction both need the owning GL context
 * current.
 */
#include "runtime/graphics/gl/DrawingBufferProgram.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/gl/DrawingBuffer.h"
#include "runtime/graphics/gl/GlStateShadow.h"

namespace ostrel {

// Positions pass through without a matrix, so vertices must already be in clip space, -1 to 1
// across the viewport.
const char* const DrawingBufferProgram::kVertexSource =
    "attribute vec4 a_position; attribute vec2 a_coord; varying vec2 v_coord; void main() { gl_Position = "
    "a_position; v_coord = a_coord; }";
// Linking sets the sampler to 0, so it reads texture unit 0 unless a caller sets it otherwise.
const char* const DrawingBufferProgram::kFragmentSource =
    "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; void main() { gl_FragColor = "
    "texture2D(texture, v_coord); }";

DrawingBufferProgram::~DrawingBufferProgram()
{
    // Zero names are skipped, so a partly completed init() is cleaned up too. GL keeps an attached
    // shader alive until its program goes.
    if (program)
        GlStateShadow::deleteProgram(program);
    if (vertexShader)
        GlStateShadow::deleteShader(vertexShader);
    if (fragmentShader)
        GlStateShadow::deleteShader(fragmentShader);
}

bool DrawingBufferProgram::init()
{
    vertexShader = DrawingBuffer::createShader(GL_VERTEX_SHADER, kVertexSource);
    if (!vertexShader) {
        nativeLog(LogLevel::Error, "DrawingBuffer create GL_VERTEX_SHADER failed");
        return false;
    }
    fragmentShader = DrawingBuffer::createShader(GL_FRAGMENT_SHADER, kFragmentSource);
    if (!fragmentShader) {
        nativeLog(LogLevel::Error, "DrawingBuffer create GL_FRAGMENT_SHADER failed");
        return false;
    }
    program = GlStateShadow::createProgram();
    if (!program) {
        nativeLog(LogLevel::Error, "DrawingBuffer create program failed");
        return false;
    }
    GlStateShadow::attachShader(program, vertexShader);
    GlStateShadow::attachShader(program, fragmentShader);
    GlStateShadow::linkProgram(program);
    // Starts false so that a query that writes nothing counts as a failed link.
    GLint linked = GL_FALSE;
    GlStateShadow::getProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        nativeLog(LogLevel::Error, "DrawingBuffer linkProgram failed");
        return false;
    }
    // Locations exist only after a successful link; -1 would mean an inactive attribute.
    positionLocation = glGetAttribLocation(program, "a_position");
    coordLocation = glGetAttribLocation(program, "a_coord");
    return true;
}

} // namespace ostrel
