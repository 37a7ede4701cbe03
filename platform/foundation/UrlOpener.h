#pragma once

// Stands in for the system's URL opening: asking another app (or the browser) to open
// an address, and the can-open test by scheme. Nothing leaves the process on Linux: an
// opened address is recorded, and the schemes of the "installed" apps are what tests
// set (http and https, the browser's, always open). Main thread only.

#include <set>
#include <string>
#include <vector>

namespace ostrel::platform {

class UrlOpener {
public:
    static UrlOpener& shared();

    // The scheme of an address ("brundelBox" of "brundelBox://quickLogin"), compared
    // without regard to case as the system does; empty when the text has none.
    static std::string schemeOf(const std::string& url);

    // True when an installed app (or the browser) takes the address's scheme.
    bool canOpenURL(const std::string& url) const;
    // Records the address when it can be opened; answers whether it was.
    bool openURL(const std::string& url);

    const std::vector<std::string>& openedURLs() const { return m_opened; }
    void setInstalledSchemesForTesting(std::set<std::string> schemes);
    // Nothing opened, no app installed.
    void resetForTesting();

private:
    UrlOpener() = default;
    std::set<std::string> m_installed;
    std::vector<std::string> m_opened;
};

} // namespace ostrel::platform
