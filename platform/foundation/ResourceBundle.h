#pragma once

// Stands in for a bundle other than the main one: a directory of resources with
// an Info.plist, found by path or by the identifier in its Info.plist among the
// frameworks the main bundle ships (<main bundle>/Frameworks/*), and its
// localised strings ("<table>.strings", an XML property list of key to text).
// Sits on libplist. Reads the disk at each call; main thread only.

#include <optional>
#include <string>

namespace ostrel::platform {

class ResourceBundle {
public:
    static std::optional<ResourceBundle> bundleWithIdentifier(const std::string& identifier);
    // None when the path is not a directory.
    static std::optional<ResourceBundle> bundleWithPath(const std::string& path);

    const std::string& bundlePath() const { return m_path; }
    // Full path of name.type inside the bundle, empty when missing; names that would leave
    // the bundle are refused.
    std::string pathForResource(const std::string& name, const std::string& type) const;
    // The table's text for the key; else the value, or the key when the value is empty.
    std::string localizedString(const std::string& key, const std::string& value, const std::string& table) const;

private:
    explicit ResourceBundle(std::string path)
        : m_path(std::move(path))
    {
    }
    std::string m_path;
};

} // namespace ostrel::platform
