#pragma once

// The base of the reply models the account and pay requests hand their callers, and the one
// reader that fills a model from its field table. Each model lists its reply keys beside the
// fields they fill ({"z", &GetMyPtbResult::code}, ...); a key "data.id" reads "id" inside
// "data". Values are kept as they came (a status may be the number 1 or the text "1"); a
// missing key leaves its field nil. Never log a model: LoginResult echoes the password.

#include "sdk/channel/core/state/Value.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ostrel::channel {

struct CVBaseResponse {
    Value code;
    Value mesage;

    // Always an empty model, whatever it is given.
    static CVBaseResponse responseWithDic(const Value&) { return {}; }
};

// One reply key and the field it fills: a value as it came, a boolean by the value's boolean
// reading, a text by "%@" (nil gives "(null)"), or a list of models read with their own table
// from the entries of an array (a list that is optional stays none when the value is no array).
template<class Model>
class ReplyField {
public:
    ReplyField(const char* key, Value Model::*field)
        : m_key(key)
        , m_field(field)
    {
    }
    ReplyField(const char* key, bool Model::*field)
        : m_key(key)
        , m_field(field)
    {
    }
    ReplyField(const char* key, std::string Model::*field)
        : m_key(key)
        , m_field(field)
    {
    }
    template<std::size_t N>
    ReplyField(const char* key, std::vector<Model> Model::*field, const ReplyField (&items)[N])
        : m_key(key)
        , m_field(field)
        , m_items(items)
        , m_itemCount(N)
    {
    }
    template<std::size_t N>
    ReplyField(const char* key, std::optional<std::vector<Model>> Model::*field, const ReplyField (&items)[N])
        : m_key(key)
        , m_field(field)
        , m_items(items)
        , m_itemCount(N)
    {
    }

    std::string_view key() const { return m_key; }
    void read(const Value& reply, Model& model) const;

private:
    using List = std::vector<Model>;
    std::string_view m_key;
    std::variant<Value Model::*, bool Model::*, std::string Model::*, List Model::*, std::optional<List> Model::*>
        m_field;
    const ReplyField* m_items = nullptr;
    std::size_t m_itemCount = 0;
};

// Fills the model's fields from the reply by the table.
template<class Model>
void readReply(const Value& reply, std::span<const ReplyField<Model>> fields, Model& model)
{
    for (const ReplyField<Model>& field : fields)
        field.read(reply, model);
}

// The base of every model but CVBaseResponse itself: responseWithDic reads the model's table.
template<class Model>
struct ReplyModel : CVBaseResponse {
    static Model responseWithDic(const Value& reply)
    {
        Model model;
        readReply<Model>(reply, Model::fields(), model);
        return model;
    }
};

template<class Model>
void ReplyField<Model>::read(const Value& reply, Model& model) const
{
    const Value* value = &reply;
    std::string_view path = m_key;
    for (;;) {
        const std::size_t dot = path.find('.');
        value = &(*value)[path.substr(0, dot)];
        if (dot == std::string_view::npos)
            break;
        path.remove_prefix(dot + 1);
    }
    const std::span<const ReplyField> items(m_items, m_itemCount);
    auto readList = [&](List& list) {
        for (const Value& entry : *value->asArray()) {
            Model item;
            readReply<Model>(entry, items, item);
            list.push_back(std::move(item));
        }
    };
    std::visit(
        [&](auto field) {
            using Field = std::remove_reference_t<decltype(model.*field)>;
            if constexpr (std::is_same_v<Field, Value>) {
                model.*field = *value;
            } else if constexpr (std::is_same_v<Field, bool>) {
                model.*field = value->boolValue();
            } else if constexpr (std::is_same_v<Field, std::string>) {
                model.*field = value->description();
            } else if constexpr (std::is_same_v<Field, List>) {
                if (value->isArray())
                    readList(model.*field);
            } else if (value->isArray()) {
                readList((model.*field).emplace());
            }
        },
        m_field);
}

} // namespace ostrel::channel
