/*
 * Defines GL entry points in the test binary so that calls to them land here first. Each generated
 * forwarder passes its name and arguments to record, which builds one line of text and hands it to
 * the living log, then calls the driver's function with the same arguments. The link between the
 * free functions and the log object is s_log, which the constructor sets and the destructor
 * clears, so forwarding goes on without a log.
 */
#include "tests/graphics/gl/GlCallLog.h"

#include <GLES2/gl2.h>

#include <dlfcn.h>

#include <cstdint>
#include <sstream>
#include <type_traits>

namespace {

// Null while no log lives. A second log would take over from the first, and its end would stop
// logging for both, so keep one at a time.
GlCallLog* s_log = nullptr;

template<typename T>
void put(std::ostringstream& out, T value)
{
    // Pointers print as plain integers, so an attribute offset of 8 reads "8". Widening the
    // integers makes a GLboolean print as 0 or 1 instead of a character, and keeps an all-ones
    // GLuint as 4294967295.
    if constexpr (std::is_pointer_v<T>)
        out << reinterpret_cast<std::uintptr_t>(value);
    else if constexpr (std::is_floating_point_v<T>)
        out << value;
    else
        out << static_cast<long long>(value);
}

template<typename... Args>
void record(const char* name, Args... args)
{
    if (!s_log)
        return;
    std::ostringstream out;
    out << name;
    bool first = true;
    // Puts a space before the first argument and commas before the rest; a call without arguments,
    // such as glFinish, logs its bare name.
    auto add = [&](auto value) {
        out << (first ? " " : ",");
        first = false;
        put(out, value);
    };
    (add(args), ...);
    (void)add;
    GlCallLog::append(out.str());
}

template<typename Fn>
Fn real(const char* name)
{
    // RTLD_NEXT skips this binary's own definition, which would otherwise call itself without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

GlCallLog::GlCallLog()
{
    s_log = this;
}

GlCallLog::~GlCallLog()
{
    s_log = nullptr;
}

void GlCallLog::append(std::string call)
{
    if (s_log)
        s_log->m_calls.push_back(std::move(call));
}

// One forwarder per entry point: log, then call the driver's.
#define GL_FORWARD(name, params, ...)                                                                                  \
    extern "C" void GL_APIENTRY name params                                                                            \
    {                                                                                                                  \
        using Fn = void(GL_APIENTRY*) params;                                                                          \
        static Fn driver = real<Fn>(#name);                                                                            \
        record(#name __VA_OPT__(, ) __VA_ARGS__);                                                                      \
        driver(__VA_ARGS__);                                                                                           \
    }

GL_FORWARD(glActiveTexture, (GLenum a), a)
GL_FORWARD(glBindTexture, (GLenum a, GLuint b), a, b)
GL_FORWARD(glBindBuffer, (GLenum a, GLuint b), a, b)
GL_FORWARD(glBindFramebuffer, (GLenum a, GLuint b), a, b)
GL_FORWARD(glBindRenderbuffer, (GLenum a, GLuint b), a, b)
GL_FORWARD(glUseProgram, (GLuint a), a)
GL_FORWARD(glEnable, (GLenum a), a)
GL_FORWARD(glDisable, (GLenum a), a)
GL_FORWARD(glBlendFunc, (GLenum a, GLenum b), a, b)
GL_FORWARD(glBlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), a, b, c, d)
GL_FORWARD(glStencilFuncSeparate, (GLenum a, GLenum b, GLint c, GLuint d), a, b, c, d)
GL_FORWARD(glStencilMaskSeparate, (GLenum a, GLuint b), a, b)
GL_FORWARD(glStencilOpSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), a, b, c, d)
GL_FORWARD(glClearColor, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), a, b, c, d)
GL_FORWARD(glColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), a, b, c, d)
GL_FORWARD(glScissor, (GLint a, GLint b, GLsizei c, GLsizei d), a, b, c, d)
GL_FORWARD(glViewport, (GLint a, GLint b, GLsizei c, GLsizei d), a, b, c, d)
GL_FORWARD(glCullFace, (GLenum a), a)
GL_FORWARD(glFrontFace, (GLenum a), a)
GL_FORWARD(glPixelStorei, (GLenum a, GLint b), a, b)
GL_FORWARD(glEnableVertexAttribArray, (GLuint a), a)
GL_FORWARD(glDisableVertexAttribArray, (GLuint a), a)
GL_FORWARD(glVertexAttribPointer, (GLuint a, GLint b, GLenum c, GLboolean d, GLsizei e, const void* f), a, b, c, d, e,
           f)
GL_FORWARD(glClear, (GLbitfield a), a)
GL_FORWARD(glDrawArrays, (GLenum a, GLint b, GLsizei c), a, b, c)
GL_FORWARD(glFinish, (), )
