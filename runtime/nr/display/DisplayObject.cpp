/*
 * Keeps a node's placement, dirty flags, mask links and bounds consistent. Setters store values
 * and mark the rotation, scale and skew part of the local matrix stale; getLocalMatrix rebuilds it
 * on demand, and getWorldMatrix composes the chain from the root down. Changes travel upwards
 * through markDirty so that cached ancestors are redrawn, while getBounds descends through the
 * measuring overrides under a depth limit shared through the tables.
 */
#include "runtime/nr/display/DisplayObject.h"

#include "runtime/core/Log.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/SceneTables.h"

#include <algorithm>
#include <cmath>

namespace ostrel::nr {

DisplayObject::DisplayObject(SceneTables& tables, NodeKind kind)
    : m_tables(tables)
    , m_kind(kind)
    , m_id(tables.nodes.enter(this))
{
}

// Mask partners, the parent and the display list's root hold raw pointers to this node, so all of
// them are cleared here.
DisplayObject::~DisplayObject()
{
    m_tables.nodes.leave(m_id);
    if (m_mask)
        m_mask->m_maskedNode = nullptr;
    if (m_maskedNode)
        m_maskedNode->m_mask = nullptr;
    if (m_parent)
        m_parent->removeChild(*this);
    if (m_tables.displayList && m_tables.displayList->root() == this)
        m_tables.displayList->setRoot(nullptr);
}

void DisplayObject::setDirtyUpwardsFrom(DisplayObject* node)
{
    // Stopping early relies on a dirty node's ancestors being dirty too. Clearing an ancestor's
    // flag while a node below stays dirty would hide later changes from it.
    for (DisplayObject* q = node; q && !q->dirty; q = q->m_parent)
        q->dirty = true;
}

void DisplayObject::markDirty(bool self)
{
    if (self)
        dirty = true;
    setDirtyUpwardsFrom(m_parent);
    if (m_maskedNode)
        setDirtyUpwardsFrom(m_maskedNode);
}

void DisplayObject::setMask(DisplayObject* maskNode)
{
    if (m_mask == maskNode)
        return;
    if (m_mask)
        m_mask->m_maskedNode = nullptr;
    m_mask = maskNode;
    if (maskNode) {
        // A mask serves one node at a time, so taking it over unlinks its previous node.
        if (maskNode->m_maskedNode)
            maskNode->m_maskedNode->m_mask = nullptr;
        maskNode->m_maskedNode = this;
    }
}

void DisplayObject::updateHasTransform()
{
    hasTransform = !(scaleX == 1 && scaleY == 1 && skewX == 0 && skewY == 0);
}

void DisplayObject::setMatrix(float a, float b, float c, float d, float tx, float ty)
{
    // The matrix is kept exactly as given and marked fresh. The scale and skew derived below
    // matter once a later setter makes it stale and it is rebuilt from them.
    localMatrix = {a, b, c, d, tx, ty};
    x = tx;
    y = ty;
    localMatrixStale = false;
    hasTransform = !(a == 1 && b == 0 && c == 0 && d == 1);
    bool mirrored = a * d - b * c < 0;
    scaleX = b == 0 ? a : (mirrored ? -std::sqrt(a * a + b * b) : std::sqrt(a * a + b * b));
    scaleY = c == 0 ? d : (mirrored ? -std::sqrt(c * c + d * d) : std::sqrt(c * c + d * d));
    // For a quarter turn (a 0, b 1, c -1, d 0) both scales are 1 and both skews come out as half
    // pi, which gives rotation 90.
    skewX = d >= 0 ? std::atan2(d, c) - kHalfPi : std::atan2(d, c) + kHalfPi;
    skewY = std::atan2(b, a);
    if (a < 0)
        skewY -= kPi;
    skewXDegrees = foldDegrees(static_cast<double>(skewX) * 180 / kPi);
    skewYDegrees = foldDegrees(static_cast<double>(skewY) * 180 / kPi);
    rotation = skewYDegrees;
    // A cached ancestor would otherwise keep showing the old placement.
    markDirty(false);
}

void DisplayObject::setWidth(float width)
{
    explicitWidth = width;
    markDirty(true);
}

void DisplayObject::setHeight(float height)
{
    explicitHeight = height;
    markDirty(true);
}

void DisplayObject::setZIndex(float z)
{
    zIndex = z;
    if (m_parent && !m_parent->children().empty() && m_parent->sortableChildren)
        m_parent->sortChildren();
}

void DisplayObject::setX(float value)
{
    // No stale flag is needed, because getLocalMatrix copies x and y on every call. The node's own
    // content is unchanged, so only its ancestors are marked.
    x = value;
    markDirty(false);
}

void DisplayObject::setY(float value)
{
    y = value;
    markDirty(false);
    // The parent may order its children by y, so it gets the chance to move this one.
    if (m_parent)
        m_parent->reposition(*this);
}

void DisplayObject::setRotation(float degrees)
{
    if (degrees == rotation)
        return;
    // Adding the same delta to both skews turns the node while keeping any shear between them.
    float delta = (degrees - rotation) * kDegreesToRadians;
    skewX += delta;
    skewY += delta;
    rotation = degrees;
    localMatrixStale = true;
    updateHasTransform();
    markDirty(false);
}

void DisplayObject::setScaleX(float value)
{
    scaleX = value;
    localMatrixStale = true;
    updateHasTransform();
    markDirty(false);
}

void DisplayObject::setScaleY(float value)
{
    scaleY = value;
    localMatrixStale = true;
    updateHasTransform();
    markDirty(false);
}

void DisplayObject::setSkewX(float degrees)
{
    if (degrees == skewXDegrees)
        return;
    // The degrees stay as given so that repeating a value returns early; only the radians use the
    // folded angle.
    skewXDegrees = degrees;
    skewX = foldDegrees(degrees) * kDegreesToRadians;
    localMatrixStale = true;
    updateHasTransform();
    markDirty(false);
}

void DisplayObject::setSkewY(float degrees)
{
    if (degrees == skewYDegrees)
        return;
    skewYDegrees = degrees;
    skewY = foldDegrees(degrees) * kDegreesToRadians;
    localMatrixStale = true;
    updateHasTransform();
    markDirty(false);
}

const Matrix2D& DisplayObject::getLocalMatrix()
{
    if (localMatrixStale) {
        localMatrixStale = false;
        // A skew of zero or one full turn skips the trigonometry, leaving b and c exactly 0.
        bool skewed = (skewX != 0 && skewX != kTwoPi) || (skewY != 0 && skewY != kTwoPi);
        if (skewed) {
            localMatrix.a = std::cos(skewY) * scaleX;
            localMatrix.b = std::sin(skewY) * scaleX;
            localMatrix.c = -std::sin(skewX) * scaleY;
            localMatrix.d = std::cos(skewX) * scaleY;
        } else {
            localMatrix.a = scaleX;
            localMatrix.b = 0;
            localMatrix.c = 0;
            localMatrix.d = scaleY;
        }
    }
    localMatrix.tx = x;
    localMatrix.ty = y;
    return localMatrix;
}

const Matrix2D& DisplayObject::getWorldMatrix()
{
    // Top-down over the ancestors, without recursion: a script can build a very deep tree.
    // Usual depths fit the array, so asking for a matrix allocates nothing.
    constexpr std::size_t kInlineDepth = 64;
    DisplayObject* inlineChain[kInlineDepth];
    std::vector<DisplayObject*> deepChain;
    std::size_t depthCount = 0;
    for (DisplayObject* q = this; q; q = q->m_parent, ++depthCount) {
        if (depthCount < kInlineDepth)
            inlineChain[depthCount] = q;
        else {
            // The 65th node moves the chain to the heap: the first 64 pointers are copied over,
            // then the rest appended.
            if (deepChain.empty())
                deepChain.assign(inlineChain, inlineChain + kInlineDepth);
            deepChain.push_back(q);
        }
    }
    DisplayObject* const* chain = deepChain.empty() ? inlineChain : deepChain.data();
    const Matrix2D* parentWorld = nullptr;
    // The chain was gathered from this node upwards, so it is walked backwards to have each
    // parent's matrix ready before its child's.
    for (std::size_t i = depthCount; i-- > 0;) {
        DisplayObject& node = *chain[i];
        Matrix2D world = parentWorld ? concat(node.getLocalMatrix(), *parentWorld) : node.getLocalMatrix();
        if (node.scrollRectInForce())
            world = concat(Matrix2D::translation(-node.scrollRect.x - node.anchorOffsetX,
                                                 -node.scrollRect.y - node.anchorOffsetY),
                           world);
        else if (node.anchorOffsetX != 0 || node.anchorOffsetY != 0)
            world = concat(Matrix2D::translation(-node.anchorOffsetX, -node.anchorOffsetY), world);
        // Refreshes every ancestor's stored world matrix as well; parentWorld points into it for
        // the next step down.
        node.worldMatrix = world;
        parentWorld = &node.worldMatrix;
    }
    return worldMatrix;
}

void DisplayObject::relativeMatrix(DisplayObject& ancestor, Matrix2D& m)
{
    ancestor.inverseWorldMatrix = invert(ancestor.getWorldMatrix());
    const Matrix2D& inverse = ancestor.inverseWorldMatrix;
    if (inverse.a != 0 && inverse.d != 0) {
        m = concat(m, inverse);
        return;
    }
    // Without a usable inverse, the incoming matrix is dropped and the local matrices from this
    // node up to the ancestor are composed instead, leaving out the ancestor's own.
    m = Matrix2D();
    for (DisplayObject* q = this; q && q != &ancestor; q = q->m_parent) {
        if (q->scrollRectInForce())
            m = concat(m, Matrix2D::translation(-q->scrollRect.x, -q->scrollRect.y));
        m = concat(m, q->getLocalMatrix());
    }
}

const Rect& DisplayObject::getBounds(bool withAnchor)
{
    // Reset first, so a node beyond the depth limit reports an empty box, not an old one. The
    // returned reference is to this member and changes with the next call.
    bounds = {};
    // Measuring recurses into the children: below the depth the drawing walk stops at,
    // nodes add nothing (they are not drawn either).
    if (m_tables.measureDepth >= kMaxWalkDepth) {
        if (!m_tables.measureDepthWarned) {
            m_tables.measureDepthWarned = true;
            nativeLog(LogLevel::Warning, "display list deeper than %d levels: the rest is not measured", kMaxWalkDepth);
        }
        return bounds;
    }
    // Restores the shared depth on every way out; a missed decrement would shrink the limit for
    // all later measuring.
    struct Level {
        std::int32_t& depth;
        explicit Level(std::int32_t& d)
            : depth(d)
        {
            ++depth;
        }
        ~Level() { --depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    } level(m_tables.measureDepth);
    measureContentBounds(bounds);
    measureChildrenBounds(bounds);
    widenByFilterPadding(bounds);
    if (withAnchor) {
        if (anchorOffsetX != 0)
            bounds.x -= anchorOffsetX;
        if (anchorOffsetY != 0)
            bounds.y -= anchorOffsetY;
    }
    return bounds;
}

void DisplayObject::widenByFilterPadding(Rect& rect) const
{
    float left = 0, top = 0, right = 0, bottom = 0;
    for (std::int32_t filterId : filters) {
        const FilterData* filter = m_tables.filter(filterId);
        if (!filter)
            continue;
        left += filter->paddingLeft();
        top += filter->paddingTop();
        right += filter->paddingRight();
        bottom += filter->paddingBottom();
    }
    // Paddings of several filters add up, and a negative total counts as 0. With left 4 and right
    // 6, x moves by -4 and the width grows by 10.
    float growLeft = std::min(-left, 0.0f);
    float growTop = std::min(-top, 0.0f);
    rect.x += growLeft;
    rect.y += growTop;
    rect.width += std::max(right, 0.0f) - growLeft;
    rect.height += std::max(bottom, 0.0f) - growTop;
}

} // namespace ostrel::nr
