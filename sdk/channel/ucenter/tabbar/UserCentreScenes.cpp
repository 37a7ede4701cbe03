#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"

#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

namespace ostrel::channel {

void registerUserCentreScenes(SceneFactory& factory)
{
    factory.registerScene(CVSuWebVC::kStoryboard, CVSuWebVC::kClassName, [] { return std::make_shared<CVSuWebVC>(); });
}

} // namespace ostrel::channel
