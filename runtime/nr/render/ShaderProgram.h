#pragma once

// One compiled and linked program of the native renderer with what it reads:
// its active attributes and uniforms, looked up once after linking. A program
// whose shaders fail to compile or link is still made (and used): the errors
// are logged, and GL draws nothing with it. Main thread.

#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/script/ObjectRef.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {
class WebGLRenderingContext;
}

namespace ostrel::nr {

struct ShaderAttribute {
    std::string name;
    std::int32_t size = 0;
    std::uint32_t type = 0;
    std::int32_t location = -1;
};

struct ShaderUniform {
    std::string name;
    std::int32_t size = 0;
    std::uint32_t type = 0;
    std::int32_t location = -1;
    // The filter's values converted for upload (float32 or int32 bit patterns).
    std::vector<std::uint32_t> scratch;
    // A filter drawn with this program lacked the uniform: said once, not every frame.
    bool missingLogged = false;
};

// h = h * 131 + byte over the text, from 0, wrapping as int32.
std::int32_t shaderSourceHash(std::string_view source);

class ShaderProgram {
public:
    // `name` only labels the link error.
    static std::unique_ptr<ShaderProgram> compile(WebGLRenderingContext& webgl, const std::string& name,
                                                  std::string vertexSource, std::string fragmentSource);
    // Deletes the shaders and the program through the context.
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    bool sameSources(std::int32_t vertexHash, std::int32_t fragmentHash, const std::string& vertexSource,
                     const std::string& fragmentSource) const
    {
        return vertexHash == m_vertexHash && fragmentHash == m_fragmentHash && vertexSource == m_vertexSource
            && fragmentSource == m_fragmentSource;
    }

    WebGLProgram* program() const { return m_program.get(); }
    GLuint glName() const { return m_program ? m_program->glName() : 0; }
    const std::vector<ShaderAttribute>& attributes() const { return m_attributes; }
    std::vector<ShaderUniform>& uniforms() { return m_uniforms; }
    const std::string& vertexSource() const { return m_vertexSource; }
    const std::string& fragmentSource() const { return m_fragmentSource; }
    bool linked() const { return m_linked; }

private:
    explicit ShaderProgram(WebGLRenderingContext& webgl);
    ObjectRef<WebGLShader> compileShader(GLenum type, const std::string& source);

    WebGLRenderingContext& m_webgl;
    std::vector<ShaderAttribute> m_attributes;
    std::vector<ShaderUniform> m_uniforms;
    std::string m_vertexSource;
    std::string m_fragmentSource;
    std::int32_t m_vertexHash = 0;
    std::int32_t m_fragmentHash = 0;
    ObjectRef<WebGLShader> m_vertexShader;
    ObjectRef<WebGLShader> m_fragmentShader;
    ObjectRef<WebGLProgram> m_program;
    bool m_linked = false;
};

} // namespace ostrel::nr
