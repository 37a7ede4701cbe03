// The decoder of the page's display command buffer: word 1 is the end index,
// commands follow from word 2, each an id, usually a target id, then its
// arguments. The bytes are script memory the downloaded engine wrote, so the
// end index must fit the real length and every command's whole extent
// (counts, strings found by their NUL, the pad before doubles) is checked
// before any of it is read. A view may be unaligned: every read is a memcpy.

#include "runtime/core/Log.h"
#include "runtime/core/Utf8.h"
#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/BitmapNode.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/Mesh.h"
#include "runtime/nr/display/ParticleSystem.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/Sprite.h"
#include "runtime/nr/display/TextField.h"

#include <cstring>
#include <string>
#include <vector>

namespace ostrel::nr {

namespace {

class Words {
public:
    Words(const std::uint8_t* bytes, std::size_t end)
        : m_bytes(bytes)
        , m_end(end)
    {
    }

    std::size_t end() const { return m_end; }
    std::int32_t i32(std::size_t index) const
    {
        std::int32_t value;
        std::memcpy(&value, m_bytes + index * 4, 4);
        return value;
    }
    std::uint32_t u32(std::size_t index) const { return static_cast<std::uint32_t>(i32(index)); }
    float f32(std::size_t index) const
    {
        float value;
        std::memcpy(&value, m_bytes + index * 4, 4);
        return value;
    }
    void f32s(std::size_t index, std::size_t count, std::vector<float>& out) const
    {
        out.resize(count);
        if (count)
            std::memcpy(out.data(), m_bytes + index * 4, count * 4);
    }
    void f64s(std::size_t index, std::size_t count, std::vector<double>& out) const
    {
        out.resize(count);
        if (count)
            std::memcpy(out.data(), m_bytes + index * 4, count * 8);
    }
    // The words a NUL-ended string at `index` occupies, or 0 when no NUL comes before the end.
    std::size_t stringWords(std::size_t index) const
    {
        const std::uint8_t* start = m_bytes + index * 4;
        const void* nul = std::memchr(start, 0, (m_end - index) * 4);
        if (!nul)
            return 0;
        return static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - start) / 4 + 1;
    }
    // The string at `index` as valid UTF-8 (bad sequences become U+FFFD).
    std::string string(std::size_t index) const
    {
        const char* start = reinterpret_cast<const char*>(m_bytes + index * 4);
        std::size_t length = std::strlen(start);
        std::string out;
        out.reserve(length);
        for (std::size_t at = 0; at < length;) {
            auto byte = static_cast<unsigned char>(start[at]);
            if (byte < 0x80) {
                out.push_back(static_cast<char>(byte));
                ++at;
                continue;
            }
            int used = 0;
            char32_t code = utf8DecodeChar(start + at, &used, static_cast<std::int64_t>(length - at));
            char encoded[4];
            out.append(encoded, static_cast<std::size_t>(utf8EncodeChar(code, encoded)));
            at += static_cast<std::size_t>(used > 0 ? used : 1);
        }
        return out;
    }

private:
    const std::uint8_t* m_bytes;
    std::size_t m_end;
};

constexpr std::int64_t kUnknown = -1;
constexpr std::int64_t kMalformed = -2;

// The whole length of the command at `pos` in words, read from its own count
// words where it has them; kUnknown for an id no row names, kMalformed for a
// negative count or a string without its NUL. Every word read here lies
// before the end (the caller checked pos + 4 where a count is read).
std::int64_t commandLength(const Words& words, std::size_t pos, std::int32_t id)
{
    const std::size_t end = words.end();
    auto countAt = [&](std::size_t index) -> std::int64_t {
        if (index >= end)
            return kMalformed;
        std::int32_t count = words.i32(index);
        return count < 0 ? kMalformed : count;
    };
    auto padded = [&](std::size_t firstData) -> std::int64_t { return firstData % 2 ? 1 : 0; };
    switch (id) {
    case 140:
    case 142:
    case 148:
    case 149:
    case 154:
    case 165:
    case 172:
    case 177:
        return 2;
    case 2:
    case 5:
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
    case 114:
    case 115:
    case 116:
    case 117:
    case 118:
    case 126:
    case 131:
    case 135:
    case 137:
    case 150:
    case 168:
    case 169:
    case 170:
    case 176:
    case 178:
    case 179:
    case 180:
    case 903:
        return 3;
    case 3:
    case 4:
    case 152:
    case 160:
    case 161:
        return 4;
    case 155:
    case 158:
        return 5;
    case 124:
    case 127:
    case 128:
    case 136:
    case 156:
    case 159:
    case 162:
        return 6;
    case 125:
    case 157:
    case 163:
    case 164:
        return 8;
    case 167:
        return 13;
    case 134:
    case 144:
    case 145:
    case 146:
    case 901:
    case 904: {
        std::int64_t n = countAt(pos + 2);
        return n < 0 ? n : 3 + n;
    }
    case 151: {
        std::int64_t n = countAt(pos + 2);
        return n < 0 ? n : 4 + n;
    }
    case 153: {
        std::int64_t n = countAt(pos + 3);
        return n < 0 ? n : 10 + 2 * n;
    }
    case 166:
        if (pos + 2 >= end)
            return kMalformed;
        return words.i32(pos + 2) == -1 ? 3 : 4;
    case 171: {
        std::int64_t n = countAt(pos + 3);
        return n < 0 ? n : 4 + 10 * n;
    }
    case 173: {
        std::int64_t n = countAt(pos + 3);
        return n < 0 ? n : 4 + padded(pos + 4) + 2 * n;
    }
    case 175: {
        std::int64_t n = countAt(pos + 2);
        return n < 0 ? n : 3 + padded(pos + 3) + 2 * n;
    }
    case 174: {
        std::size_t at = pos + 3;
        for (int i = 0; i < 3; ++i) {
            if (at >= end)
                return kMalformed;
            std::size_t used = words.stringWords(at);
            if (!used)
                return kMalformed;
            at += used;
        }
        return static_cast<std::int64_t>(at - pos);
    }
    default:
        return kUnknown;
    }
}

template<typename T>
T* nodeOfKind(SceneTables& tables, std::int32_t id, NodeKind kind)
{
    DisplayObject* node = tables.node(id);
    return node && node->kind() == kind ? static_cast<T*>(node) : nullptr;
}

DisplayObjectContainer* containerOf(SceneTables& tables, std::int32_t id)
{
    DisplayObject* node = tables.node(id);
    return node && node->isContainer() ? static_cast<DisplayObjectContainer*>(node) : nullptr;
}

Rect rectAt(const Words& w, std::size_t index)
{
    return {w.f32(index), w.f32(index + 1), w.f32(index + 2), w.f32(index + 3)};
}

// Commands 152 to 165 on a Graphics; the command's extent was checked.
void applyGraphicsCommand(Graphics& g, const Words& w, std::size_t pos, std::int32_t id, const std::uint8_t* bytes)
{
    auto f = [&](std::size_t i) { return w.f32(pos + i); };
    switch (id) {
    case 152:
        g.beginFill(w.i32(pos + 2), f(3));
        break;
    case 153: {
        const auto stops = static_cast<std::size_t>(w.i32(pos + 3));
        const std::uint8_t* data = bytes + (pos + 4) * 4;
        g.beginGradientFill(w.i32(pos + 2), std::vector<std::uint8_t>(data, data + 24 + 8 * stops));
        break;
    }
    case 154:
        g.endFill();
        break;
    case 155:
        g.lineStyle(w.i32(pos + 2), w.i32(pos + 3), f(4));
        break;
    case 156:
        g.drawRect(f(2), f(3), f(4), f(5));
        break;
    case 157:
        g.drawRoundRect(f(2), f(3), f(4), f(5), f(6), f(7));
        break;
    case 158:
        g.drawCircle(f(2), f(3), f(4));
        break;
    case 159:
        g.drawEllipse(f(2), f(3), f(4), f(5));
        break;
    case 160:
        g.moveTo(f(2), f(3));
        break;
    case 161:
        g.lineTo(f(2), f(3));
        break;
    case 162:
        g.curveTo(f(2), f(3), f(4), f(5));
        break;
    case 163:
        g.cubicCurveTo(f(2), f(3), f(4), f(5), f(6), f(7));
        break;
    case 164:
        g.drawArc(f(2), f(3), f(4), f(5), f(6), w.i32(pos + 7) == 1);
        break;
    default:
        g.clear();
        break;
    }
}

} // namespace

void DisplayList::applyCommandBuffer(const std::uint8_t* bytes, std::size_t length)
{
    const std::size_t realWords = length / 4;
    if (!bytes || realWords < 2)
        return;
    std::int32_t endIndex;
    std::memcpy(&endIndex, bytes + 4, 4);
    if (endIndex < 2)
        return;
    if (static_cast<std::size_t>(endIndex) > realWords) {
        nativeLog(LogLevel::Error, "display commands: end index %d beyond the buffer's %zu words", endIndex, realWords);
        return;
    }
    const Words w(bytes, static_cast<std::size_t>(endIndex));
    const std::size_t end = w.end();
    SceneTables& tables = m_tables;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<std::uint32_t> words;

    for (std::size_t pos = 2; pos < end;) {
        const std::int32_t id = w.i32(pos);
        const std::int64_t length64 = commandLength(w, pos, id);
        if (length64 == kUnknown) {
            nativeLog(LogLevel::Error, "undefined cmd id: %d \n", id);
            return;
        }
        if (length64 == kMalformed || static_cast<std::uint64_t>(length64) > end - pos) {
            nativeLog(LogLevel::Error, "display commands: command %d at word %zu runs past the end (%zu words)", id,
                      pos, end);
            return;
        }
        const auto length = static_cast<std::size_t>(length64);
        const std::int32_t target = length > 1 ? w.i32(pos + 1) : 0;
        DisplayObject* node = nullptr;
        switch (id) {
        case 2:
            if (DisplayObjectContainer* parent = containerOf(tables, target)) {
                if (DisplayObject* child = tables.node(w.i32(pos + 2)))
                    parent->removeChild(*child);
            }
            break;
        case 3:
            if (DisplayObjectContainer* parent = containerOf(tables, target)) {
                if (DisplayObject* child = tables.node(w.i32(pos + 2)))
                    parent->addChildAt(*child, w.i32(pos + 3));
            }
            break;
        case 4:
            if (DisplayObjectContainer* parent = containerOf(tables, target);
                parent && parent->childrenSortMode == ChildrenSortMode::None) {
                if (parent->swapChildren(w.i32(pos + 2), w.i32(pos + 3)))
                    parent->markDirty(true);
            }
            break;
        case 5:
            if (DisplayObjectContainer* parent = containerOf(tables, target))
                parent->setChildrenSortMode(w.i32(pos + 2));
            break;
        case 101:
            if ((node = tables.node(target)))
                node->setX(w.f32(pos + 2));
            break;
        case 102:
            if ((node = tables.node(target)))
                node->setY(w.f32(pos + 2));
            break;
        case 103:
            if ((node = tables.node(target)))
                node->setRotation(w.f32(pos + 2));
            break;
        case 104:
            if ((node = tables.node(target)))
                node->setScaleX(w.f32(pos + 2));
            break;
        case 105:
            if ((node = tables.node(target)))
                node->setScaleY(w.f32(pos + 2));
            break;
        case 106:
            if ((node = tables.node(target)))
                node->setSkewX(w.f32(pos + 2));
            break;
        case 107:
            if ((node = tables.node(target)))
                node->setSkewY(w.f32(pos + 2));
            break;
        case 108:
            if ((node = tables.node(target))) {
                node->alpha = w.f32(pos + 2);
                node->markDirty(false);
            }
            break;
        case 114:
            if ((node = tables.node(target)))
                node->setWidth(w.f32(pos + 2));
            break;
        case 115:
            if ((node = tables.node(target)))
                node->setHeight(w.f32(pos + 2));
            break;
        case 116:
        case 117:
            if ((node = tables.node(target))) {
                (id == 116 ? node->anchorOffsetX : node->anchorOffsetY) = w.f32(pos + 2);
                node->markDirty(false);
            }
            break;
        case 118:
            if ((node = tables.node(target))) {
                node->visible = w.i32(pos + 2) == 1;
                node->markDirty(false);
            }
            break;
        case 124:
            if (auto* bitmap = nodeOfKind<Bitmap>(tables, target, NodeKind::Bitmap)) {
                Rect grid = rectAt(w, pos + 2);
                bitmap->gridOn = !(grid.width < 0 || grid.height < 0);
                if (bitmap->gridOn)
                    bitmap->grid = grid;
                bitmap->markDirty(true);
                bitmap->quadsStale = true;
            }
            break;
        case 125:
            if ((node = tables.node(target)))
                node->setMatrix(w.f32(pos + 2), w.f32(pos + 3), w.f32(pos + 4), w.f32(pos + 5), w.f32(pos + 6),
                                w.f32(pos + 7));
            break;
        case 126:
            if ((node = tables.node(target))) {
                node->blendMode = w.i32(pos + 2);
                node->markDirty(false);
            }
            break;
        case 127:
        case 128:
            if ((node = tables.node(target))) {
                (id == 127 ? node->maskRect : node->scrollRect) = rectAt(w, pos + 2);
                node->markDirty(true);
            }
            break;
        case 131:
            if ((node = tables.node(target))) {
                std::int32_t maskId = w.i32(pos + 2);
                if (maskId == -1)
                    node->setMask(nullptr);
                else if (DisplayObject* maskNode = tables.node(maskId))
                    node->setMask(maskNode);
                node->markDirty(true);
            }
            break;
        case 134:
            if ((node = tables.node(target))) {
                const auto count = static_cast<std::size_t>(w.i32(pos + 2));
                node->filters.clear();
                for (std::size_t i = 0; i < count; ++i) {
                    std::int32_t filterId = w.i32(pos + 3 + i);
                    node->filters.push_back(tables.filter(filterId) ? filterId : 0);
                }
                node->markDirty(true);
            }
            break;
        case 135:
            if ((node = tables.node(target))) {
                bool on = w.i32(pos + 2) == 1;
                if (on != node->cacheAsBitmap) {
                    // Turning the cache off drops nothing yet: the renderer makes the cached picture.
                    if (on)
                        node->dirty = true;
                    node->cacheAsBitmap = on;
                }
            }
            break;
        case 136:
            if (FilterData* filter = tables.filter(target))
                filter->setPadding(w.f32(pos + 2), w.f32(pos + 3), w.f32(pos + 4), w.f32(pos + 5));
            break;
        case 140:
            // Queued, never freed here: the node could be the one whose callback is running.
            m_releaseQueue.addNode(target);
            break;
        case 142:
            m_releaseQueue.addFilter(target);
            break;
        case 144:
        case 145:
        case 146:
            if (auto* mesh = nodeOfKind<Mesh>(tables, target, NodeKind::Mesh)) {
                const auto count = static_cast<std::size_t>(w.i32(pos + 2));
                w.f32s(pos + 3, count, floats);
                if (id == 144)
                    mesh->setVertices(floats.data(), count);
                else if (id == 145)
                    mesh->setUVs(floats.data(), count);
                else
                    mesh->setIndices(floats.data(), count);
            }
            break;
        case 137:
            if (auto* field = nodeOfKind<TextField>(tables, target, NodeKind::TextField))
                field->setTyping(w.i32(pos + 2) == 1);
            break;
        case 148:
            if (Graphics* graphics = graphicsOf(tables.node(target)))
                graphics->disposeTexture();
            break;
        case 149:
            if (auto* field = nodeOfKind<TextField>(tables, target, NodeKind::TextField))
                field->disposeTextData();
            break;
        case 151:
            if (auto* field = nodeOfKind<TextField>(tables, target, NodeKind::TextField)) {
                const auto count = static_cast<std::size_t>(w.i32(pos + 2));
                words.resize(count);
                if (count)
                    std::memcpy(words.data(), bytes + (pos + 4) * 4, count * 4);
                field->markDirty(true);
                field->setProperty(w.i32(pos + 3), words.data(), count);
            }
            break;
        case 152:
        case 153:
        case 154:
        case 155:
        case 156:
        case 157:
        case 158:
        case 159:
        case 160:
        case 161:
        case 162:
        case 163:
        case 164:
        case 165:
            if ((node = tables.node(target))) {
                if (Graphics* graphics = graphicsOf(node)) {
                    applyGraphicsCommand(*graphics, w, pos, id, bytes);
                    // A sprite's drawing is its own content: its cached picture is stale too.
                    if (node != graphics && graphics->changed)
                        node->markDirty(true);
                }
            }
            break;
        case 150:
            if (auto* bitmap = nodeOfKind<Bitmap>(tables, target, NodeKind::Bitmap)) {
                std::int32_t mode = w.i32(pos + 2);
                bitmap->fillMode = mode == 1 || mode == 2 ? static_cast<BitmapFillMode>(mode) : BitmapFillMode::Scale;
                bitmap->markDirty(false);
            }
            break;
        case 166:
            if (BitmapDataEntry* entry = bitmapData(target))
                entry->setSource(w.i32(pos + 2), length == 4 ? w.i32(pos + 3) : -1);
            break;
        case 167:
            if ((node = tables.node(target))) {
                TextureRecord record {w.f32(pos + 2),  w.f32(pos + 3),  w.f32(pos + 4), w.f32(pos + 5),
                                      w.f32(pos + 6),  w.f32(pos + 7),  w.f32(pos + 8), w.f32(pos + 9),
                                      w.f32(pos + 10), w.f32(pos + 11), w.i32(pos + 12)};
                if (node->kind() == NodeKind::Bitmap)
                    static_cast<Bitmap*>(node)->textureRecord = record;
                else if (node->kind() == NodeKind::Mesh)
                    static_cast<Mesh*>(node)->textureRecord = record;
                else if (node->kind() == NodeKind::ParticleSystem)
                    static_cast<ParticleSystem*>(node)->textureRecord = record;
            }
            break;
        case 168:
            if (auto* bitmap = nodeOfKind<Bitmap>(tables, target, NodeKind::Bitmap))
                bitmap->setTexture(w.i32(pos + 2));
            break;
        case 169:
            if (auto* mesh = nodeOfKind<Mesh>(tables, target, NodeKind::Mesh))
                mesh->setTexture(w.i32(pos + 2));
            break;
        case 171:
            if (auto* bitmapNode = nodeOfKind<BitmapNode>(tables, target, NodeKind::BitmapNode)) {
                bitmapNode->resetQuads(w.i32(pos + 2));
                const auto count = static_cast<std::size_t>(w.i32(pos + 3));
                float quad[10];
                for (std::size_t i = 0; i < count; ++i) {
                    std::memcpy(quad, bytes + (pos + 4 + i * 10) * 4, sizeof quad);
                    bitmapNode->appendQuad(quad);
                }
            }
            break;
        case 172:
            dispose(target);
            break;
        case 173:
            if (FilterData* filter = tables.filter(target)) {
                const auto count = static_cast<std::size_t>(w.i32(pos + 3));
                w.f64s(pos + 4 + (pos + 4) % 2, count, doubles);
                filter->updateUniform(w.i32(pos + 2), doubles.data(), count);
            }
            break;
        case 174:
            if (FilterData* filter = tables.filter(target)) {
                std::size_t at = pos + 3;
                std::string vertex = w.string(at);
                at += w.stringWords(at);
                std::string fragment = w.string(at);
                at += w.stringWords(at);
                filter->setType(w.i32(pos + 2));
                filter->setSources(std::move(vertex), std::move(fragment));
                filter->setUniformNames(w.string(at));
            }
            break;
        case 175:
            if (FilterData* filter = tables.filter(target)) {
                const auto count = static_cast<std::size_t>(w.i32(pos + 2));
                w.f64s(pos + 3 + (pos + 3) % 2, count, doubles);
                filter->setValues(doubles.data(), count);
            }
            break;
        case 176:
            if ((node = tables.node(target)))
                node->setZIndex(w.f32(pos + 2));
            break;
        case 177:
            if (DisplayObjectContainer* parent = containerOf(tables, target); parent && !parent->children().empty())
                parent->sortChildren();
            break;
        case 178:
            if ((node = tables.node(target)))
                node->setSortableChildren(w.i32(pos + 2) == 1);
            break;
        case 179:
            if ((node = tables.node(target))) {
                std::uint32_t colour = w.u32(pos + 2);
                node->tint = ((colour & 0xFFu) << 16) | (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFFu);
            }
            break;
        case 180:
            if ((node = tables.node(target))) {
                bool smoothing = w.i32(pos + 2) == 1;
                if (node->kind() == NodeKind::Bitmap)
                    static_cast<Bitmap*>(node)->smoothing = smoothing;
                else if (node->kind() == NodeKind::BitmapNode)
                    static_cast<BitmapNode*>(node)->smoothing = smoothing;
                node->markDirty(false);
            }
            break;
        case 170:
            if (auto* particles = nodeOfKind<ParticleSystem>(tables, target, NodeKind::ParticleSystem))
                particles->setBitmapData(w.i32(pos + 2));
            break;
        case 901:
        case 904:
            if (auto* particles = nodeOfKind<ParticleSystem>(tables, target, NodeKind::ParticleSystem)) {
                const auto count = static_cast<std::size_t>(w.i32(pos + 2));
                w.f32s(pos + 3, count, floats);
                particles->setConfig(count, floats.data());
                if (id == 904)
                    particles->start();
            } else {
                nativeLog(LogLevel::Error, "error: cmdbuffer mdIndex = %d error \n", id);
            }
            break;
        case 903:
            if (auto* particles = nodeOfKind<ParticleSystem>(tables, target, NodeKind::ParticleSystem))
                particles->stop(w.i32(pos + 2) == 1);
            break;
        default:
            // Rows of particle systems: their words are consumed.
            break;
        }
        pos += length;
    }
}

} // namespace ostrel::nr
