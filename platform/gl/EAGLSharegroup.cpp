/*
 * Maps each renderbuffer name to the layer storage behind it, and frees that storage when the
 * entry goes. attachLayer and detachRenderbuffer both run release before erasing, so a picture its
 * layer has not read yet is read while its GL objects still exist. removeMember destroys only the
 * images once the last context is gone, since no context is left to delete names in.
 */
#include "platform/gl/EAGLSharegroup.h"

#include "platform/gl/EglDisplay.h"
#include "platform/gl/GLLayer.h"

#include <algorithm>

namespace ostrel::platform {

void EAGLSharegroup::removeMember(EGLContext context)
{
    m_members.erase(std::remove(m_members.begin(), m_members.end(), context), m_members.end());
    // With the last context gone its renderbuffers are gone too, and their names will be
    // reused; the images hold the storage until they are destroyed.
    if (m_members.empty()) {
        for (auto& [name, storage] : m_layers) {
            for (EGLImageKHR image : storage.images)
                EglDisplay::shared().destroyImage(image);
        }
        m_layers.clear();
    }
}

void EAGLSharegroup::release(LayerStorage& storage)
{
    // resolve clears the layer's pending flag, so after one match the later checks fail and
    // nothing is read twice.
    if (auto layer = storage.layer.lock()) {
        for (GLuint buffer : storage.buffers) {
            if (buffer && layer->isShowing(buffer))
                layer->resolve();
        }
        if (storage.pictureTexture && layer->isShowingTexture(storage.pictureTexture))
            layer->resolve();
    }
    if (storage.pictureTexture)
        glDeleteTextures(1, &storage.pictureTexture);
    storage.pictureTexture = 0;
    for (GLuint& buffer : storage.buffers) {
        if (buffer)
            glDeleteRenderbuffers(1, &buffer);
        buffer = 0;
    }
    for (EGLImageKHR& image : storage.images) {
        EglDisplay::shared().destroyImage(image);
        image = EGL_NO_IMAGE_KHR;
    }
}

void EAGLSharegroup::attachLayer(GLuint renderbuffer, LayerStorage storage)
{
    auto layer = storage.layer.lock();
    for (auto it = m_layers.begin(); it != m_layers.end();) {
        auto held = it->second.layer.lock();
        // With layer A on renderbuffer 3 and B on 5, attaching A to 5 drops both entries. Entries
        // whose layer has died are swept out on the way.
        if (!held || held == layer || it->first == renderbuffer) {
            release(it->second);
            it = m_layers.erase(it);
        } else {
            ++it;
        }
    }
    m_layers[renderbuffer] = std::move(storage);
}

void EAGLSharegroup::detachRenderbuffer(GLuint renderbuffer)
{
    auto it = m_layers.find(renderbuffer);
    if (it == m_layers.end())
        return;
    release(it->second);
    m_layers.erase(it);
}

// The pointer leads into a map node: other entries may come and go, but erasing this one
// invalidates it.
EAGLSharegroup::LayerStorage* EAGLSharegroup::storageFor(GLuint renderbuffer)
{
    auto it = m_layers.find(renderbuffer);
    return it == m_layers.end() ? nullptr : &it->second;
}

std::shared_ptr<GLLayer> EAGLSharegroup::layerFor(GLuint renderbuffer) const
{
    auto it = m_layers.find(renderbuffer);
    return it == m_layers.end() ? nullptr : it->second.layer.lock();
}

} // namespace ostrel::platform
