#pragma once

// The deployment values of the application: the game's entry page and package
// number, the probe host of the network monitor, the maker's app id and app key,
// the parts of the pay-notify address, whether GL calls are batched, and the
// account SDK's own settings. They live in the bundle file "AppSettings.plist"
// (a dictionary of texts, with the SDK's settings as the dictionary
// "AccountSettings") and may be replaced one by one, as the program's
// --set KEY=VALUE does. The app key and the signing key are
// secrets: nothing here logs or shows them.

#include <optional>
#include <string>

namespace ostrel::app {

// What the account SDK will be handed before its initialisation.
struct AccountSettingsValues {
    std::string apiBase;
    std::string webBase;
    std::string forumHost;
    std::string signingKey;
    std::string productCodeSuffix;
};

struct AppSettings {
    std::string entryPage;
    std::string packageNumber;
    std::string probeHost;
    std::string appId;
    std::string appKey;
    std::string payNotifyHost;
    std::string payNotifyToken;
    std::string payNotifyServer;
    std::string payNotifyProduct;
    // "YES" (or "TRUE", "1") has the game's GL calls batched into one command stream per frame.
    std::string nativeGLBatch;
    // The channel operator's API base address ("https://.../", ending in "/"); empty keeps
    // the channel SDK's own.
    std::string channelApiBase;
    // A PEM file of CA certificates trusted besides the system's (a deployment's own
    // servers); empty trusts the system's alone. Verification stays on either way.
    std::string trustedCertificates;
    AccountSettingsValues account;

    // The file's values over empty ones; none when the file is missing or is not a
    // dictionary (a key that is missing or not a text stays empty).
    static std::optional<AppSettings> load(const std::string& path);
    // The main bundle's "AppSettings.plist".
    static std::optional<AppSettings> loadFromMainBundle();

    // One value by its key in the file ("EntryPage", "AccountSettings.APIBase", ...);
    // false for a key the file does not know.
    bool set(const std::string& key, const std::string& value);

    // The address the payment's server-side notification goes to.
    std::string payNotifyURL() const;
};

} // namespace ostrel::app
