/*
 * Holds a fixed table of property names and the engine strings made from it on first use. Lookups
 * by index check the range, then fill the table if needed, so no set-up call has to come first.
 */
#include "runtime/script/InternedNames.h"

namespace ostrel {

namespace {

// The order must match InternedName, since the enum value is the index: kNameOnError is 20 and
// picks "onError".
const char* const kNames[kInternedNameCount] = {
    "",         "name",      "prototype", "length",    "type",    "size",  "index",   "x",
    "y",        "width",     "height",    "left",      "right",   "top",   "bottom",  "rangeMin",
    "rangeMax", "precision", "onOpen",    "onSuccess", "onError", "onMsg", "onClose",
};

JSStringRef s_strings[kInternedNameCount];
bool s_interned = false;

} // namespace

void internPropertyNames()
{
    if (s_interned)
        return;
    for (int i = 0; i < kInternedNameCount; ++i)
        s_strings[i] = JSStringCreateWithUTF8CString(kNames[i]);
    s_interned = true;
}

JSStringRef internedName(int index)
{
    if (index < 0 || index >= kInternedNameCount)
        return nullptr;
    internPropertyNames();
    return s_strings[index];
}

const char* internedNameText(int index)
{
    return index >= 0 && index < kInternedNameCount ? kNames[index] : nullptr;
}

} // namespace ostrel
