#pragma once

// One field value or key of an indexedDB record as the database sees it:
// numbers, booleans and strings are stored (bound with their own SQLite
// type, so numbers keep full precision); null and the other script kinds
// (undefined, objects, arrays) are never written.

#include <string>
#include <utility>
#include <vector>

namespace ostrel {

struct IDBValue {
    enum Kind { Undefined, Null, Number, Boolean, String, Other };

    Kind kind = Undefined;
    double number = 0;
    bool boolean = false;
    std::string text;

    static IDBValue fromNumber(double value) { return {Number, value, false, {}}; }
    static IDBValue fromBool(bool value) { return {Boolean, 0, value, {}}; }
    static IDBValue fromString(std::string value) { return {String, 0, false, std::move(value)}; }
    static IDBValue null() { return {Null, 0, false, {}}; }
    static IDBValue other() { return {Other, 0, false, {}}; }

    bool storable() const { return kind == Number || kind == Boolean || kind == String; }
};

// Field name and value, in the order the script engine lists the object's names.
using IDBFields = std::vector<std::pair<std::string, IDBValue>>;

} // namespace ostrel
