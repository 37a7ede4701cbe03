#pragma once

// Registers the user centre's scenes with the scene factory, so the core screens can open
// them by identifier without knowing this layer.

namespace ostrel::channel {

class SceneFactory;

void registerUserCentreScenes(SceneFactory& factory);

} // namespace ostrel::channel
