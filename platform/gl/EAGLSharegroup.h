#pragma once

// Stands in for EAGLSharegroup: the set of contexts that see each other's textures,
// buffers and renderbuffers. On EGL a share group has no handle of its own, so this
// keeps its live contexts and makes a new member share with any of them. It also
// knows which shared renderbuffer holds which layer's storage, for present, and the
// two pieces of storage that renderbuffer takes turns with, as a swap chain does.

#include <EGL/egl.h>
#include <EGL/eglext.h>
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

    // Where a layer's pictures are drawn. With images, the app's renderbuffer is
    // pointed at images[back] and a present hands buffers[back] to the layer and points
    // the renderbuffer at the other one, so the presented picture stays untouched
    // without a copy. Without images (buffers 0) the renderbuffer has its own storage.
    struct LayerStorage {
        std::weak_ptr<GLLayer> layer;
        GLuint buffers[2] = {0, 0};
        EGLImageKHR images[2] = {EGL_NO_IMAGE_KHR, EGL_NO_IMAGE_KHR};
        int back = 0;
        // Where a picture copied from a texture is shown from (0 until the first such present).
        GLuint pictureTexture = 0;
        int pictureWidth = 0;
        int pictureHeight = 0;
        // The texture the picture was last copied from: a copy from it again need only take
        // the texels changed since.
        GLuint pictureSource = 0;
        bool swaps() const { return images[0] != EGL_NO_IMAGE_KHR; }
    };

    // A layer backs one renderbuffer at a time; giving it to another moves it. Storage
    // given up is freed in the current context, which must be a member; a picture of
    // it that the layer has not read yet is read first.
    void attachLayer(GLuint renderbuffer, LayerStorage storage);
    void detachRenderbuffer(GLuint renderbuffer);
    LayerStorage* storageFor(GLuint renderbuffer);
    std::shared_ptr<GLLayer> layerFor(GLuint renderbuffer) const;
    void release(LayerStorage& storage);

    std::vector<EGLContext> m_members;
    std::map<GLuint, LayerStorage> m_layers;
};

} // namespace ostrel::platform
