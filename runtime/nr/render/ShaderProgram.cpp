/*
 * Turns a pair of GLSL texts into a linked program and reads back what it exposes. compile()
 * stores and hashes both sources, builds each stage through compileShader(), links, then fills the
 * attribute and uniform lists. Failures are logged and the object is returned regardless, with
 * linked() telling the outcome. The context is kept by reference and used again in the destructor,
 * so it must outlive the program.
 */
#include "runtime/nr/render/ShaderProgram.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"

namespace ostrel::nr {

std::int32_t shaderSourceHash(std::string_view source)
{
    std::uint32_t h = 0;
    // Unsigned arithmetic makes the overflow wrap, and the signed char cast gives bytes from 0x80
    // up the same negative value on every platform. "ab" gives 97 * 131 + 98 = 12805; an empty
    // text gives 0.
    for (char c : source)
        h = h * 131u + static_cast<std::uint32_t>(static_cast<signed char>(c));
    return static_cast<std::int32_t>(h);
}

ShaderProgram::ShaderProgram(WebGLRenderingContext& webgl)
    : m_webgl(webgl)
{
}

ObjectRef<WebGLShader> ShaderProgram::compileShader(GLenum type, const std::string& source)
{
    ObjectRef<WebGLShader> shader = m_webgl.createShader(type);
    m_webgl.shaderSource(shader.get(), source);
    m_webgl.compileShader(shader.get());
    if (!m_webgl.getShaderParameter(shader.get(), GL_COMPILE_STATUS)) {
        // One text for both kinds, as the logs of the engine layer expect it.
        nativeLog(LogLevel::Error, "%s%s",
                  "ERROR::SHADER::VERTEX::COMPILATION_FAILED: msg: ", m_webgl.getShaderInfoLog(shader.get()).c_str());
    }
    return shader;
}

std::unique_ptr<ShaderProgram> ShaderProgram::compile(WebGLRenderingContext& webgl, const std::string& name,
                                                      std::string vertexSource, std::string fragmentSource)
{
    std::unique_ptr<ShaderProgram> made(new ShaderProgram(webgl));
    // Hash before the moves below, which leave the parameters without their text.
    made->m_vertexHash = shaderSourceHash(vertexSource);
    made->m_fragmentHash = shaderSourceHash(fragmentSource);
    made->m_vertexSource = std::move(vertexSource);
    made->m_fragmentSource = std::move(fragmentSource);
    made->m_vertexShader = made->compileShader(GL_VERTEX_SHADER, made->m_vertexSource);
    made->m_fragmentShader = made->compileShader(GL_FRAGMENT_SHADER, made->m_fragmentSource);

    made->m_program = webgl.createProgram();
    WebGLProgram* program = made->m_program.get();
    webgl.attachShader(program, made->m_vertexShader.get());
    webgl.attachShader(program, made->m_fragmentShader.get());
    webgl.linkProgram(program);
    made->m_linked = webgl.getProgramParameter(program, GL_LINK_STATUS) != 0;
    if (!made->m_linked) {
        nativeLog(LogLevel::Error, "ERROR::SHADER(%s)::PROGRAM::LINKING_FAILED::%s", name.c_str(),
                  webgl.getProgramInfoLog(program).c_str());
    }

    GLint attributes = webgl.getProgramParameter(program, GL_ACTIVE_ATTRIBUTES);
    for (GLint i = 0; i < attributes; ++i) {
        ActiveInfo info = webgl.getActiveAttrib(program, static_cast<GLuint>(i));
        // The location is asked for by name because GL does not promise that it equals the index
        // i.
        made->m_attributes.push_back({info.name, info.size, info.type, webgl.getAttribLocation(program, info.name)});
    }
    GLint uniforms = webgl.getProgramParameter(program, GL_ACTIVE_UNIFORMS);
    for (GLint i = 0; i < uniforms; ++i) {
        ActiveInfo info = webgl.getActiveUniform(program, static_cast<GLuint>(i));
        made->m_uniforms.push_back({info.name, info.size, info.type, webgl.getUniformLocation(program, info.name), {}});
    }
    return made;
}

ShaderProgram::~ShaderProgram()
{
    // GL deletes act on the current context, so this one has to be current before anything is
    // released.
    m_webgl.makeCurrent();
    m_uniforms.clear();
    m_webgl.deleteShader(m_vertexShader.get());
    m_webgl.deleteShader(m_fragmentShader.get());
    m_webgl.deleteProgram(m_program.get());
}

} // namespace ostrel::nr
