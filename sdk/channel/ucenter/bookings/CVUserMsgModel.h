#pragma once

// One message of the message centre.

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace ostrel::channel {

struct CVUserMsgModel {
    std::string msgId;
    // Read when its text reads true; "1" after the server confirmed a read mark.
    std::string status;
    std::string title;
    std::string content;
    std::string addtime;
    std::string url;

    bool isRead() const;
    // "id" becomes `msgId`; every other key fills the member of its name.
    static CVUserMsgModel fromReply(const rapidjson::Value& dictionary);
};

} // namespace ostrel::channel
