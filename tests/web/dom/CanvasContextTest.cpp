/*
 * Checks the state that the CanvasContext base keeps for itself: id, kind, canvas, viewport and
 * scissor. A subclass with empty overrides makes the base constructible without a canvas or any
 * graphics work.
 */
#include "runtime/web/dom/CanvasContext.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

struct BareContext final : CanvasContext {
    explicit BareContext(std::int32_t kind)
        : CanvasContext(nullptr, kind)
    {
    }
    void commit() override { }
    std::uint32_t textureId() const override { return 0; }
    void resize(std::int32_t, std::int32_t) override { }
    std::string toDataURL() override { return {}; }
    void makeCurrent() override { }
    void copyToTexture(std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t) override { }
    void copyToSubTexture(std::uint32_t, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override { }
    ObjectRef<BoundObject> getSharedTexture() override { return {}; }
};

} // namespace

TEST(CanvasContextTest, EachContextTakesTheNextIdAndKeepsItsKindAndRectangles)
{
    ObjectRef<BareContext> first(new BareContext(ICanvasContext::Kind2D));
    ObjectRef<BareContext> second(new BareContext(ICanvasContext::KindWebGL));
    // Only the difference is checked, since contexts made earlier in the process may have used up
    // ids. No other context may be created between the two.
    EXPECT_EQ(second->id(), first->id() + 1);
    EXPECT_EQ(first->kind(), ICanvasContext::Kind2D);
    EXPECT_EQ(second->kind(), ICanvasContext::KindWebGL);
    // The ObjectRef is the sole holder, so wrapping a new context must leave the count at one, not
    // two.
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(first->canvas(), nullptr);
    EXPECT_EQ(first->viewport(), (CanvasRect {}));
    EXPECT_EQ(first->scissor(), (CanvasRect {}));
    second->setViewport({1, 2, 3, 4});
    second->setScissor({5, 6, 7, 8});
    EXPECT_EQ(second->viewport(), (CanvasRect {1, 2, 3, 4}));
    EXPECT_EQ(second->scissor(), (CanvasRect {5, 6, 7, 8}));
}
