#include "runtime/graphics/gl/GLContextServices.h"

namespace ostrel {

namespace {

// Records only what the GL contexts of this library read back or must carry
// across a shared GL context: the bindings, viewport and scissor. Every call is
// issued; nothing is skipped as redundant, so GL never disagrees with the record
// because of a call made behind its back.
class PassThroughStateShadow final : public IGlStateShadow {
public:
    ~PassThroughStateShadow() override
    {
        if (s_current == this)
            s_current = nullptr;
    }

    void makeCurrent(bool apply) override
    {
        if (s_current == this)
            return;
        if (apply && s_current)
            replayDifferences(*s_current);
        s_current = this;
    }

    void initVertexAttribs() override { }
    GLuint boundFramebuffer() const override { return m_framebuffer; }

    void bindFramebuffer(GLenum target, GLuint framebuffer) override
    {
        glBindFramebuffer(target, framebuffer);
        m_framebuffer = framebuffer;
    }
    void bindRenderbuffer(GLenum target, GLuint renderbuffer) override
    {
        glBindRenderbuffer(target, renderbuffer);
        m_renderbuffer = renderbuffer;
    }
    void activeTexture(GLenum unit) override
    {
        glActiveTexture(unit);
        m_activeTexture = unit;
    }
    void bindTexture(GLenum target, GLuint texture) override { glBindTexture(target, texture); }
    void disable(GLenum capability) override { glDisable(capability); }
    void blendFunc(GLenum source, GLenum destination) override { glBlendFunc(source, destination); }
    void viewport(GLint x, GLint y, GLsizei width, GLsizei height) override
    {
        glViewport(x, y, width, height);
        m_viewport = {x, y, width, height};
    }
    void scissor(GLint x, GLint y, GLsizei width, GLsizei height) override
    {
        glScissor(x, y, width, height);
        m_scissor = {x, y, width, height};
    }

    void finish() override { glFinish(); }
    void deleteRenderbuffer(GLuint renderbuffer) override
    {
        glDeleteRenderbuffers(1, &renderbuffer);
        // GL unbinds a deleted renderbuffer that is bound; so does the record.
        if (m_renderbuffer == renderbuffer)
            m_renderbuffer = 0;
    }
    void deleteTexture(GLuint texture) override { glDeleteTextures(1, &texture); }

private:
    void replayDifferences(const PassThroughStateShadow& previous)
    {
        if (m_framebuffer != previous.m_framebuffer)
            glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        if (m_renderbuffer != previous.m_renderbuffer)
            glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
        if (m_activeTexture != previous.m_activeTexture)
            glActiveTexture(m_activeTexture);
        if (m_viewport != previous.m_viewport)
            glViewport(m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height);
        if (m_scissor != previous.m_scissor)
            glScissor(m_scissor.x, m_scissor.y, m_scissor.width, m_scissor.height);
    }

    static inline PassThroughStateShadow* s_current = nullptr;

    GLuint m_framebuffer = 0;
    GLuint m_renderbuffer = 0;
    GLenum m_activeTexture = GL_TEXTURE0;
    GLRect m_viewport;
    GLRect m_scissor;
};

} // namespace

std::unique_ptr<IGlStateShadow> GLContextServices::makeDefaultStateShadow()
{
    return std::make_unique<PassThroughStateShadow>();
}

} // namespace ostrel
