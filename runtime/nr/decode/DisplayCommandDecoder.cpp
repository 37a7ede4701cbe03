/*
 * Applies one flush of display commands to the scene. The apply method walks the buffer from word
 * 2, finds the row of each id, has commandLength work out the whole extent from the row's shape,
 * then calls the handler at the same row index. Handlers keep no state of their own: they read
 * arguments through the decoder's accessors, look up the record named by word 1 and edit it.
 * Because the extent is settled before dispatch, handlers use counts and strings without checking
 * them again. The accessors are relative to m_pos, so they have meaning only while a command is
 * being applied.
 */
#include "runtime/nr/decode/DisplayCommandDecoder.h"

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

#include <array>
#include <cstring>
#include <iterator>

namespace ostrel::nr {

// The kind tag is what makes the static_cast valid, so T must be the class that belongs to the
// kind passed. A missing node and a node of another kind both give null, and callers treat the two
// alike. The template is defined ahead of the handlers because they instantiate it.
template<typename T>
T* DisplayCommandDecoder::nodeOf(NodeKind kind) const
{
    DisplayObject* found = node();
    return found && found->kind() == kind ? static_cast<T*>(found) : nullptr;
}

namespace {

using D = DisplayCommandDecoder;

// The handlers, one per row of the list; each reads its arguments from the command's words.
// A target that names no live record of the kind a row needs skips the command.
namespace handlers {

// Tree edits.
void removeChild(D& d)
{
    // Word 1 names the parent and word 2 the child. Both must resolve, or the tree stays as it is.
    if (DisplayObjectContainer* parent = d.container()) {
        if (DisplayObject* child = d.tables().node(d.i(2)))
            parent->removeChild(*child);
    }
}
void addChildAt(D& d)
{
    if (DisplayObjectContainer* parent = d.container()) {
        if (DisplayObject* child = d.tables().node(d.i(2)))
            parent->addChildAt(*child, d.i(3));
    }
}
// Words 2 and 3 go straight to swapChildren. A swap by hand only applies while the parent has no
// sort mode, and the parent is marked only when swapChildren reports success.
void swapChild(D& d)
{
    DisplayObjectContainer* parent = d.container();
    if (parent && parent->childrenSortMode == ChildrenSortMode::None && parent->swapChildren(d.i(2), d.i(3)))
        parent->markDirty(true);
}
void setChildrenSortMode(D& d)
{
    if (DisplayObjectContainer* parent = d.container())
        parent->setChildrenSortMode(d.i(2));
}
// An empty container is skipped before the sort is asked for.
void sortChildren(D& d)
{
    if (DisplayObjectContainer* parent = d.container(); parent && !parent->children().empty())
        parent->sortChildren();
}

// Node properties: a setter of the node with word 2.
template<void (DisplayObject::*Setter)(float)>
void floatSetter(D& d)
{
    if (DisplayObject* node = d.node())
        (node->*Setter)(d.f(2));
}
void setX(D& d)
{
    floatSetter<&DisplayObject::setX>(d);
}
void setY(D& d)
{
    floatSetter<&DisplayObject::setY>(d);
}
void setRotation(D& d)
{
    floatSetter<&DisplayObject::setRotation>(d);
}
void setScaleX(D& d)
{
    floatSetter<&DisplayObject::setScaleX>(d);
}
void setScaleY(D& d)
{
    floatSetter<&DisplayObject::setScaleY>(d);
}
void setSkewX(D& d)
{
    floatSetter<&DisplayObject::setSkewX>(d);
}
void setSkewY(D& d)
{
    floatSetter<&DisplayObject::setSkewY>(d);
}
void setWidth(D& d)
{
    floatSetter<&DisplayObject::setWidth>(d);
}
void setHeight(D& d)
{
    floatSetter<&DisplayObject::setHeight>(d);
}
void setZIndex(D& d)
{
    floatSetter<&DisplayObject::setZIndex>(d);
}
// Fields the renderer reads as they are: stored, then the ancestors marked.
template<typename T, T DisplayObject::*Field>
void storeAndMarkUp(D& d, T value)
{
    if (DisplayObject* node = d.node()) {
        node->*Field = value;
        node->markDirty(false);
    }
}
void setAlpha(D& d)
{
    storeAndMarkUp<float, &DisplayObject::alpha>(d, d.f(2));
}
void setAnchorOffsetX(D& d)
{
    storeAndMarkUp<float, &DisplayObject::anchorOffsetX>(d, d.f(2));
}
void setAnchorOffsetY(D& d)
{
    storeAndMarkUp<float, &DisplayObject::anchorOffsetY>(d, d.f(2));
}
// Only the integer 1 means true. Any other value, such as 2 or -1, hides the node.
void setVisible(D& d)
{
    storeAndMarkUp<bool, &DisplayObject::visible>(d, d.i(2) == 1);
}
void setBlendMode(D& d)
{
    storeAndMarkUp<std::int32_t, &DisplayObject::blendMode>(d, d.i(2));
}
void setScale9Grid(D& d)
{
    if (auto* bitmap = d.nodeOf<Bitmap>(NodeKind::Bitmap)) {
        Rect grid = d.rect(2);
        // A negative width or height is the signal for no grid. For example, 0, 0, -1, -1 switches
        // it off and leaves the last stored rectangle untouched, while a zero size still counts as
        // a grid.
        bitmap->gridOn = !(grid.width < 0 || grid.height < 0);
        if (bitmap->gridOn)
            bitmap->grid = grid;
        bitmap->markDirty(true);
        // The grid takes part in how the bitmap is cut into quads, so the ones already built have
        // to be made again.
        bitmap->quadsStale = true;
    }
}
void setMatrix(D& d)
{
    if (DisplayObject* node = d.node())
        node->setMatrix(d.f(2), d.f(3), d.f(4), d.f(5), d.f(6), d.f(7));
}
// One body serves both rectangles. Words 2 to 5 are stored as they come, with no test for negative
// sizes here.
template<Rect DisplayObject::*Field>
void setRect(D& d)
{
    if (DisplayObject* node = d.node()) {
        node->*Field = d.rect(2);
        node->markDirty(true);
    }
}
void setMaskRect(D& d)
{
    setRect<&DisplayObject::maskRect>(d);
}
void setScrollRect(D& d)
{
    setRect<&DisplayObject::scrollRect>(d);
}
void setMask(D& d)
{
    if (DisplayObject* node = d.node()) {
        std::int32_t maskId = d.i(2);
        // The id -1 removes the mask. An id that names no live node leaves the present mask in
        // place, and the node is marked in each of these cases.
        if (maskId == -1)
            node->setMask(nullptr);
        else if (DisplayObject* maskNode = d.tables().node(maskId))
            node->setMask(maskNode);
        node->markDirty(true);
    }
}
void setFilters(D& d)
{
    if (DisplayObject* node = d.node()) {
        // The cast is sound because countAt has already refused a negative count. With a count of
        // 2, the ids are words 3 and 4 and the command is 5 words long.
        const auto count = static_cast<std::size_t>(d.i(2));
        node->filters.clear();
        for (std::size_t k = 0; k < count; ++k) {
            std::int32_t filterId = d.i(3 + k);
            // An id without a live filter is stored as 0 instead of being dropped, so the list
            // keeps its length and the later filters keep their positions.
            node->filters.push_back(d.tables().filter(filterId) ? filterId : 0);
        }
        node->markDirty(true);
    }
}
void setCacheAsBitmap(D& d)
{
    DisplayObject* node = d.node();
    // Setting the value the node already has returns early, so a repeated command does not mark
    // the node dirty again.
    bool on = d.i(2) == 1;
    if (!node || on == node->cacheAsBitmap)
        return;
    // Turning the cache off drops nothing yet: the renderer makes the cached picture.
    if (on)
        node->dirty = true;
    node->cacheAsBitmap = on;
}
void setSortableChildren(D& d)
{
    if (DisplayObject* node = d.node())
        node->setSortableChildren(d.i(2) == 1);
}
void setTint(D& d)
{
    if (DisplayObject* node = d.node()) {
        std::uint32_t colour = d.u(2);
        // Swaps the lowest byte with the third one and keeps the other two in place: 0x00112233
        // becomes 0x00332211.
        node->tint = ((colour & 0xFFu) << 16) | (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFFu);
    }
}
void setSmoothing(D& d)
{
    if (DisplayObject* node = d.node()) {
        bool smoothing = d.i(2) == 1;
        // The flag is a separate field of two classes, so the kind decides the cast. For other
        // kinds no flag is stored.
        if (node->kind() == NodeKind::Bitmap)
            static_cast<Bitmap*>(node)->smoothing = smoothing;
        else if (node->kind() == NodeKind::BitmapNode)
            static_cast<BitmapNode*>(node)->smoothing = smoothing;
        node->markDirty(false);
    }
}

// Releases: queued, never freed here: the node could be the one whose callback is running.
void releaseNode(D& d)
{
    d.list().releaseQueue().addNode(d.target());
}
void releaseFilter(D& d)
{
    d.list().releaseQueue().addFilter(d.target());
}

// Meshes, bitmaps, bitmap nodes and particles.
template<void (Mesh::*Set)(const float*, std::size_t)>
void meshArray(D& d)
{
    if (auto* mesh = d.nodeOf<Mesh>(NodeKind::Mesh)) {
        const auto count = static_cast<std::size_t>(d.i(2));
        (mesh->*Set)(d.floats(3, count).data(), count);
    }
}
void setMeshVertices(D& d)
{
    meshArray<&Mesh::setVertices>(d);
}
void setMeshUVs(D& d)
{
    meshArray<&Mesh::setUVs>(d);
}
void setMeshIndices(D& d)
{
    meshArray<&Mesh::setIndices>(d);
}
void setBitmapFillMode(D& d)
{
    if (auto* bitmap = d.nodeOf<Bitmap>(NodeKind::Bitmap)) {
        std::int32_t mode = d.i(2);
        // Only 1 and 2 are cast to the enum. Every other number falls back to Scale, so no value
        // outside those named here reaches the field.
        bitmap->fillMode = mode == 1 || mode == 2 ? static_cast<BitmapFillMode>(mode) : BitmapFillMode::Scale;
        bitmap->markDirty(false);
    }
}
void setSourceToNativeBitmapData(D& d)
{
    // Word 1 is the key of a bitmap data entry here, not of a node. The command has a fourth word
    // unless word 2 is -1, so the length decides whether word 3 may be read. In the short form it
    // would belong to the next command, and -1 is passed instead.
    if (BitmapDataEntry* entry = d.list().bitmapData(d.target()))
        entry->setSource(d.i(2), d.length() == 4 ? d.i(3) : -1);
}
void setValuesToNativeBitmapData(D& d)
{
    DisplayObject* node = d.node();
    if (!node)
        return;
    // Words 2 to 11 are floats and word 12 is an integer, which together with the id and the
    // target makes the 13 words of the row. The order must match the fields of TextureRecord,
    // since they are filled by position.
    TextureRecord record {d.f(2), d.f(3), d.f(4), d.f(5), d.f(6), d.f(7), d.f(8), d.f(9), d.f(10), d.f(11), d.i(12)};
    if (node->kind() == NodeKind::Bitmap)
        static_cast<Bitmap*>(node)->textureRecord = record;
    else if (node->kind() == NodeKind::Mesh)
        static_cast<Mesh*>(node)->textureRecord = record;
    else if (node->kind() == NodeKind::ParticleSystem)
        static_cast<ParticleSystem*>(node)->textureRecord = record;
}
void setTexture(D& d)
{
    if (auto* bitmap = d.nodeOf<Bitmap>(NodeKind::Bitmap))
        bitmap->setTexture(d.i(2));
}
void setBitmapDataToMesh(D& d)
{
    if (auto* mesh = d.nodeOf<Mesh>(NodeKind::Mesh))
        mesh->setTexture(d.i(2));
}
void setBitmapDataToParticle(D& d)
{
    if (auto* particles = d.nodeOf<ParticleSystem>(NodeKind::ParticleSystem))
        particles->setBitmapData(d.i(2));
}
void setDataToBitmapNode(D& d)
{
    if (auto* bitmapNode = d.nodeOf<BitmapNode>(NodeKind::BitmapNode)) {
        // The old quads are reset before the new ones are appended, so each command replaces the
        // whole set. A count of 0 leaves the node with none.
        bitmapNode->resetQuads(d.i(2));
        const auto count = static_cast<std::size_t>(d.i(3));
        float quad[10];
        for (std::size_t k = 0; k < count; ++k) {
            // Quad k starts at word 4 + 10k, so the second begins at word 14. The copy into a
            // local array gives appendQuad aligned floats even when the buffer is unaligned.
            std::memcpy(quad, d.bytes(4 + k * 10), sizeof quad);
            bitmapNode->appendQuad(quad);
        }
    }
}
void disposeNativeBitmapData(D& d)
{
    d.list().dispose(d.target());
}
// The configuration commands name a particle system; another target is an error line.
template<bool Start>
void particleConfig(D& d)
{
    auto* particles = d.nodeOf<ParticleSystem>(NodeKind::ParticleSystem);
    if (!particles) {
        // The logged number is the command id, read from word 0. The command is skipped and
        // decoding goes on with the next one.
        nativeLog(LogLevel::Error, "error: cmdbuffer mdIndex = %d error \n", d.i(0));
        return;
    }
    const auto count = static_cast<std::size_t>(d.i(2));
    particles->setConfig(count, d.floats(3, count).data());
    if (Start)
        particles->start();
}
void setParticleConfig(D& d)
{
    particleConfig<false>(d);
}
void setStartToParticle(D& d)
{
    particleConfig<true>(d);
}
void setStopToParticle(D& d)
{
    if (auto* particles = d.nodeOf<ParticleSystem>(NodeKind::ParticleSystem))
        particles->stop(d.i(2) == 1);
}

// Text fields.
void setIsTyping(D& d)
{
    if (auto* field = d.nodeOf<TextField>(NodeKind::TextField))
        field->setTyping(d.i(2) == 1);
}
void disposeTextData(D& d)
{
    if (auto* field = d.nodeOf<TextField>(NodeKind::TextField))
        field->disposeTextData();
}
// Word 2 is the count and word 3 the property, so the values begin at word 4. They are handed over
// as raw 32-bit words, without conversion, from the decoder's reused buffer.
void setTextProperty(D& d)
{
    if (auto* field = d.nodeOf<TextField>(NodeKind::TextField)) {
        const auto count = static_cast<std::size_t>(d.i(2));
        const std::vector<std::uint32_t>& values = d.words(4, count);
        field->markDirty(true);
        field->setProperty(d.i(3), values.data(), count);
    }
}

// Graphics: on the node's own Graphics (a Graphics node, or a Sprite's).
void disposeGraphicData(D& d)
{
    if (Graphics* graphics = graphicsOf(d.node()))
        graphics->disposeTexture();
}
// Common path of the drawing commands. The draw callback runs before this returns, so the lambdas
// may capture the decoder by reference and read the current command's words. A target without a
// Graphics skips the callback.
template<typename Draw>
void onGraphics(D& d, Draw draw)
{
    DisplayObject* node = d.node();
    Graphics* graphics = node ? graphicsOf(node) : nullptr;
    if (!graphics)
        return;
    draw(*graphics);
    // A sprite's drawing is its own content: its cached picture is stale too.
    if (node != graphics && graphics->changed)
        node->markDirty(true);
}
void setBeginFill(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.beginFill(d.i(2), d.f(3)); });
}
void setBeginGradientFill(D& d)
{
    onGraphics(d, [&](Graphics& g) {
        const auto stops = static_cast<std::size_t>(d.i(3));
        const std::uint8_t* data = d.bytes(4);
        // The copied block is 24 fixed bytes, words 4 to 9, then 8 bytes per stop. Two stops give
        // 40 bytes, ending at word 13, which agrees with the row's 10 + 2 * 2 = 14 words. Changing
        // one of the two means changing the other.
        g.beginGradientFill(d.i(2), std::vector<std::uint8_t>(data, data + 24 + 8 * stops));
    });
}
void setEndFill(D& d)
{
    onGraphics(d, [](Graphics& g) { g.endFill(); });
}
void setLineStyle(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.lineStyle(d.i(2), d.i(3), d.f(4)); });
}
void setDrawRect(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.drawRect(d.f(2), d.f(3), d.f(4), d.f(5)); });
}
void setDrawRoundRect(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.drawRoundRect(d.f(2), d.f(3), d.f(4), d.f(5), d.f(6), d.f(7)); });
}
void setDrawCircle(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.drawCircle(d.f(2), d.f(3), d.f(4)); });
}
void setDrawEllipse(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.drawEllipse(d.f(2), d.f(3), d.f(4), d.f(5)); });
}
void setMoveTo(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.moveTo(d.f(2), d.f(3)); });
}
void setLineTo(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.lineTo(d.f(2), d.f(3)); });
}
void setCurveTo(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.curveTo(d.f(2), d.f(3), d.f(4), d.f(5)); });
}
void setCubicCurveTo(D& d)
{
    onGraphics(d, [&](Graphics& g) { g.cubicCurveTo(d.f(2), d.f(3), d.f(4), d.f(5), d.f(6), d.f(7)); });
}
void setDrawArc(D& d)
{
    // Word 7 is the only integer among the arguments, and only the value 1 counts as true.
    onGraphics(d, [&](Graphics& g) { g.drawArc(d.f(2), d.f(3), d.f(4), d.f(5), d.f(6), d.i(7) == 1); });
}
void setGraphicsClear(D& d)
{
    onGraphics(d, [](Graphics& g) { g.clear(); });
}

// Filters.
void setFilterPadding(D& d)
{
    if (FilterData* filter = d.filter())
        filter->setPadding(d.f(2), d.f(3), d.f(4), d.f(5));
}
void setFilterUniform(D& d)
{
    if (FilterData* filter = d.filter()) {
        const auto count = static_cast<std::size_t>(d.i(3));
        // Word 2 selects the uniform and word 3 holds the count. The doubles start at word 4 or 5,
        // and aligned must be given the same base as the row's shape, or the values would be read
        // one word off.
        filter->updateUniform(d.i(2), d.doubles(d.aligned(4), count).data(), count);
    }
}
void setFilterData(D& d)
{
    FilterData* filter = d.filter();
    if (!filter)
        return;
    // Three strings follow one another from word 3, and each start is known only once the previous
    // one has been measured. If the first is "abc" it takes one word, so the second starts at word
    // 4.
    std::size_t at = 3;
    std::string vertex = d.string(at);
    at += d.stringWords(at);
    std::string fragment = d.string(at);
    at += d.stringWords(at);
    filter->setType(d.i(2));
    filter->setSources(std::move(vertex), std::move(fragment));
    filter->setUniformNames(d.string(at));
}
void setFilterValues(D& d)
{
    if (FilterData* filter = d.filter()) {
        const auto count = static_cast<std::size_t>(d.i(2));
        filter->setValues(d.doubles(d.aligned(3), count).data(), count);
    }
}

} // namespace handlers

using display_commands::Command;
using display_commands::Length;
using display_commands::Shape;
using Handler = void (*)(DisplayCommandDecoder&);

// The shape column is written as a call such as fixed(3), so putting the namespace in front turns
// it into a constant expression. The name column becomes the string used in the table.
#define OSTREL_DISPLAY_ROW(id, name, shape, handler) Command {id, #name, display_commands::shape},
constexpr Command kCommands[] = {OSTREL_DISPLAY_COMMANDS(OSTREL_DISPLAY_ROW)};
#undef OSTREL_DISPLAY_ROW

// Expands the same list in the same order, so kHandlers[n] belongs to kCommands[n]. A row whose
// handler does not exist fails to compile.
#define OSTREL_DISPLAY_HANDLER(id, name, shape, handler) &handlers::handler,
constexpr Handler kHandlers[] = {OSTREL_DISPLAY_COMMANDS(OSTREL_DISPLAY_HANDLER)};
#undef OSTREL_DISPLAY_HANDLER

// Ids run from 2 to 904: one byte per id holds its row + 1, 0 for an id no row names.
constexpr std::int32_t kLastId = 904;
// Built at compile time. The first row, id 2, stores 1, which keeps 0 free to mean no row. The
// assertion keeps row + 1 within a byte, and kLastId must be raised before a row with a larger id
// is added, because the index would leave the array.
constexpr std::array<std::uint8_t, kLastId + 1> rowsById()
{
    static_assert(std::size(kCommands) < 255);
    std::array<std::uint8_t, kLastId + 1> rows {};
    for (std::size_t row = 0; row < std::size(kCommands); ++row)
        rows[static_cast<std::size_t>(kCommands[row].id)] = static_cast<std::uint8_t>(row + 1);
    return rows;
}
constexpr auto kRows = rowsById();

// The range test comes first because the id is untrusted input, and a negative or large one must
// not index the table. Callers subtract 1 from a result other than 0.
std::size_t rowOf(std::int32_t id)
{
    return id >= 0 && id <= kLastId ? kRows[static_cast<std::size_t>(id)] : 0;
}

constexpr std::int64_t kUnknown = -1;
constexpr std::int64_t kMalformed = -2;

} // namespace

namespace display_commands {

std::span<const Command> commands()
{
    return kCommands;
}

const Command* findCommand(std::int32_t id)
{
    std::size_t row = rowOf(id);
    return row ? &kCommands[row - 1] : nullptr;
}

} // namespace display_commands

// Keeps references only, so the list and its tables must outlive the decoder.
DisplayCommandDecoder::DisplayCommandDecoder(DisplayList& list)
    : m_list(list)
    , m_tables(list.tables())
{
}

void DisplayCommandDecoder::apply(const std::uint8_t* bytes, std::size_t length)
{
    // Bytes after the last whole word are ignored: 43 bytes count as 10 words. Two words are
    // needed before the end index in word 1 can be read.
    const std::size_t realWords = length / 4;
    if (!bytes || realWords < 2)
        return;
    std::int32_t endIndex;
    std::memcpy(&endIndex, bytes + 4, 4);
    if (endIndex < 2)
        return;
    // The end index is exclusive, so with 10 words an end of 10 is accepted and 11 is refused
    // before any command runs.
    if (static_cast<std::size_t>(endIndex) > realWords) {
        nativeLog(LogLevel::Error, "display commands: end index %d beyond the buffer's %zu words", endIndex, realWords);
        return;
    }
    // The buffer is borrowed, not copied, so it must stay valid and unchanged until the loop is
    // done.
    m_bytes = bytes;
    m_end = static_cast<std::size_t>(endIndex);
    for (m_pos = 2; m_pos < m_end; m_pos += m_length) {
        const std::int32_t id = i(0);
        const std::size_t row = rowOf(id);
        if (!row) {
            nativeLog(LogLevel::Error, "undefined cmd id: %d \n", id);
            // Without a row the length is unknown and the next command cannot be found, so the
            // rest of the flush is dropped. Commands already applied stay applied.
            return;
        }
        const std::int64_t length64 = commandLength(kCommands[row - 1].shape);
        // The comparison is against the words left from m_pos, which avoids adding a huge length
        // to the position. A command that ends exactly at m_end is accepted.
        if (length64 == kMalformed || static_cast<std::uint64_t>(length64) > m_end - m_pos) {
            nativeLog(LogLevel::Error, "display commands: command %d at word %zu runs past the end (%zu words)", id,
                      m_pos, m_end);
            return;
        }
        // Set before dispatch because a handler may ask for length(). Every shape is at least 2
        // words long, so the loop always advances.
        m_length = static_cast<std::size_t>(length64);
        kHandlers[row - 1](*this);
    }
}

// The count at word k: kMalformed when it lies past the end or is negative.
std::int64_t DisplayCommandDecoder::countAt(std::size_t k) const
{
    // The count word itself may lie past the end, since at this point only the id is known to be
    // inside.
    if (m_pos + k >= m_end)
        return kMalformed;
    std::int32_t count = i(k);
    return count < 0 ? kMalformed : count;
}

// The whole length of the command at m_pos in words, read from its own count words where it
// has them; kMalformed for a negative count or a string without its NUL. Every word read
// here lies before the end.
std::int64_t DisplayCommandDecoder::commandLength(const Shape& shape) const
{
    switch (shape.length) {
    case Length::Fixed:
        return shape.words;
    // A setFilters command with 3 ids is 3 + 1 * 3 = 6 words. The sum is made in 64 bits, so the
    // largest count cannot wrap round to a small length that would pass the check.
    case Length::Counted: {
        std::int64_t n = countAt(shape.countAt);
        return n < 0 ? n : shape.words + shape.perItem * n;
    }
    // The pad depends on where the command lies. With 4 leading words and m_pos 7, word 11 of the
    // buffer is odd, so the doubles start at word 5 of the command, and two of them make 5 + 4 = 9
    // words.
    case Length::Doubles: {
        std::int64_t n = countAt(shape.countAt);
        return n < 0 ? n : static_cast<std::int64_t>(aligned(shape.words)) + 2 * n;
    }
    case Length::SourceKind:
        if (m_pos + 2 >= m_end)
            return kMalformed;
        return i(2) == -1 ? 3 : 4;
    case Length::Strings:
        break;
    }
    // For strings, countAt holds how many there are, not the position of a count word. Each start
    // is tested against the end before stringWords scans from it, because that scan computes its
    // remaining size by subtraction.
    std::size_t at = shape.words;
    for (int k = 0; k < shape.countAt; ++k) {
        if (m_pos + at >= m_end)
            return kMalformed;
        std::size_t used = stringWords(at);
        if (!used)
            return kMalformed;
        at += used;
    }
    return static_cast<std::int64_t>(at);
}

std::int32_t DisplayCommandDecoder::i(std::size_t k) const
{
    std::int32_t value;
    std::memcpy(&value, bytes(k), 4);
    return value;
}

float DisplayCommandDecoder::f(std::size_t k) const
{
    float value;
    std::memcpy(&value, bytes(k), 4);
    return value;
}

Rect DisplayCommandDecoder::rect(std::size_t k) const
{
    return {f(k), f(k + 1), f(k + 2), f(k + 3)};
}

const std::vector<float>& DisplayCommandDecoder::floats(std::size_t k, std::size_t count)
{
    // Resizing to the count drops values left from an earlier command. The returned reference is
    // good only until the next call of the same accessor.
    m_floats.resize(count);
    if (count)
        std::memcpy(m_floats.data(), bytes(k), count * 4);
    return m_floats;
}

const std::vector<double>& DisplayCommandDecoder::doubles(std::size_t k, std::size_t count)
{
    m_doubles.resize(count);
    if (count)
        std::memcpy(m_doubles.data(), bytes(k), count * 8);
    return m_doubles;
}

const std::vector<std::uint32_t>& DisplayCommandDecoder::words(std::size_t k, std::size_t count)
{
    m_words.resize(count);
    if (count)
        std::memcpy(m_words.data(), bytes(k), count * 4);
    return m_words;
}

// The words a NUL-ended string at word k occupies, or 0 when no NUL comes before the end.
std::size_t DisplayCommandDecoder::stringWords(std::size_t k) const
{
    const std::uint8_t* start = bytes(k);
    const void* nul = std::memchr(start, 0, (m_end - m_pos - k) * 4);
    if (!nul)
        return 0;
    // The NUL is part of the string: "abc" has it at byte 3 and takes 1 word, while "abcd" has it
    // at byte 4 and takes 2. Even an empty string takes one word.
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - start) / 4 + 1;
}

std::string DisplayCommandDecoder::string(std::size_t k) const
{
    const char* start = reinterpret_cast<const char*>(bytes(k));
    // Relies on commandLength having found the NUL inside the buffer, since strlen has no limit of
    // its own.
    std::size_t length = std::strlen(start);
    std::string out;
    out.reserve(length);
    for (std::size_t at = 0; at < length;) {
        auto byte = static_cast<unsigned char>(start[at]);
        // ASCII bytes are copied directly. Other sequences are decoded and encoded again, which is
        // how malformed input is replaced in the result.
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            ++at;
            continue;
        }
        int used = 0;
        char32_t code = utf8DecodeChar(start + at, &used, static_cast<std::int64_t>(length - at));
        char encoded[4];
        out.append(encoded, static_cast<std::size_t>(utf8EncodeChar(code, encoded)));
        // Advances by at least one byte even when the decoder reports none used, so the loop is
        // sure to end.
        at += static_cast<std::size_t>(used > 0 ? used : 1);
    }
    return out;
}

DisplayObject* DisplayCommandDecoder::node() const
{
    return m_tables.node(target());
}

DisplayObjectContainer* DisplayCommandDecoder::container() const
{
    DisplayObject* found = node();
    // A node that cannot hold children gives null, just as a missing one does, and the tree edits
    // then do nothing.
    return found && found->isContainer() ? static_cast<DisplayObjectContainer*>(found) : nullptr;
}

FilterData* DisplayCommandDecoder::filter() const
{
    return m_tables.filter(target());
}

} // namespace ostrel::nr
