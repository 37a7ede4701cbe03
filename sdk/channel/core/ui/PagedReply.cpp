/*
 * Turns a reply dictionary into a page, giving up at the first field that cannot be read. The page
 * does not copy its rows: it points into the holder, which must outlive it and stay unchanged
 * while the rows are used.
 */
#include "sdk/channel/core/ui/PagedReply.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace ostrel::channel {

namespace {

std::optional<int> pageNumber(const Value* value)
{
    if (!value)
        return std::nullopt;
    if (value->type() == Value::Type::Integer && value->integerValue() >= std::numeric_limits<int>::min()
        && value->integerValue() <= std::numeric_limits<int>::max())
        return static_cast<int>(value->integerValue());
    // Integers outside the int range also come here and are refused below, as 3000000000 is; a
    // real loses its fraction, so 2.9 becomes 2.
    if (value->type() == Value::Type::Integer || value->type() == Value::Type::Real) {
        const double number = value->doubleValue();
        // The range check must come before the cast, because converting a double that does not fit
        // an int is undefined.
        if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(number);
    }
    if (const auto string = value->string()) {
        std::string_view text(*string);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        int number = 0;
        // Reading stops at the first character that is no digit, so " 12" and "12/30" both give
        // 12; a number too large for int is an error.
        auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        if (result.ec != std::errc())
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

} // namespace

const Value* replyMember(const Value& reply, const char* key)
{
    const Value& value = reply[key];
    return value.isNil() ? nullptr : &value;
}

std::optional<PagedReply> readPagedReply(const Value& holder, const PagedReplyKeys& keys)
{
    if (!holder.isDictionary())
        return std::nullopt;
    PagedReply page;
    const Value* lists = replyMember(holder, keys.lists);
    if (lists && lists->type() != Value::Type::Null) {
        if (!lists->isArray())
            return std::nullopt;
        page.lists = lists;
    }
    auto now = pageNumber(replyMember(holder, keys.nowPage));
    if (!now)
        return std::nullopt;
    page.nowPage = *now;
    // A null key skips the total, which then stays 0 and cannot cause a refusal.
    if (keys.totalPage) {
        auto total = pageNumber(replyMember(holder, keys.totalPage));
        if (!total)
            return std::nullopt;
        page.totalPage = *total;
    }
    return page;
}

} // namespace ostrel::channel
