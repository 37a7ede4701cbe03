// Fuzz target: a reply of the account SDK's server, read as its flows read it: the JSON value,
// the top-level members as texts and the dictionary handed to the delegate. The seeds in
// corpus/account_json are replies of the fixed account API.

#include "sdk/account/net/JsonReply.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::optional<ostrel::JsonReply> reply = ostrel::JsonReply::parse(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply)
        return 0;
    (void)ostrel::JsonReply::textOf(reply->root());
    for (const char* key : {"code", "msg", "data", "token", "status"})
        (void)reply->text(key);
    (void)reply->dictionary();
    return 0;
}
