// The canvas element: its size, its one rendering context, toDataURL and the
// bid to become the main canvas.

#include "runtime/web/dom/HTMLCanvasElement.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/dom/CanvasContext.h"
#include "runtime/web/dom/DomNode.h"
#include "tests/web/dom/DomNodeFixture.h"

#include <cstdio>
#include <vector>

using namespace ostrel;
using ostrel::test::DomNodeFixture;

namespace {

struct FakeContext final : CanvasContext {
    FakeContext(HTMLCanvasElement* canvas, std::int32_t kind)
        : CanvasContext(canvas, kind)
        , m_kind(kind)
    {
        ++s_live;
    }
    ~FakeContext() override { --s_live; }
    std::int32_t kind() const override { return m_kind; }
    void commit() override { }
    std::uint32_t textureId() const override { return 0; }
    void resize(std::int32_t width, std::int32_t height) override { resizes.push_back({width, height}); }
    std::string toDataURL() override { return "data:fake"; }
    void makeCurrent() override { }
    void copyToTexture(std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t) override { }
    void copyToSubTexture(std::uint32_t, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override { }
    ObjectRef<BoundObject> getSharedTexture() override { return {}; }
    void createScriptObject(JSContextRef ctx) override
    {
        static JSClassRef made = makeScriptClass("FakeContext", nullptr, nullptr, boundObjectFinalize);
        wrapNativeObject(ctx, made, this);
    }

    std::vector<std::pair<int, int>> resizes;
    std::int32_t m_kind;
    static inline int s_live = 0;
};

ObjectRef<CanvasContext> makeFakeContext(HTMLCanvasElement& canvas, std::int32_t kind, std::int32_t)
{
    return ObjectRef<CanvasContext>(new FakeContext(&canvas, kind));
}

class HTMLCanvasElementTest : public DomNodeFixture {
protected:
    void SetUp() override
    {
        DisplayMetrics::reset();
        m_web.setCanvasContextFactory(makeFakeContext);
        DomNodeFixture::SetUp();
        canvasNode = parser->getElementById("stage");
        ASSERT_NE(canvasNode, nullptr);
        canvas = static_cast<HTMLCanvasElement*>(parser->wrapNode(canvasNode));
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override
    {
        DomNodeFixture::TearDown();
        DisplayMetrics::reset();
    }

    WebLibrary* library() override { return &m_web; }

    NativeContext m_context;
    WebLibrary m_web {m_context};
    DomNode* canvasNode = nullptr;
    HTMLCanvasElement* canvas = nullptr;
};

// Stands in for the graphics library's PNG encoder: names the size it was asked for and
// whether every pixel was transparent black.
std::string describePixels(const std::uint8_t* rgba, std::int32_t width, std::int32_t height)
{
    bool clear = true;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u; ++i)
        clear = clear && rgba[i] == 0;
    return "data:test," + std::to_string(width) + "x" + std::to_string(height) + (clear ? " clear" : " drawn");
}

TEST_F(HTMLCanvasElementTest, SizeStartsAt300By150AndIgnoresNegativeValues)
{
    EXPECT_EQ(eval("var c = byId('stage'); c.width + 'x' + c.height"), "300x150");
    EXPECT_EQ(eval("c.width = -1; c.height = -5; c.width + 'x' + c.height"), "300x150");
    EXPECT_EQ(eval("c.width = 640; c.height = '480'; c.width + 'x' + c.height"), "640x480");
    // Not the main canvas: the design size is untouched.
    EXPECT_NE(DisplayMetrics::getDesignWidth(), 640);
}

TEST_F(HTMLCanvasElementTest, SizeAttributesSetTheSizeWhenTheyChange)
{
    struct Case {
        const char* script;
        const char* size;
    };
    // The attribute keeps what script gave it; the size is what a browser makes of it.
    const Case cases[] = {
        {"c.setAttribute('WIDTH', '64')", "64x150 64"},
        {"c.setAttribute('height', ' +32.5e3')", "64x32 64"},
        {"c.setAttribute('width', 'wide')", "300x32 wide"},
        {"c.setAttribute('width', '-3')", "300x32 -3"},
        {"c.setAttribute('width', '-0')", "0x32 -0"},
        {"c.setAttribute('width', '2147483648')", "300x32 2147483648"},
        {"c.setAttribute('width', '2147483647')", "2147483647x32 2147483647"},
        {"c.removeAttribute('height'); c.removeAttribute('width')", "300x150 null"},
        {"c.width = 80", "80x150 80"},
        {"c.width = -1", "80x150 80"},
    };
    eval("var c = byId('stage')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(eval(std::string(c.script) + "; c.width + 'x' + c.height + ' ' + c.getAttribute('width')"), c.size);
    }

    // A change through the attribute reaches the context and, on the main canvas, the display;
    // the same size set again resets the context again, as in a browser.
    ObjectRef<CanvasContext> made = canvas->getContext(ICanvasContext::Kind2D, 0);
    ASSERT_TRUE(canvas->isMain());
    eval("c.setAttribute('height', '90'); c.setAttribute('height', '90.0')");
    EXPECT_EQ(static_cast<FakeContext*>(made.get())->resizes, (std::vector<std::pair<int, int>> {{80, 90}, {80, 90}}));
    EXPECT_EQ(DisplayMetrics::getDesignHeight(), 90);
}

TEST_F(HTMLCanvasElementTest, OneContextPerCanvasOfOneKind)
{
    ObjectRef<CanvasContext> webgl = canvas->getContext(ICanvasContext::KindWebGL, 0);
    ASSERT_NE(webgl.get(), nullptr);
    EXPECT_EQ(canvas->getContext(ICanvasContext::Kind2D, 0).get(), nullptr);
    ObjectRef<CanvasContext> again = canvas->getContext(ICanvasContext::KindWebGL, 0);
    EXPECT_EQ(again.get(), webgl.get());
    // Ours, and the hold of a canvas that stands in the document.
    EXPECT_EQ(webgl->refCount(), 3);
    again.reset();
    EXPECT_EQ(webgl->refCount(), 2);
    EXPECT_EQ(canvas->getContext(7, 0).get(), nullptr);

    // The context hears of every size set with both values, one to the size it has too.
    canvas->setWidth(320);
    canvas->setWidth(320);
    canvas->setHeight(200);
    auto* fake = static_cast<FakeContext*>(webgl.get());
    ASSERT_EQ(fake->resizes.size(), 3u);
    EXPECT_EQ(fake->resizes[0], std::make_pair(320, 150));
    EXPECT_EQ(fake->resizes[1], std::make_pair(320, 150));
    EXPECT_EQ(fake->resizes[2], std::make_pair(320, 200));
    EXPECT_EQ(canvas->toDataURL(), "data:fake");

    // Out of the document the canvas holds its context while script may still reach it (here
    // through `c`); once the collector took that, the next sweep lets it go. The context going
    // clears the pointer.
    EXPECT_EQ(eval("var c = byId('stage'); c.parentNode.removeChild(c); 'ok'"), "ok");
    EXPECT_EQ(webgl->refCount(), 2);
    canvas->unbind();
    parser->canvasTreeHolds()->sweep();
    EXPECT_EQ(webgl->refCount(), 1);
    webgl.reset();
    EXPECT_EQ(FakeContext::s_live, 0);
    EXPECT_EQ(canvas->context(), nullptr);
    ObjectRef<CanvasContext> twoD = canvas->getContext(ICanvasContext::Kind2D, 0);
    ASSERT_NE(twoD.get(), nullptr);
    EXPECT_EQ(twoD->refCount(), 1);
}

// The context keeps its canvas by reference, never by protecting the canvas's script object:
// script's own references decide when the pair goes. A canvas that stood in a tree keeps its
// context until nothing can reach that tree or the document goes.
TEST_F(HTMLCanvasElementTest, ACanvasInATreeHoldsItsContextAndNoContextProtectsItsCanvas)
{
    const int live = FakeContext::s_live;
    auto* detached = static_cast<HTMLCanvasElement*>(parser->wrapNode(parser->createElement("canvas")));
    ASSERT_NE(detached, nullptr);
    int references = detached->refCount();
    ObjectRef<CanvasContext> made = detached->getContext(ICanvasContext::Kind2D, 0);
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(detached->protectCount(), 0);
    EXPECT_EQ(detached->refCount(), references + 1);
    EXPECT_EQ(made->refCount(), 1) << "a canvas outside any tree holds no reference of its context";
    made.reset();
    EXPECT_EQ(FakeContext::s_live, live);
    EXPECT_EQ(detached->refCount(), references);

    // Put into a tree after its context was made, the canvas holds it; taken out, it holds it
    // while script holds the element, and lets it go at the sweep after the collector took it.
    made = detached->getContext(ICanvasContext::Kind2D, 0);
    JSContextRef ctx = engine->globalContext();
    setPropertyByName(ctx, JSContextGetGlobalObject(ctx), "detached", toScriptValue(ctx, detached));
    EXPECT_EQ(eval("byId('other').appendChild(detached); 'ok'"), "ok");
    made.reset();
    EXPECT_EQ(FakeContext::s_live, live + 1);
    EXPECT_NE(detached->context(), nullptr);
    EXPECT_EQ(eval("byId('other').removeChild(detached); 'ok'"), "ok");
    parser->canvasTreeHolds()->sweep();
    EXPECT_EQ(FakeContext::s_live, live + 1);
    detached->unbind();
    parser->canvasTreeHolds()->sweep();
    EXPECT_EQ(FakeContext::s_live, live);
    EXPECT_EQ(detached->context(), nullptr);

    // A canvas of the page's markup holds its context until the document goes.
    made = canvas->getContext(ICanvasContext::KindWebGL, 0);
    made.reset();
    EXPECT_EQ(FakeContext::s_live, live + 1);
    parser->destroy();
    EXPECT_EQ(FakeContext::s_live, live);
}

// Where a canvas stands decides whether a sweep keeps its context: script reaches the canvas
// through the document, or through any node of a detached tree it still holds, and nothing
// reaches a tree cut from the document whose nodes have no script objects.
TEST_F(HTMLCanvasElementTest, ACanvasHoldsItsContextWhileScriptCanReachItsTree)
{
    enum class Container { OnPage, DetachedAndHeld, Detached, RemovedFromPage };
    struct Case {
        const char* name;
        Container container;
        bool held;
    };
    const Case cases[] = {
        {"two levels down a container on the page", Container::OnPage, true},
        {"in a detached container script holds", Container::DetachedAndHeld, true},
        {"in a container never attached", Container::Detached, false},
        {"in a container removed from the page", Container::RemovedFromPage, false},
    };
    JSContextRef ctx = engine->globalContext();
    auto* page = static_cast<Node*>(parser->wrapNode(parser->getElementById("other")));
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int live = FakeContext::s_live;
        auto* outer = static_cast<Node*>(parser->wrapNode(parser->createElement("div")));
        auto* inner = static_cast<Node*>(parser->wrapNode(parser->createElement("div")));
        auto* held = static_cast<HTMLCanvasElement*>(parser->wrapNode(parser->createElement("canvas")));
        ASSERT_TRUE(outer && inner && held);
        ASSERT_TRUE(outer->appendChild(inner));
        ASSERT_TRUE(inner->appendChild(held));
        if (c.container != Container::Detached && c.container != Container::DetachedAndHeld) {
            ASSERT_TRUE(page->appendChild(outer));
        }
        // Made while script still held the canvas: the canvas alone keeps its context now.
        setPropertyByName(ctx, JSContextGetGlobalObject(ctx), "held", toScriptValue(ctx, held));
        ASSERT_NE(held->getContext(ICanvasContext::Kind2D, 0).get(), nullptr);
        held->unbind();
        if (c.container == Container::RemovedFromPage) {
            ASSERT_TRUE(page->removeChild(outer));
        }
        if (c.container == Container::Detached) {
            // The canvas's script object, made off the page, had its tree's made to hold it;
            // script holds none of them now.
            outer->unbind();
            inner->unbind();
        }
        if (c.container == Container::DetachedAndHeld)
            setPropertyByName(ctx, JSContextGetGlobalObject(ctx), "container", toScriptValue(ctx, outer));
        parser->canvasTreeHolds()->sweep();
        EXPECT_EQ(held->context() != nullptr, c.held);
        EXPECT_EQ(FakeContext::s_live, live + (c.held ? 1 : 0));
    }
}

// A canvas whose script object the collector took lives on through its context alone, in a tree
// script still holds. The document's end lets the context go in the canvas's own detach: the
// canvas must outlive that detach, not be freed in its middle.
TEST_F(HTMLCanvasElementTest, ACanvasHeldOnlyThroughItsContextEndsWithTheDocument)
{
    JSContextRef ctx = engine->globalContext();
    // The page's own canvas is the main one, which the player holds whatever script does.
    ObjectRef<CanvasContext> stage = canvas->getContext(ICanvasContext::Kind2D, 0);
    ASSERT_NE(stage.get(), nullptr);
    const int live = FakeContext::s_live;
    auto* outer = static_cast<Node*>(parser->wrapNode(parser->createElement("div")));
    auto* held = static_cast<HTMLCanvasElement*>(parser->wrapNode(parser->createElement("canvas")));
    ASSERT_TRUE(outer && held);
    ASSERT_TRUE(outer->appendChild(held));
    setPropertyByName(ctx, JSContextGetGlobalObject(ctx), "container", toScriptValue(ctx, outer));
    setPropertyByName(ctx, JSContextGetGlobalObject(ctx), "held", toScriptValue(ctx, held));
    ASSERT_NE(held->getContext(ICanvasContext::Kind2D, 0).get(), nullptr);
    // What the drain does once the collector took the canvas's script object: the binding goes,
    // and with it the document's reference.
    held->unbind();
    held->scriptObjectCollected();
    parser->canvasTreeHolds()->sweep();
    ASSERT_NE(held->context(), nullptr);
    ASSERT_EQ(held->refCount(), 1); // the context's
    EXPECT_EQ(FakeContext::s_live, live + 1);
    stage.reset();
    parser->destroy();
    EXPECT_EQ(FakeContext::s_live, live - 1);
}

TEST_F(HTMLCanvasElementTest, ScriptGetContextGoesThroughOstrelNative)
{
    EXPECT_EQ(eval("var c = byId('stage'); var g = ostrel_native.getContext(c, 1, 0);"
                   "String(g !== undefined) + ',' + String(ostrel_native.getContext(c, 0, 0))"),
              "true,undefined");
}

TEST_F(HTMLCanvasElementTest, ScriptGetContextMakesOneOnlyForACanvas)
{
    // A canvas made by createCanvas has no node of the page but is a canvas all the same.
    ObjectRef<HTMLCanvasElement> made = HTMLCanvasElement::create(false, &m_web);
    JSContextRef ctx = engine->globalContext();
    setPropertyByName(ctx, JSContextGetGlobalObject(ctx), "made", toScriptValue(ctx, made.get()));
    made.reset();
    struct Case {
        const char* argument;
        const char* answer;
    };
    const Case cases[] = {
        {"made", "object"},    {"byId('other')", "undefined"},  {"d", "undefined"},
        {"({})", "undefined"}, {"function () {}", "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(eval(std::string("typeof ostrel_native.getContext(") + c.argument + ", 0, 0)"), c.answer);
    }
}

TEST_F(HTMLCanvasElementTest, WithoutFactoryThereIsNoContext)
{
    m_web.setCanvasContextFactory(nullptr);
    EXPECT_EQ(canvas->getContext(ICanvasContext::Kind2D, 0).get(), nullptr);
}

TEST_F(HTMLCanvasElementTest, ToDataUrlWithoutContextIsATransparentPictureOfTheCanvasSize)
{
    // Without the graphics library's encoder there is nothing to encode with.
    EXPECT_EQ(eval("var c = byId('stage'); c.width = 7; c.height = 3; c.toDataURL()"), "data:,");
    m_web.setPngDataUrlEncoder(describePixels);
    EXPECT_EQ(eval("c.toDataURL()"), "data:test,7x3 clear");
}

TEST_F(HTMLCanvasElementTest, ToDataUrlOfAHugeOrEmptyCanvasIsCappedNotWrapped)
{
    // 65536 x 65536 x 4 is 2^34 bytes: in 32 bits it wraps to 0.
    canvas->setWidth(65536);
    canvas->setHeight(65536);
    EXPECT_EQ(canvas->toDataURL(), "data:,");
    canvas->setWidth(0);
    EXPECT_EQ(canvas->toDataURL(), "data:,");
}

TEST_F(HTMLCanvasElementTest, ACanvasSizedBeforeItIsAddedBringsItsSizeAlong)
{
    EXPECT_EQ(eval("var c = byId('stage'); c.width = 1500; c.height = 2668;"
                   "d.getElementsByTagName('body')[0].appendChild(c); 'ok'"),
              "ok");
    EXPECT_TRUE(canvas->isMain());
    EXPECT_EQ(DisplayMetrics::getDesignWidth(), 1500);
    EXPECT_EQ(DisplayMetrics::getDesignHeight(), 2668);
}

TEST_F(HTMLCanvasElementTest, AddedCanvasBecomesTheMainCanvasAndDrivesTheDesignSize)
{
    NativeContext& context = m_context;
    EXPECT_EQ(eval("var c = byId('stage'); d.getElementsByTagName('body')[0].appendChild(c); 'ok'"), "ok");
    EXPECT_EQ(context.mainCanvas(), static_cast<ICanvasElement*>(canvas));
    EXPECT_TRUE(canvas->isMain());
    EXPECT_TRUE(canvas->isAddedToDocument());
    EXPECT_EQ(eval("c.width = 960; c.height = 640; 'ok'"), "ok");
    EXPECT_EQ(DisplayMetrics::getDesignWidth(), 960);
    EXPECT_EQ(DisplayMetrics::getDesignHeight(), 640);

    // A second canvas does not take the place.
    EXPECT_EQ(eval("var c2 = d.createElement('canvas'); c2.width = 20; byId('other').appendChild(c2); 'ok'"), "ok");
    EXPECT_EQ(DisplayMetrics::getDesignWidth(), 960);
    EXPECT_EQ(context.mainCanvas(), static_cast<ICanvasElement*>(canvas));
}

TEST_F(HTMLCanvasElementTest, GetContextOnACanvasInTheDocumentMakesItMain)
{
    NativeContext& context = m_context;
    ObjectRef<CanvasContext> made = canvas->getContext(ICanvasContext::Kind2D, 0);
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(context.mainCanvas(), static_cast<ICanvasElement*>(canvas));
    EXPECT_EQ(context.mainCanvas()->renderingContext(), static_cast<ICanvasContext*>(made.get()));
    made.reset();
}

TEST_F(HTMLCanvasElementTest, DetachedCanvasDoesNotBecomeMainThroughGetContext)
{
    NativeContext& context = m_context;
    auto* detached = static_cast<HTMLCanvasElement*>(parser->wrapNode(parser->createElement("canvas")));
    ASSERT_NE(detached, nullptr);
    ObjectRef<CanvasContext> made = detached->getContext(ICanvasContext::Kind2D, 0);
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(context.mainCanvas(), nullptr);
    made.reset();
}

} // namespace
