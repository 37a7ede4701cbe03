#pragma once

// One field value or key of an indexedDB record as the database sees it.
// Numbers and strings are bound with their own SQLite type (numbers keep full
// precision); null is SQL NULL. Booleans, objects and arrays are bound as a
// BLOB holding their JSON text: the BLOB type is what tells them from a
// string on the way back, so each reads back as what was put. Undefined is
// never written, as JSON leaves it out; a value that has no JSON text (a
// cycle, a throwing getter) is Other, and a record holding one is refused.
// An ArrayBuffer or typed array is Binary: its bytes whole, in a BLOB that
// begins with kBinaryMark and the array's type, which no JSON text can begin
// with; it reads back as an array of the same type.
//
// A value put whole under a key of its own (a string, a number, an array, an ArrayBuffer or
// typed array) is one field of the column kWholeValueColumn beside the key: its row reads back
// as that value alone.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

struct IDBValue {
    enum Kind { Undefined, Null, Number, Boolean, String, Json, Binary, Other };
    // The start of a Binary BLOB; the byte after it is the array's type.
    static constexpr std::string_view kBinaryMark {"\0OSTB", 5};
    // The column of a value stored whole; no page names a field so.
    static constexpr std::string_view kWholeValueColumn {"\x01"
                                                         "value"};

    Kind kind = Undefined;
    double number = 0;
    bool boolean = false;
    // The string, the JSON text of a Json value, or the BLOB of a Binary one.
    std::string text;

    static IDBValue fromNumber(double value) { return {Number, value, false, {}}; }
    static IDBValue fromBool(bool value) { return {Boolean, 0, value, {}}; }
    static IDBValue fromString(std::string value) { return {String, 0, false, std::move(value)}; }
    static IDBValue fromJson(std::string json) { return {Json, 0, false, std::move(json)}; }
    // `blob` is kBinaryMark, the array's type byte and the bytes.
    static IDBValue fromBinary(std::string blob) { return {Binary, 0, false, std::move(blob)}; }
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
