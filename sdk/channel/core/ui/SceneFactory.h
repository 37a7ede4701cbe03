#pragma once

// The SDK's screens and panels as code: makers registered by identifier (the class
// name), standing in for the scenes of the "CVSDK" storyboards and the interface file
// of each panel. A maker builds the views, outlets and tags a screen needs. The layers
// above core register theirs, so core reaches user-centre screens only through here.

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace ostrel::channel {

class SceneFactory {
public:
    using SceneMaker = std::function<std::shared_ptr<platform::ViewController>()>;
    using ViewMaker = std::function<std::shared_ptr<platform::View>()>;

    // The SDK's one registry, like its other shared state; the entry's, which the screens get
    // through its services.
    static SceneFactory& shared();

    // A later registration of the same name replaces the earlier one.
    void registerScene(const std::string& storyboard, const std::string& identifier, SceneMaker maker);
    void registerView(const std::string& name, ViewMaker maker);

    // A new controller of the scene, null when no maker has that identifier.
    std::shared_ptr<platform::ViewController> instantiate(const std::string& storyboard,
                                                          const std::string& identifier) const;
    // A new view from the interface file of that name, null when there is none.
    std::shared_ptr<platform::View> loadView(const std::string& name) const;

    template<typename T>
    std::shared_ptr<T> scene(const std::string& storyboard) const
    {
        return std::dynamic_pointer_cast<T>(instantiate(storyboard, T::kClassName));
    }

private:
    SceneFactory() = default;
    std::map<std::pair<std::string, std::string>, SceneMaker> m_scenes;
    std::map<std::string, ViewMaker> m_views;
};

// A view class's panel from the interface file named after it (T::kClassName); null when
// none is registered.
template<typename T>
std::shared_ptr<T> ViewFromXib(const SceneFactory& factory)
{
    return std::dynamic_pointer_cast<T>(factory.loadView(T::kClassName));
}

} // namespace ostrel::channel
