#include "sdk/channel/core/ui/PagedReply.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace ostrel::channel {

namespace {

std::optional<int> pageNumber(const rapidjson::Value* value)
{
    if (!value)
        return std::nullopt;
    if (value->IsInt())
        return value->GetInt();
    if (value->IsNumber()) {
        const double number = value->GetDouble();
        if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(number);
    }
    if (value->IsString()) {
        std::string_view text(value->GetString(), value->GetStringLength());
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        int number = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        if (result.ec != std::errc())
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

} // namespace

const rapidjson::Value* replyMember(const rapidjson::Value& reply, const char* key)
{
    if (!reply.IsObject())
        return nullptr;
    auto found = reply.FindMember(key);
    return found == reply.MemberEnd() ? nullptr : &found->value;
}

std::optional<PagedReply> readPagedReply(const rapidjson::Value& holder, const PagedReplyKeys& keys)
{
    if (!holder.IsObject())
        return std::nullopt;
    PagedReply page;
    const rapidjson::Value* lists = replyMember(holder, keys.lists);
    if (lists && !lists->IsNull()) {
        if (!lists->IsArray())
            return std::nullopt;
        page.lists = lists;
    }
    auto now = pageNumber(replyMember(holder, keys.nowPage));
    if (!now)
        return std::nullopt;
    page.nowPage = *now;
    if (keys.totalPage) {
        auto total = pageNumber(replyMember(holder, keys.totalPage));
        if (!total)
            return std::nullopt;
        page.totalPage = *total;
    }
    return page;
}

} // namespace ostrel::channel
