#pragma once

// One field value or key of an indexedDB record as the database sees it.
// Numbers and strings are bound with their own SQLite type (numbers keep full
// precision); null is SQL NULL. Booleans, objects and arrays are bound as a
// BLOB holding their JSON text: the BLOB type is what tells them from a
// string on the way back, so each reads back as what was put. Undefined is
// never written, as JSON leaves it out; a value that has no JSON text (a
// cycle, a throwing getter) is Other, and a record holding one is refused.

#include <string>
#include <utility>
#include <vector>

namespace ostrel {

struct IDBValue {
    enum Kind { Undefined, Null, Number, Boolean, String, Json, Other };

    Kind kind = Undefined;
    double number = 0;
    bool boolean = false;
    // The string, or the JSON text of a Json value.
    std::string text;

    static IDBValue fromNumber(double value) { return {Number, value, false, {}}; }
    static IDBValue fromBool(bool value) { return {Boolean, 0, value, {}}; }
    static IDBValue fromString(std::string value) { return {String, 0, false, std::move(value)}; }
    static IDBValue fromJson(std::string json) { return {Json, 0, false, std::move(json)}; }
    static IDBValue null() { return {Null, 0, false, {}}; }
    static IDBValue other() { return {Other, 0, false, {}}; }

    // A field that is written into its column.
    bool storable() const { return kind != Undefined && kind != Other; }
    // A value that can name a row.
    bool isKey() const { return kind == Number || kind == Boolean || kind == String || kind == Json; }
};

// Field name and value, in the order the script engine lists the object's names.
using IDBFields = std::vector<std::pair<std::string, IDBValue>>;

} // namespace ostrel
