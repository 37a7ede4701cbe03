#pragma once

// The one way a reply becomes a model: each model lists its reply keys beside the fields they
// fill ({"z", &GetMyPtbResult::code}, ...), and readReply fills a model from that list. A key
// "data.id" reads "id" inside "data"; a missing key reads as nil, and each field says how it
// reads a value: as it came, as a boolean, as a text by "%@", by a reading of its own, or as
// a list of models read with their own table.

#include "sdk/channel/core/state/Value.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::channel {

template<class Model>
class ReplyField {
public:
    ReplyField(const char* key, Value Model::*field)
        : ReplyField(key, field, &asItCame)
    {
    }
    ReplyField(const char* key, bool Model::*field)
        : ReplyField(key, field, &booleanOf)
    {
    }
    // "%@" of the value: a missing key gives "(null)".
    ReplyField(const char* key, std::string Model::*field)
        : ReplyField(key, field, &descriptionOf)
    {
    }
    template<class Field>
    ReplyField(const char* key, Field Model::*field, Field (*read)(const Value&))
        : m_key(key)
        , m_read([field, read](const Value& value, Model& model) { model.*field = read(value); })
    {
    }
    // Every entry of an array read with the items' table; anything but an array leaves the list
    // empty, and an optional list none.
    template<class Item, std::size_t N>
    ReplyField(const char* key, std::vector<Item> Model::*field, const ReplyField<Item> (&items)[N])
        : m_key(key)
        , m_read([field, table = std::span<const ReplyField<Item>>(items)](const Value& value, Model& model) {
            if (value.isArray())
                appendItems(value, table, model.*field);
        })
    {
    }
    template<class Item, std::size_t N>
    ReplyField(const char* key, std::optional<std::vector<Item>> Model::*field, const ReplyField<Item> (&items)[N])
        : m_key(key)
        , m_read([field, table = std::span<const ReplyField<Item>>(items)](const Value& value, Model& model) {
            if (value.isArray())
                appendItems(value, table, (model.*field).emplace());
        })
    {
    }

    std::string_view key() const { return m_key; }
    void read(const Value& reply, Model& model) const;

private:
    static Value asItCame(const Value& value) { return value; }
    static bool booleanOf(const Value& value) { return value.boolValue(); }
    static std::string descriptionOf(const Value& value) { return value.description(); }
    template<class Item>
    static void appendItems(const Value& array, std::span<const ReplyField<Item>> table, std::vector<Item>& list);

    std::string_view m_key;
    std::function<void(const Value&, Model&)> m_read;
};

// Fills the model's fields from the reply by the table.
template<class Model>
void readReply(const Value& reply, std::span<const ReplyField<Model>> fields, Model& model)
{
    for (const ReplyField<Model>& field : fields)
        field.read(reply, model);
}

// A model read by its own table, `Model::fields()`.
template<class Model>
Model readModel(const Value& reply)
{
    Model model;
    readReply<Model>(reply, Model::fields(), model);
    return model;
}

// The array's dictionaries read as models, in order; entries that are no dictionary are
// skipped, and anything but an array gives none.
template<class Model>
std::vector<Model> readModels(const Value& array)
{
    std::vector<Model> models;
    if (const Value::Array* entries = array.asArray()) {
        for (const Value& entry : *entries) {
            if (entry.isDictionary())
                models.push_back(readModel<Model>(entry));
        }
    }
    return models;
}

// The array's dictionaries as they came, for rows a page reads by key; entries that are no
// dictionary are skipped, and anything but an array gives none.
inline std::vector<Value> dictionariesOf(const Value& array)
{
    std::vector<Value> rows;
    if (const Value::Array* entries = array.asArray()) {
        for (const Value& entry : *entries) {
            if (entry.isDictionary())
                rows.push_back(entry);
        }
    }
    return rows;
}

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
    m_read(*value, model);
}

template<class Model>
template<class Item>
void ReplyField<Model>::appendItems(const Value& array, std::span<const ReplyField<Item>> table,
                                    std::vector<Item>& list)
{
    for (const Value& entry : *array.asArray()) {
        Item item;
        readReply<Item>(entry, table, item);
        list.push_back(std::move(item));
    }
}

} // namespace ostrel::channel
