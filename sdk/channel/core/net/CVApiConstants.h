#pragma once

// The operator API's constant table: the SDK version, the box app's scheme,
// and the relative paths with the transport each one goes through. A URL is
// always the base URL of ChannelSettings followed directly by a path.

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::channel {

struct ChannelSettings;

struct CVApiConstants {
    enum class Transport { Coded, Form, Web };
    struct Path {
        std::string_view path;
        Transport transport;
    };

    static constexpr std::string_view kSdkVersion = "4";
    static constexpr std::string_view kBoxScheme = "brundelBox://";
    static constexpr std::string_view kBoxRebatePage = "fanliURL";

    // In stored order.
    static const std::vector<Path>& paths();
    // The transport of a path of the table; Web for a path it does not hold.
    static Transport transportOf(std::string_view path);

    // Base URL + path, nothing in between.
    static std::string urlFor(const ChannelSettings& settings, std::string_view path);
    // The operator's host followed by "://", sent as the WeChat H5 pay page's referrer.
    static std::string wechatReferrer(const ChannelSettings& settings);
    // The box download page; callers append "?ag=" and the channel id.
    static std::string boxDownloadPage(const ChannelSettings& settings);
};

} // namespace ostrel::channel
