#include "platform/gl/EAGLSharegroup.h"

#include <algorithm>

namespace ostrel::platform {

void EAGLSharegroup::removeMember(EGLContext context)
{
    m_members.erase(std::remove(m_members.begin(), m_members.end(), context), m_members.end());
    // With the last context gone its renderbuffers are gone too, and their names will be reused.
    if (m_members.empty())
        m_layers.clear();
}

void EAGLSharegroup::attachLayer(GLuint renderbuffer, const std::shared_ptr<GLLayer>& layer)
{
    for (auto it = m_layers.begin(); it != m_layers.end();) {
        auto held = it->second.lock();
        if (!held || held == layer)
            it = m_layers.erase(it);
        else
            ++it;
    }
    m_layers[renderbuffer] = layer;
}

std::shared_ptr<GLLayer> EAGLSharegroup::layerFor(GLuint renderbuffer) const
{
    auto it = m_layers.find(renderbuffer);
    return it == m_layers.end() ? nullptr : it->second.lock();
}

} // namespace ostrel::platform
