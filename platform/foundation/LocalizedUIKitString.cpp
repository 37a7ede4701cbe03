#include "platform/foundation/LocalizedUIKitString.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/UserDefaults.h"

#include <optional>
#include <vector>

namespace ostrel::platform {

namespace {

// The framework names its older lprojs after languages, not codes, so the preferred entry is
// mapped by substring, first match wins; an entry matching none names the lproj itself.
std::string lprojName(const std::string& language)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"zh-Hans", "zh_CN"}, {"en", "English"}, {"fr", "French"},  {"zh-Hant", "zh_TW"},
        {"ja", "Japanese"},   {"es", "Spanish"}, {"it", "Italian"}, {"de", "German"},
    };
    for (const auto& [part, name] : kNames) {
        if (language.find(part) != std::string::npos)
            return name;
    }
    return language;
}

} // namespace

std::string localizedUIKitString(const std::string& key)
{
    std::optional<ResourceBundle> framework = ResourceBundle::bundleWithIdentifier("com.apple.UIKit");
    if (!framework)
        return key;
    std::optional<std::vector<std::string>> languages = UserDefaults("").stringArrayForKey("AppleLanguages");
    std::string first = languages && !languages->empty() ? languages->front() : std::string();
    std::optional<ResourceBundle> table = ResourceBundle::bundleWithPath(
        framework->pathForResource(lprojName(first), "lproj"));
    if (!table)
        return key;
    return table->localizedString(key, "", "Localizable");
}

} // namespace ostrel::platform
