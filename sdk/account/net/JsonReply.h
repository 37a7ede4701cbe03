#pragma once

// A reply of the maker's server decoded with RapidJSON. A reply is JSON when
// its whole body is one JSON value; the SDK's flows read the top-level object's
// members as texts: a text as itself, a number as its decimal text (integers
// without a fraction, others the shortest text that reads back the same), a
// boolean as "1" or "0", an object or array as its compact JSON; null and a
// missing member read as none. The dictionary handed to delegates holds the
// members in the reply's order, those that read as none left out.

#include "sdk/account/values/AccountDictionary.h"

#include <rapidjson/document.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class JsonReply {
public:
    // Replies are small dictionaries; a value nested deeper than this is not one.
    static constexpr unsigned kMaxDepth = 256;

    // None when the bytes are not one JSON value, or nest arrays and objects past kMaxDepth.
    static std::optional<JsonReply> parse(std::string_view bytes);

    const rapidjson::Value& root() const { return *m_document; }
    bool isObject() const { return m_document->IsObject(); }
    // The member of the top-level object; null when absent or not an object.
    const rapidjson::Value* member(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    AccountDictionary dictionary() const;

    // The text of any value by the rules above; none for null.
    static std::optional<std::string> textOf(const rapidjson::Value& value);
    static std::string numberText(const rapidjson::Value& number);

private:
    explicit JsonReply(std::shared_ptr<const rapidjson::Document> document)
        : m_document(std::move(document))
    {
    }
    std::shared_ptr<const rapidjson::Document> m_document;
};

} // namespace ostrel
