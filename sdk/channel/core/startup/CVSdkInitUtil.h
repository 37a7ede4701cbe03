#pragma once

// The start-up utility: at launch it asks for the shared URL cache the SDK's pages want and
// sends the SDK-information query; an answer with an update address marks the SDK outdated,
// puts up the update prompt and makes every later login refuse with -10. The address is
// opened outside the application, so only an http or https address counts as an update;
// anything else shows nothing and blocks no login. At most one prompt stands on the key
// window. Main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::channel {

struct ChannelServices;

// The shared URL cache asked for at start-up. The SDK's HTTP client keeps no cache of its
// own, so the request is recorded (and logged) for whoever hosts one.
struct UrlCacheSettings {
    std::uint64_t memoryCapacity = 0;
    std::uint64_t diskCapacity = 0;
    std::string diskPath;
};

class CVSdkInitUtil {
public:
    static constexpr std::uint64_t kMemoryCapacity = 4 * 1024 * 1024;
    static constexpr std::uint64_t kDiskCapacity = 32 * 1024 * 1024;

    static CVSdkInitUtil& sharedInstance();

    // Asks for the SDK information through the services' hand-over.
    void initDidFinishLaunchingWithOptions(const ChannelServices& services);
    // Puts up the update prompt, or brings the one already up to the front.
    void showAlterView();

    const std::optional<std::string>& updateUrl() const { return m_updateUrl; }
    void setUpdateUrl(std::optional<std::string> url) { m_updateUrl = std::move(url); }
    // The update address when there is one that may be opened: an http or https URL.
    std::optional<std::string> pendingUpdateUrl() const;
    static bool isUpdateAddress(const std::string& text);

    const std::optional<UrlCacheSettings>& sharedURLCache() const { return m_urlCache; }

    // Forgets the address and the cache request.
    void resetForTesting();

private:
    CVSdkInitUtil() = default;
    std::optional<std::string> m_updateUrl;
    std::optional<UrlCacheSettings> m_urlCache;
};

// The update prompt: a box with a text and a button that opens the update address outside.
class CVUpdateView : public platform::View {
public:
    static constexpr const char* kClassName = "CVUpdateView";
    static constexpr double kWidth = 280;
    static constexpr double kHeight = 160;

    // Opens the utility's update address when tapped.
    static std::shared_ptr<CVUpdateView> make(const CVSdkInitUtil& util);
    explicit CVUpdateView(const CVSdkInitUtil& util);

    std::shared_ptr<platform::Label> titleL() const { return m_titleL; }
    std::shared_ptr<platform::Button> updateBtn() const { return m_updateBtn; }
    // Asks the system to open the utility's update address.
    void goToUrl();

private:
    const CVSdkInitUtil& m_util;
    std::shared_ptr<platform::Label> m_titleL;
    std::shared_ptr<platform::Button> m_updateBtn;
};

} // namespace ostrel::channel
