#pragma once

// What the small-draw benchmarks share: 1,000 draws a frame of one triangle with two programs
// and two buffers used in turn (useProgram, bindBuffer, vertexAttribPointer, uniform4f,
// drawArrays), the 64 x 64 colour buffer they draw into, and the bare C++ side of the
// comparison, which makes exactly those GL calls.

#include "bench/BestRound.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include <GLES2/gl2.h>
#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace smalldraws {

constexpr int kDraws = 1000;
constexpr const char* kVertex = "attribute vec2 p; void main() { gl_Position = vec4(p * 0.1, 0.0, 1.0); }";
constexpr const char* kFragment = "precision mediump float; uniform vec4 color; void main() { gl_FragColor = color; }";

// The screen context's framebuffer gets a 64 x 64 colour buffer to draw into.
inline void attachColourBuffer(ostrel::GLContext& root)
{
    using ostrel::GlStateShadow;
    GLuint colour = GlStateShadow::genRenderbuffer();
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, root.getDefaultFramebuffer());
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 64, 64);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    GlStateShadow::viewport(0, 0, 64, 64);
}

inline GLuint compileShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The bare side: the page's programs and buffers made and used from C++.
struct BareDraws {
    GLuint programs[2] = {};
    GLuint buffers[2] = {};
    GLint colors[2] = {};

    void make()
    {
        for (int n = 0; n < 2; ++n) {
            programs[n] = glCreateProgram();
            glAttachShader(programs[n], compileShader(GL_VERTEX_SHADER, kVertex));
            glAttachShader(programs[n], compileShader(GL_FRAGMENT_SHADER, kFragment));
            glBindAttribLocation(programs[n], 0, "p");
            glLinkProgram(programs[n]);
            colors[n] = glGetUniformLocation(programs[n], "color");
            const GLfloat triangle[] = {-1, -1, 1, -1, 0, 1};
            glGenBuffers(1, &buffers[n]);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[n]);
            glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
        }
    }

    void frame() const
    {
        for (int i = 0; i < kDraws; ++i) {
            int k = i & 1;
            glUseProgram(programs[k]);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[k]);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            glUniform4f(colors[k], static_cast<GLfloat>(i) / 1000, 0.5f, 0.25f, 1);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    }
};

// Times `frame` and keeps its fastest round, per draw, under `name`.
template<typename Frame>
void timePerDraw(benchmark::State& state, std::map<std::string, double>& nsPerDraw, const char* name, Frame frame)
{
    double best = bestRoundNanoseconds(state, frame);
    state.SetItemsProcessed(state.iterations() * kDraws);
    nsPerDraw[name] = best / kDraws;
}

inline void setGlobal(JSContextRef ctx, const char* name, JSValueRef value)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), key, value, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(key);
}

// Evaluates the script in ctx; false when it threw or gave nothing.
inline bool evaluate(JSContextRef ctx, const std::string& script, JSValueRef* result = nullptr)
{
    JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    if (result)
        *result = value;
    return !exception && value;
}

inline JSValueRef scriptText(JSContextRef ctx, const char* value)
{
    JSStringRef string = JSStringCreateWithUTF8CString(value);
    JSValueRef made = JSValueMakeString(ctx, string);
    JSStringRelease(string);
    return made;
}

} // namespace smalldraws
