#pragma once

// Stands in for the application delegate protocol: the events the application hands its
// delegate on the main thread. Every method has the system's neutral default, so a delegate
// overrides only what it handles. Plain C++; the values the phone passes as objects travel
// as text maps or bytes here.

#include "platform/app/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class Application;
class Window;

// The orientation masks of the system (portrait 2, all but upside down 26, all 30).
enum InterfaceOrientationMask : std::uint32_t {
    InterfaceOrientationMaskPortrait = 1u << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    InterfaceOrientationMaskLandscapeRight = 1u << 3,
    InterfaceOrientationMaskLandscapeLeft = 1u << 4,
    InterfaceOrientationMaskLandscape = (1u << 3) | (1u << 4),
    InterfaceOrientationMaskAll = 30,
    InterfaceOrientationMaskAllButUpsideDown = 26,
};

struct UserActivity {
    std::string activityType;
    std::string webpageURL;
};

// What the system hands with a continued user activity: called with the objects that take
// the activity over, by whoever continues it.
using RestorationHandler = std::function<void(const std::vector<std::string>&)>;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunchingWithOptions(Application&, const UserInfo& /*options*/) { return true; }
    virtual void applicationWillResignActive(Application&) { }
    virtual void applicationDidEnterBackground(Application&) { }
    virtual void applicationWillEnterForeground(Application&) { }
    virtual void applicationDidBecomeActive(Application&) { }
    virtual void applicationWillTerminate(Application&) { }
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::vector<std::uint8_t>&) { }
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& /*error*/) { }
    virtual void didReceiveRemoteNotification(Application&, const UserInfo& /*userInfo*/) { }
    virtual std::uint32_t supportedInterfaceOrientationsForWindow(Application&, const std::shared_ptr<Window>&)
    {
        return InterfaceOrientationMaskAll;
    }
    virtual bool continueUserActivity(Application&, const UserActivity&, const RestorationHandler& /*restoration*/)
    {
        return false;
    }
    virtual bool handleOpenURL(Application&, const std::string& /*url*/) { return false; }
    virtual bool openURLSourceApplication(Application&, const std::string& /*url*/,
                                          const std::string& /*sourceApplication*/, const UserInfo& /*annotation*/)
    {
        return false;
    }
    virtual bool openURLOptions(Application&, const std::string& /*url*/, const UserInfo& /*options*/) { return false; }
    virtual void applicationDidReceiveMemoryWarning(Application&) { }

    // The window the application shows; the delegate's property.
    virtual std::shared_ptr<Window> window() const { return nullptr; }
};

} // namespace ostrel::platform
