#pragma once

// Property names used on hot paths, made once per process and never released.
// Bindings call script callbacks by index (onSuccess, onError, ...).

#include <JavaScriptCore/JavaScript.h>

namespace ostrel {

enum InternedName : int {
    kNameEmpty = 0,
    kNameName = 1,
    kNamePrototype = 2,
    kNameLength = 3,
    kNameType = 4,
    kNameSize = 5,
    kNameIndex = 6,
    kNameX = 7,
    kNameY = 8,
    kNameWidth = 9,
    kNameHeight = 10,
    kNameLeft = 11,
    kNameRight = 12,
    kNameTop = 13,
    kNameBottom = 14,
    kNameRangeMin = 15,
    kNameRangeMax = 16,
    kNamePrecision = 17,
    kNameOnOpen = 18,
    kNameOnSuccess = 19,
    kNameOnError = 20,
    kNameOnMsg = 21,
    kNameOnClose = 22,
    kInternedNameCount = 23,
};

// Makes the table on first call; later calls do nothing.
void internPropertyNames();
// The script string of an index, or null outside the table.
JSStringRef internedName(int index);
// The UTF-8 text of an index, or null outside the table.
const char* internedNameText(int index);

} // namespace ostrel
