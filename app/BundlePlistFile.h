#pragma once

// A bundle file of deployment values that a deployment replaces one by one with
// --set FILE.KEY=VALUE: "GameInfo.plist" (the maker's game id and name, the aggregation
// SDK's product code and key) and "CV.plist" (the channel operator's app id, game id,
// app key and channel). The bundle stays read-only: the replaced file is written under
// the container's tmp directory and the main bundle answers with it from then on. Both
// files hold keys: nothing here logs a value.

#include <map>
#include <string>
#include <vector>

namespace ostrel::app {

class BundlePlistFile {
public:
    static BundlePlistFile gameInfo();
    static BundlePlistFile channelConfig();

    // Whether the key names a value of this file ("GameInfo.vtGameId", "CV.CORVANE_APPID").
    bool isKeyOf(const std::string& key) const;
    // One value by its key; false for a key the file does not hold.
    bool set(const std::string& key, const std::string& value);
    // Why the bundle's file cannot be read as the SDKs read it, in words that name it; empty when
    // it can. Its readers then go without its values, and say nothing of it.
    std::string problem() const;
    // With no value replaced, nothing; otherwise writes the bundle's file with the
    // replaced values and has the bundle answer with it. False when it cannot be written.
    bool install() const;

private:
    BundlePlistFile(std::string name, std::vector<std::string> keys);

    // The resource's name without ".plist", which is also the settings' prefix.
    std::string m_name;
    std::vector<std::string> m_keys;
    std::map<std::string, std::string> m_values;
};

} // namespace ostrel::app
