#pragma once

// Stands in for the keychain's generic-password items: a text per service and
// account, kept in one property-list file under Library that only the user can
// read or write (mode 0600). The file is read at each call and replaced
// through a temporary file of the same mode and a rename, so a crash leaves
// the old or the new items, never half of each, and never a readable copy.
// Secrets live here and nowhere else. Sits on libplist. Any thread.
//
// A damaged file never ends the process. One that cannot be read as the items' dictionary
// (garbage, cut short, empty, a directory in its place) reads as no items, and the next write
// first renames it to "<file>.damaged" (never deleting it) and then starts a new file. A text
// holding a NUL byte, which the library cannot hand over whole, reads up to it. Each is named
// once to the problem sink.

#include <functional>
#include <optional>
#include <string>

namespace ostrel::platform {

class Keychain {
public:
    // None when there is no such item.
    static std::optional<std::string> item(const std::string& service, const std::string& account);
    // False when the file could not be written, or the text holds a NUL byte (the file cannot
    // keep one).
    static bool setItem(const std::string& service, const std::string& account, const std::string& text);
    // True when no such item is left.
    static bool removeItem(const std::string& service, const std::string& account);

    // <Library>/Keychain/items.plist.
    static std::string path();

    // Where the lines that name a damaged keychain file go (none: they wait for a sink). The
    // hosts log them as WARNING lines.
    static void setProblemSink(std::function<void(const std::string& line)> sink);
};

} // namespace ostrel::platform
