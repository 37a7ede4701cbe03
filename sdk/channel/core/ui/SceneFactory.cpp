/*
 * Keeps two tables of maker functions, scenes under a storyboard and identifier pair and views
 * under a name, and runs the matching maker on each request. Nothing built is kept here, so
 * registration has to come before the first lookup that needs it.
 */
#include "sdk/channel/core/ui/SceneFactory.h"

namespace ostrel::channel {

void SceneFactory::registerScene(const std::string& storyboard, const std::string& identifier, SceneMaker maker)
{
    m_scenes[{storyboard, identifier}] = std::move(maker);
}

void SceneFactory::registerView(const std::string& name, ViewMaker maker)
{
    m_views[name] = std::move(maker);
}

std::shared_ptr<platform::ViewController> SceneFactory::instantiate(const std::string& storyboard,
                                                                    const std::string& identifier) const
{
    auto found = m_scenes.find({storyboard, identifier});
    // An empty maker counts as unregistered, since calling an empty std::function throws.
    return found == m_scenes.end() || !found->second ? nullptr : found->second();
}

std::shared_ptr<platform::View> SceneFactory::loadView(const std::string& name) const
{
    auto found = m_views.find(name);
    return found == m_views.end() || !found->second ? nullptr : found->second();
}

} // namespace ostrel::channel
