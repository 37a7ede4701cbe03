#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// A URL split into its parts, with dot segments already removed from the
// path. Valid exactly when it has a scheme; the parts of an invalid URL are
// all none and toString gives back the text as it was given.
class Url {
public:
    Url() = default;
    explicit Url(std::string_view text) { assign(text); }

    void initEmpty();
    void assign(std::string_view text);
    // The reference resolved against the base; a reference that is itself a
    // valid URL is the result unchanged.
    static Url resolve(std::string_view base, std::string_view reference);

    // scheme "://" host "/" path ["?" query]; the fragment is never written.
    std::string toString() const;
    // Cuts the path after its last '/'; a path without one becomes none.
    void removeLastPathSegment();

    bool isValid() const { return m_scheme.has_value(); }
    // Lower case.
    const std::optional<std::string>& scheme() const { return m_scheme; }
    // User information, host and port; lower case after the first '@'.
    const std::optional<std::string>& host() const { return m_host; }
    // Without its leading '/'.
    const std::optional<std::string>& path() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

private:
    std::string m_text;
    std::optional<std::string> m_scheme;
    std::optional<std::string> m_host;
    std::optional<std::string> m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

bool startsWith(std::string_view text, std::string_view prefix);
// "http://" or "https://" in any letter case.
bool isHttpUrl(std::string_view text);
// Position of the extension's '.', or the text's size when the last segment
// has none.
std::size_t findExtension(std::string_view path);
// The part after the last '/'; empty when there is no '/'.
std::string fileNameOf(std::string_view path);
// The URL as a log line may show it: every query value, the fragment and any user
// information before the host become "***", query keys stay. Page and API addresses
// carry login tokens and signatures in their queries, so no URL reaches a log otherwise.
std::string urlForLog(std::string_view url);

} // namespace ostrel
