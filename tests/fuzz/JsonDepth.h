#pragma once

// What RapidJSON itself makes of a text, for the fuzz targets of the bounded JSON readers: the
// deepest nesting of arrays and objects when its own reader takes the text whole, none when
// it refuses it. A text that RapidJSON takes and that nests within a reader's bound must be
// taken by that reader too.

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace ostrel::fuzz {

class DepthCounter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthCounter> {
public:
    bool StartObject() { return enter(); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool StartArray() { return enter(); }
    bool EndArray(rapidjson::SizeType) { return leave(); }

    unsigned deepest() const { return m_deepest; }

private:
    bool enter()
    {
        m_deepest = std::max(m_deepest, ++m_depth);
        return true;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }

    unsigned m_depth = 0;
    unsigned m_deepest = 0;
};

template<unsigned Flags = rapidjson::kParseDefaultFlags>
std::optional<unsigned> rapidJsonDepth(std::string_view text)
{
    DepthCounter counter;
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    rapidjson::Reader reader;
    if (reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, counter).IsError())
        return std::nullopt;
    return counter.deepest();
}

} // namespace ostrel::fuzz
