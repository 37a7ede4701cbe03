#pragma once

// A node of the native scene: the engine's display object mirrored field by
// field. The command decoder writes the plain fields directly; changes with
// consequences (dirty marking, sorting, stage membership) go through the
// operations below. Main thread.

#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/nr/display/Geometry.h"
#include "runtime/nr/display/RecordOwner.h"
#include "runtime/script/ObjectRef.h"

#include <cstdint>
#include <vector>

namespace ostrel::nr {

class DisplayObjectContainer;
class FilterData;
struct SceneTables;

enum class NodeKind : std::int32_t {
    Bitmap = 1,
    TextField = 2,
    Graphics = 3,
    ParticleSystem = 4,
    BitmapNode = 5,
    Mesh = 6,
    Container = 256,
    Sprite = 257,
    ArmatureDisplay = 258,
};

// The texture a text field or a graphics node rasterised its content into; the
// renderer draws it once it is ready.
struct RasterTexture {
    ObjectRef<WebGLTexture> texture;
    bool ready = false;
};

enum class ChildrenSortMode : std::int32_t { None = 0, YAscending = 1, YDescending = 2, ZIndex = 3 };

class DisplayObject {
public:
    // How deep the walks that descend the tree through the stack (drawing, measuring) go: a
    // script can nest containers far deeper than the stack reaches, and nothing that deep
    // is drawn anyway.
    static constexpr std::int32_t kMaxWalkDepth = 1024;

    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    NodeKind kind() const { return m_kind; }
    bool isContainer() const { return static_cast<std::int32_t>(m_kind) & 256; }
    std::int32_t id() const { return m_id; }
    SceneTables& tables() const { return m_tables; }
    DisplayObjectContainer* parent() const { return m_parent; }
    std::int32_t depth() const { return m_depth; }
    bool onStage() const { return m_onStage; }
    DisplayObject* mask() const { return m_mask; }
    DisplayObject* maskedNode() const { return m_maskedNode; }

    // The script object that made the node; cleared when that object goes.
    RecordOwner* owner = nullptr;

    bool visible = true;
    float explicitWidth = 0;
    float explicitHeight = 0;
    float x = 0;
    float y = 0;
    float rotation = 0;
    float scaleX = 1;
    float scaleY = 1;
    float skewX = 0;
    float skewY = 0;
    float skewXDegrees = 0;
    float skewYDegrees = 0;
    float anchorOffsetX = 0;
    float anchorOffsetY = 0;
    float alpha = 1;
    std::int32_t blendMode = 0;
    Rect maskRect;
    // In force when its width or height is above 0.
    Rect scrollRect;
    // Ids in the filter table, looked up when used: a filter released by script
    // simply stops counting. 0 marks an empty entry.
    std::vector<std::int32_t> filters;
    bool cacheAsBitmap = false;
    // Content or descendants changed since the renderer last redrew this node's cache.
    bool dirty = false;
    bool localMatrixStale = false;
    Matrix2D localMatrix;
    // Scale, skew or rotation differ from the identity; otherwise the renderer only translates.
    bool hasTransform = false;
    float zIndex = 0;
    bool sortableChildren = false;
    // 0xBBGGRR, the byte order of vertex colours.
    std::uint32_t tint = 0xFFFFFF;
    Matrix2D worldMatrix;
    Matrix2D inverseWorldMatrix;
    Matrix2D offsetMatrix;
    Rect bounds;
    ChildrenSortMode childrenSortMode = ChildrenSortMode::None;

    bool scrollRectInForce() const { return scrollRect.width > 0 || scrollRect.height > 0; }

    virtual void setMatrix(float a, float b, float c, float d, float tx, float ty);
    virtual void setWidth(float width);
    virtual void setHeight(float height);
    virtual float getWidth() const { return explicitWidth; }
    virtual float getHeight() const { return explicitHeight; }
    virtual void setZIndex(float z);
    virtual void setSortableChildren(bool sortable) { sortableChildren = sortable; }
    virtual void onAddedToStage() { m_onStage = true; }
    virtual void onRemovedFromStage() { m_onStage = false; }
    virtual void measureContentBounds(Rect&) { }
    virtual void measureChildrenBounds(Rect&) { }
    // A text field's text, a graphics node's drawing, a sprite's graphics; none
    // for a node that rasterises nothing (a sprite without graphics included).
    virtual const RasterTexture* rasterTexture() const { return nullptr; }

    // Sets this node's dirty flag when `self`, then the ancestors' up to the
    // first that is already dirty; a mask does the same for the node it masks.
    void markDirty(bool self);

    void setX(float value);
    void setY(float value);
    void setRotation(float degrees);
    void setScaleX(float value);
    void setScaleY(float value);
    void setSkewX(float degrees);
    void setSkewY(float degrees);
    // Links this node and its mask both ways (null unlinks), dropping older links.
    void setMask(DisplayObject* maskNode);

    const Matrix2D& getLocalMatrix();
    // The local matrix followed by every ancestor's, with the anchor and scroll offset first.
    const Matrix2D& getWorldMatrix();
    // Maps this node's space into `ancestor`'s; the caller passes this node's world matrix in m.
    void relativeMatrix(DisplayObject& ancestor, Matrix2D& m);
    // Measures content and children, widens by the filters' padding, then moves by the anchor.
    const Rect& getBounds(bool withAnchor);
    void widenByFilterPadding(Rect& rect) const;

protected:
    DisplayObject(SceneTables& tables, NodeKind kind);

private:
    friend class DisplayObjectContainer;
    void updateHasTransform();
    void setDirtyUpwardsFrom(DisplayObject* node);

    SceneTables& m_tables;
    NodeKind m_kind;
    std::int32_t m_id;
    DisplayObject* m_mask = nullptr;
    DisplayObject* m_maskedNode = nullptr;
    std::int32_t m_depth = 0;
    DisplayObjectContainer* m_parent = nullptr;
    bool m_onStage = false;
};

} // namespace ostrel::nr
