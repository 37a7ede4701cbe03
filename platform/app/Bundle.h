#pragma once

// Stands in for the main bundle: the read-only resource directory shipped with
// the program and the values of its Info.plist, read with libplist.

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel::platform {

class Bundle {
public:
    static Bundle& main();

    // OSTREL_BUNDLE, else "bundle" beside the program's folder or in it,
    // else $OSTREL_SOURCE_DIR/resources/bundle. Empty when none exists.
    std::string resourcePath();
    // String value of a top-level Info.plist key; empty when absent.
    std::string infoValue(const std::string& key);
    // The strings of a top-level Info.plist array; empty when absent or not an
    // array. Items that are not strings are skipped.
    std::vector<std::string> infoArray(const std::string& key);
    // Full path of name.type inside the bundle, empty when the file is missing.
    // Names that would leave the bundle directory are refused.
    // A file named by setResourceOverride is answered with its replacement.
    std::string pathForResource(const std::string& name, const std::string& type);
    // Has name.type answered with a file outside the bundle: a deployment's own copy of
    // one bundle file, which the host writes (the bundle itself stays read-only). An
    // empty path removes the replacement.
    void setResourceOverride(const std::string& name, const std::string& type, std::string path);

    std::string bundleName() { return infoValue("CFBundleName"); }
    std::string bundleIdentifier() { return infoValue("CFBundleIdentifier"); }
    std::string shortVersion() { return infoValue("CFBundleShortVersionString"); }
    std::string bundleVersion() { return infoValue("CFBundleVersion"); }

    // Forget the resolved path and cached values so the next call looks again.
    void resetForTesting();

private:
    Bundle() = default;
    void loadLocked();

    std::mutex m_mutex;
    bool m_loaded = false;
    std::string m_path;
    std::map<std::string, std::string> m_info;
    std::map<std::string, std::vector<std::string>> m_infoArrays;
    std::map<std::string, std::string> m_overrides;
};

} // namespace ostrel::platform
