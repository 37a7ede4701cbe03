#pragma once

// The rows of a list whose id a page later sends back (a gift it claims, a comment it likes or
// answers, a message it marks read, a coupon it claims or pays with, a sub-account it renames
// or logs in as). A row whose id is no number and no text would go out with an empty id, which
// a server may read as "none" (a reply filed as a new comment) or as "all" (every coupon
// claimed): such a row is dropped when the page reads the list, as a sub-account without its
// account is refused, and the log names the list's path.

#include "sdk/channel/core/state/Value.h"

#include <string_view>

namespace ostrel::channel {

// A number (not a boolean) or a text that is not empty.
bool isRowId(const Value& id);

// The array's dictionaries whose value under `idKey` is a row id, in order. Entries that are
// no dictionary or have no such id are left out, with one log line for the list saying how
// many; anything but an array gives an empty array.
Value rowsWithIds(const Value& array, std::string_view idKey, std::string_view path);

} // namespace ostrel::channel
