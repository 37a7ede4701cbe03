#pragma once

// The channel SDK's fixed values that a build may replace: where the
// operator's API lives, the body codec's key alphabet, the caps on replies,
// the box app that may hand over a quick login, and the signing key of the
// web-page arguments. Set once by the host before the SDK's first call; tests
// replace them. The signing key is a secret: never logged.

#include <cstddef>
#include <string>

namespace ostrel::channel {

struct ChannelSettings {
    // Ends in "/"; every request URL is this followed by a relative path.
    // https with verified peers: requests carry passwords, identity numbers and payments.
    std::string apiBaseUrl = "https://sdkapi.corvanegame.com/sdkapicoupon2/";
    // The operator's host, shared by the download page and the WeChat H5 referrer.
    std::string operatorHost = "sdkapi.corvanegame.com";
    // 64 entries of one UTF-16 code unit each, shared with the operator's server.
    std::u16string alphabet = u"Kq7Xm2ZbR9tLwP4sNc8VyH1fJd6GkT3aQe5UoBz0MiWrEx-CvYnSgAl_hFjDpIuO";
    // An inflated reply past this is refused: a small body may inflate a thousandfold.
    std::size_t maxInflatedReply = 16u << 20;
    // Reply bodies are read up to this many bytes; a longer one is a transport failure.
    std::size_t maxReplyBody = 4u << 20;
    // The only source application whose quick-login hand-over is accepted.
    std::string boxAppIdentifier = "com.brundel.box";
    // The scheme of the payment app a WeChat H5 pay page hands its payment to; the web pay
    // page gives navigations to it to the system to open, and loads nothing but web pages.
    std::string wechatPayScheme = "weixin";
    // The 9-character key that signs the web-page URL arguments.
    std::string webSigningKey = "cV7sKd2Qx";
    // The 12-character key that signs the user centre's task page address; a secret too.
    std::string taskPageKey = "rW4tQ9mZc2Kp";
    // The outside customer-service chat page the user centre opens.
    std::string serviceChatUrl = "https://chat.corvanegame.com/kefu";

    // The entry's; the screens and requests get them through its services.
    static ChannelSettings& shared();
};

} // namespace ostrel::channel
