/*
 * Records where an entry's pixels come from, either by kind and id or as a private copy of
 * compressed bytes.
 */
#include "runtime/nr/display/BitmapData.h"

namespace ostrel::nr {

void BitmapDataEntry::setSource(std::int32_t kind, std::int32_t id)
{
    if (kind == -1) {
        m_sourceKind = -1;
        m_sourceId = -1;
    } else if (kind == 3) {
        // The mask is kept apart from the source, so clearing the source with kind -1 leaves it
        // set.
        m_alphaMaskId = id;
    } else {
        m_sourceKind = kind;
        m_sourceId = id;
    }
}

void BitmapDataEntry::setCompressedData(const std::uint8_t* bytes, std::size_t length, std::int32_t width,
                                        std::int32_t height, std::int32_t level, std::int32_t glInternalFormat)
{
    auto data = std::make_unique<CompressedTextureData>();
    data->bytes.assign(bytes, bytes + length);
    data->width = width;
    data->height = height;
    data->level = level;
    data->glInternalFormat = glInternalFormat;
    // Frees any earlier data, so pointers from compressedData() do not survive this call.
    m_compressed = std::move(data);
    m_sourceKind = static_cast<std::int32_t>(BitmapSourceKind::Compressed);
    m_sourceId = 0;
}

} // namespace ostrel::nr
