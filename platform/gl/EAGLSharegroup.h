#pragma once

// Stands in for EAGLSharegroup: the set of contexts that see each other's textures,
// buffers and renderbuffers. On EGL a share group has no handle of its own, so this
// keeps its live contexts and makes a new member share with any of them. It also
// knows which shared renderbuffer holds which layer's storage, for present.

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <map>
#include <memory>
#include <vector>

namespace ostrel::platform {

class GLLayer;

class EAGLSharegroup {
private:
    friend class EAGLContext;

    EGLContext anyMember() const { return m_members.empty() ? EGL_NO_CONTEXT : m_members.front(); }
    void addMember(EGLContext context) { m_members.push_back(context); }
    void removeMember(EGLContext context);

    // A layer backs one renderbuffer at a time; giving it to another moves it.
    void attachLayer(GLuint renderbuffer, const std::shared_ptr<GLLayer>& layer);
    void detachRenderbuffer(GLuint renderbuffer) { m_layers.erase(renderbuffer); }
    std::shared_ptr<GLLayer> layerFor(GLuint renderbuffer) const;

    std::vector<EGLContext> m_members;
    std::map<GLuint, std::weak_ptr<GLLayer>> m_layers;
};

} // namespace ostrel::platform
