#pragma once

// Parsing JSON that comes from outside the runtime (a page, a server, a
// package, a stored record). The parse is iterative and refuses any text
// nested deeper than a fixed bound, so neither the parse nor a later walk of
// the document that recurses into it can run the stack out, whatever the
// text holds.

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string_view>

namespace ostrel {

// Arrays and objects inside one another; what the runtime reads nests a few levels.
inline constexpr unsigned kMaxJsonDepth = 256;

namespace detail {

// Passes every event on to the document being built and stops the parse at the first array or
// object that would nest past the bound.
class DepthLimitedHandler {
public:
    DepthLimitedHandler(rapidjson::Document& document, unsigned maxDepth)
        : m_document(document)
        , m_maxDepth(maxDepth)
    {
    }

    bool Null() { return m_document.Null(); }
    bool Bool(bool value) { return m_document.Bool(value); }
    bool Int(int value) { return m_document.Int(value); }
    bool Uint(unsigned value) { return m_document.Uint(value); }
    bool Int64(std::int64_t value) { return m_document.Int64(value); }
    bool Uint64(std::uint64_t value) { return m_document.Uint64(value); }
    bool Double(double value) { return m_document.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_document.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_document.Key(text, length, copy); }
    bool StartObject() { return enter() && m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType members)
    {
        --m_depth;
        return m_document.EndObject(members);
    }
    bool StartArray() { return enter() && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements)
    {
        --m_depth;
        return m_document.EndArray(elements);
    }

private:
    bool enter() { return ++m_depth <= m_maxDepth; }

    rapidjson::Document& m_document;
    unsigned m_maxDepth;
    unsigned m_depth = 0;
};

} // namespace detail

// Parses `text` into `document`; false, with the document left null, for text that is not
// JSON or nests deeper than `maxDepth`. `Flags` adds rapidjson parse flags.
template<unsigned Flags = rapidjson::kParseDefaultFlags>
bool parseBoundedJson(rapidjson::Document& document, std::string_view text, unsigned maxDepth = kMaxJsonDepth)
{
    document.SetNull();
    bool parsed = false;
    auto generate = [&](rapidjson::Document& target) {
        detail::DepthLimitedHandler handler(target, maxDepth);
        rapidjson::MemoryStream bytes(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
        rapidjson::Reader reader;
        parsed = !reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, handler).IsError();
        return parsed;
    };
    document.Populate(generate);
    if (!parsed)
        document.SetNull();
    return parsed;
}

} // namespace ostrel
