#pragma once

// Reading one page of a paged list's reply: the array of rows and the page numbers, from the
// reply's top level or from a dictionary inside it. A reply that cannot be read as a page (a
// row list that is no array, page numbers missing or not numbers) is refused as a whole, so
// the list keeps its rows instead of showing half a page.

#include "sdk/channel/core/state/Value.h"

#include <optional>

namespace ostrel::channel {

struct PagedReply {
    // The rows; null when the reply has none (an empty page).
    const Value* lists = nullptr;
    int nowPage = 0;
    // Only when asked for.
    int totalPage = 0;
};

struct PagedReplyKeys {
    const char* lists = "lists";
    const char* nowPage = "now_page";
    // Null when the page does not read the total.
    const char* totalPage = "total_page";
};

// `holder` is the dictionary the keys are read from. A missing or null row list is an empty
// page; a page number is an integer or a text of digits.
std::optional<PagedReply> readPagedReply(const Value& holder, const PagedReplyKeys& keys = {});

// The value of the key when the reply is a dictionary holding it; null otherwise.
const Value* replyMember(const Value& reply, const char* key);

} // namespace ostrel::channel
