#pragma once

// Parsing JSON that comes from outside (a page, a server, a package, a stored
// record, a reply of the SDKs' servers) with RapidJSON. The parse is iterative
// and keeps nothing of a text nested deeper than a fixed bound, so neither the
// parse nor a later walk of the document that recurses into it can run the
// stack out, whatever the text holds. A text that is both too deep and broken
// is reported as broken, where the reader stopped.

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string_view>

namespace ostrel::platform {

// Arrays and objects inside one another; what the runtime reads nests a few levels.
inline constexpr unsigned kMaxJsonDepth = 256;

// How a parse ended: the reader's own error and where it stopped, or a well-formed text that
// nests too deeply.
struct BoundedJsonResult {
    rapidjson::ParseResult syntax;
    bool tooDeep = false;

    explicit operator bool() const { return !syntax.IsError() && !tooDeep; }
};

namespace detail {

// Passes every event on to the document being built until an array or object would nest past
// the bound; from there on it only lets the reader finish, so that a broken text still fails
// as broken, and builds nothing more.
class DepthLimitedHandler {
public:
    DepthLimitedHandler(rapidjson::Document& document, unsigned maxDepth)
        : m_document(document)
        , m_maxDepth(maxDepth)
    {
    }

    bool tooDeep() const { return m_tooDeep; }

    bool Null() { return m_tooDeep || m_document.Null(); }
    bool Bool(bool value) { return m_tooDeep || m_document.Bool(value); }
    bool Int(int value) { return m_tooDeep || m_document.Int(value); }
    bool Uint(unsigned value) { return m_tooDeep || m_document.Uint(value); }
    bool Int64(std::int64_t value) { return m_tooDeep || m_document.Int64(value); }
    bool Uint64(std::uint64_t value) { return m_tooDeep || m_document.Uint64(value); }
    bool Double(double value) { return m_tooDeep || m_document.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_tooDeep || m_document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_tooDeep || m_document.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_tooDeep || m_document.Key(text, length, copy);
    }
    bool StartObject() { return enter() || m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { return leave() || m_document.EndObject(members); }
    bool StartArray() { return enter() || m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return leave() || m_document.EndArray(elements); }

private:
    // True once the text is too deep (the event is not passed on). The depth is how many arrays
    // and objects are open at this point: a closed one no longer counts, so a long list of
    // small objects is as shallow as one of them.
    bool enter()
    {
        m_tooDeep = ++m_depth > m_maxDepth || m_tooDeep;
        return m_tooDeep;
    }
    bool leave()
    {
        --m_depth;
        return m_tooDeep;
    }

    rapidjson::Document& m_document;
    unsigned m_maxDepth;
    unsigned m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace detail

// Parses `text` into `document`, with the document left null unless the text is JSON nesting
// at most `maxDepth` arrays and objects. `Flags` adds rapidjson parse flags. A byte-order mark
// before the text is skipped, and a NUL byte ends it, as RapidJSON reads any text.
template<unsigned Flags = rapidjson::kParseDefaultFlags>
BoundedJsonResult readBoundedJson(rapidjson::Document& document, std::string_view text,
                                  unsigned maxDepth = kMaxJsonDepth)
{
    document.SetNull();
    BoundedJsonResult result;
    auto generate = [&](rapidjson::Document& target) {
        detail::DepthLimitedHandler handler(target, maxDepth);
        rapidjson::MemoryStream bytes(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
        rapidjson::Reader reader;
        result.syntax = reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, handler);
        result.tooDeep = !result.syntax.IsError() && handler.tooDeep();
        return static_cast<bool>(result);
    };
    document.Populate(generate);
    if (!result)
        document.SetNull();
    return result;
}

// The same, when only whether the text was taken matters.
template<unsigned Flags = rapidjson::kParseDefaultFlags>
bool parseBoundedJson(rapidjson::Document& document, std::string_view text, unsigned maxDepth = kMaxJsonDepth)
{
    return static_cast<bool>(readBoundedJson<Flags>(document, text, maxDepth));
}

} // namespace ostrel::platform
