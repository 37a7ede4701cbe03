#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/NativeContext.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/web/NativeApi.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/dom/HTMLCanvasElement.h"
#include "tests/web/dom/DomNodeFixture.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class CreateCanvasTest : public DomNodeFixture {
protected:
    void SetUp() override
    {
        DisplayMetrics::reset();
        DomNodeFixture::SetUp();
    }

    void registerMore(ScriptRegistry& registry) override { registerNativeApi(registry, m_web); }
    WebLibrary* library() override { return &m_web; }
    void TearDown() override
    {
        DomNodeFixture::TearDown();
        DisplayMetrics::reset();
    }

    // The native canvas behind a script global.
    HTMLCanvasElement* canvasOf(const char* name)
    {
        JSContextRef ctx = engine->globalContext();
        JSValueRef value = getPropertyByName(ctx, JSContextGetGlobalObject(ctx), name);
        // The script global keeps the canvas; the reference taken here goes at once.
        return dynamic_cast<HTMLCanvasElement*>(toNativeObject(ctx, value).get());
    }

    ICanvasElement* asElement(HTMLCanvasElement* canvas) { return canvas; }

    NativeContext m_context;
    WebLibrary m_web {m_context};
};

TEST_F(CreateCanvasTest, ScriptGetsADetachedCanvasOf300By150)
{
    NativeContext& context = m_context;
    EXPECT_EQ(eval("var off = ostrel_native.createCanvas(false);"
                   "(off instanceof ostrel_native.HTMLCanvasElement) + ' ' + off.width + 'x' + off.height"),
              "true 300x150");
    HTMLCanvasElement* off = canvasOf("off");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->isMain());
    EXPECT_FALSE(off->isAddedToDocument());
    EXPECT_EQ(off->owner(), nullptr);
    EXPECT_EQ(context.mainCanvas(), nullptr);
    // Each call makes a new canvas.
    EXPECT_EQ(eval("off === ostrel_native.createCanvas(false)"), "false");
}

TEST_F(CreateCanvasTest, MainCanvasTwiceLeavesOnlyTheSecondMarkedMain)
{
    NativeContext& context = m_context;
    eval("var first = ostrel_native.createCanvas(true); var second = ostrel_native.createCanvas(true);");
    HTMLCanvasElement* first = canvasOf("first");
    HTMLCanvasElement* second = canvasOf("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->isMain());
    EXPECT_TRUE(second->isMain());
    EXPECT_TRUE(second->isAddedToDocument());
    EXPECT_EQ(context.mainCanvas(), asElement(second));
    // The context holds one reference beside the script object's; the replaced canvas only
    // the script object's.
    EXPECT_EQ(second->refCount(), first->refCount() + 1);

    // Only the main canvas drives the design size.
    eval("first.width = 111; second.width = 640;");
    EXPECT_EQ(DisplayMetrics::getDesignWidth(), 640);
    // An off-screen canvas leaves the main one in place.
    eval("ostrel_native.createCanvas(false);");
    EXPECT_EQ(context.mainCanvas(), asElement(second));
}

TEST_F(CreateCanvasTest, MainCanvasReplacesTheDocumentsCanvasWhichCannotBidAgain)
{
    NativeContext& context = m_context;
    eval("var stage = byId('stage'); d.getElementsByTagName('body')[0].appendChild(stage);");
    HTMLCanvasElement* stage = canvasOf("stage");
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(context.mainCanvas(), asElement(stage));

    eval("var made = ostrel_native.createCanvas(true);");
    HTMLCanvasElement* made = canvasOf("made");
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(stage->isMain());
    EXPECT_EQ(context.mainCanvas(), asElement(made));
    // The page's canvas asking again through the ordinary bid is turned away.
    EXPECT_FALSE(context.setMainCanvas(std::shared_ptr<ICanvasElement>(stage, [](ICanvasElement*) {})));
    EXPECT_EQ(context.mainCanvas(), asElement(made));
}

TEST_F(CreateCanvasTest, WithoutANativeContextTheCanvasIsMadeButNotMain)
{
    // A canvas made outside a runtime has no native context to be shown by.
    ObjectRef<HTMLCanvasElement> lone = HTMLCanvasElement::create(true, nullptr);
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->width(), 300);
    EXPECT_FALSE(lone->isMain());
    EXPECT_EQ(m_context.mainCanvas(), nullptr);
}

} // namespace
