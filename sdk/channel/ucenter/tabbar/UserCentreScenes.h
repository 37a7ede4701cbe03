#pragma once

// Registers the user centre's scenes with the scene factory, so the core screens can open
// them by identifier without knowing this layer.

#include <memory>

namespace ostrel::channel {

class SceneFactory;
struct PageServices;

// The panels get the services they send their requests through.
void registerUserCentreScenes(SceneFactory& factory, std::shared_ptr<const PageServices> services);

} // namespace ostrel::channel
