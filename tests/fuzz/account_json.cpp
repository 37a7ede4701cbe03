// Fuzz target: a reply of the account SDK's server, read as its flows read it: the JSON value,
// the top-level members as texts and the dictionary handed to the delegate. A reply that
// RapidJSON itself takes and that nests within the reader's bound must be taken: a text wrongly
// refused is a finding as much as a crash. The seeds in corpus/account_json are replies of the
// fixed account API.

#include "sdk/account/net/JsonReply.h"
#include "tests/fuzz/JsonDepth.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<ostrel::JsonReply> reply = ostrel::JsonReply::parse(text);
    if (!reply) {
        std::optional<unsigned> depth = ostrel::fuzz::rapidJsonDepth(text);
        if (depth && *depth <= ostrel::JsonReply::kMaxDepth)
            std::abort();
        return 0;
    }
    (void)ostrel::JsonReply::textOf(reply->root());
    for (const char* key : {"code", "msg", "data", "token", "status"})
        (void)reply->text(key);
    (void)reply->dictionary();
    return 0;
}
