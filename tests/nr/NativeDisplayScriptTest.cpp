// The engine's NativeDisplayObject writer on the real page layer, with nativeRender on
// and a stand-in for the engine's namespace: what the script writes arrives as native
// node state, and the words themselves follow the stream's rules.

#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/Graphics.h"
#include "runtime/nr/display/Mesh.h"
#include "runtime/nr/display/ParticleSystem.h"
#include "runtime/nr/display/Sprite.h"
#include "runtime/nr/display/TextField.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ostrel;
using ostrel::test::RuntimeHarness;

namespace {

// Runs the page's NativeDisplayObject writer, called D here, against a live NativeRendererLibrary
// and checks both ends. Setters append integer words to a buffer, and a flush hands it to
// nrUpdate, which applies the commands to native nodes that the tests look up by id. SetUp wraps
// nrUpdate so that the words are copied into flushes before the buffer goes on, which lets a test
// read the stream as well as its effect. Writes wait in the buffer until a flush, whether asked
// for or forced, so tests flush before they read the nodes.
class NativeDisplayScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RuntimeHarness::Options options;
        options.options["nativeRender"] = "true";
        options.registerScript = [this](ScriptRegistry& registry, NativeContext& context) {
            // The library needs the NativeContext, which the harness hands out in this callback,
            // so m_library stays null until the harness has run it.
            m_library = std::make_unique<NativeRendererLibrary>(context);
            m_library->registerScript(registry);
        };
        m_harness = std::make_unique<RuntimeHarness>(options);
        m_harness->start();
        // The engine's namespace, and every flush's words kept for the word-level cases.
        m_harness->run(R"(
            window.ostrel = { time: 100, ticks: [], errors: [],
                getTimer: function () { return this.time; },
                startTick: function (callback, thisObject) { this.ticks.push(callback); },
                $error: function (text) { this.errors.push(text); } };
            var flushes = [];
            var nrUpdate = ostrel_native.nrUpdate;
            ostrel_native.nrUpdate = function (buffer) {
                var ints = new Int32Array(buffer);
                flushes.push(Array.prototype.slice.call(ints, 0, ints[1]));
                nrUpdate(buffer);
            };
            var D = ostrel_native.NativeDisplayObject;
            function flush() { ostrel_native.updateNativeRender(); }
        )");
    }
    void TearDown() override
    {
        // Script goes first, since the functions registered on ostrel_native belong to the
        // library.
        m_harness.reset();
        m_library.reset();
    }

    // Finds a node by the id its script object holds. The cast is unchecked, so T has to fit the
    // number given to new D, such as 7 for nr::TextField or 12 for nr::Mesh.
    template<typename T = nr::DisplayObject>
    T* node(const std::string& expression)
    {
        auto id = static_cast<std::int32_t>(m_harness->number(expression + ".id"));
        return static_cast<T*>(m_library->sceneTables().node(id));
    }

    std::unique_ptr<NativeRendererLibrary> m_library;
    std::unique_ptr<RuntimeHarness> m_harness;
};

TEST_F(NativeDisplayScriptTest, TheBootstrapOnTheNativeObject)
{
    // These values are readable before initNativeRender, when nativeRenderActive is still false;
    // the same flag is true further down, after the call.
    EXPECT_EQ(m_harness->json("[ostrel_native.nrABIVersion, ostrel_native.nrMinOstrelVersion,"
                              " ostrel_native.nrParticleABIVersion, ostrel_native.forHitTest,"
                              " ostrel_native.nativeRenderActive, typeof ostrel_native.NativeRenderSurface,"
                              " typeof ostrel_native.nrCreateArmatureDisplay]"),
              R"([5,"5.2.14",1,false,false,"function","function"])");
    // Start callbacks run once, in order, with their objects; the tick passes elapsed time.
    m_harness->run(R"(
        var order = [];
        ostrel_native.addModuleCallback(function () { order.push(this.name); }, { name: "first" });
        ostrel_native.addModuleCallback(null, null);
        ostrel_native.addModuleCallback(function () { order.push(this.name); }, { name: "second" });
        ostrel_native.initNativeRender();
        ostrel_native.initNativeRender();
    )");
    // The second initNativeRender changes nothing: one tick is registered and each callback has
    // run once. The null callback is passed over without disturbing the order.
    EXPECT_EQ(m_harness->json("[order, ostrel.ticks.length, ostrel_native.nativeRenderActive]"),
              R"([["first","second"],1,true])");
    ASSERT_NE(m_library->displayList(), nullptr);
    m_harness->run("var p = new D(10); p.setStartToParticle([2, -1, 3, 100, 10, 1000]); flush();"
                   "ostrel.ticks[0](116);");
    auto* particles = node<nr::GravityParticleSystem>("p");
    ASSERT_NE(particles, nullptr);
    EXPECT_TRUE(particles->running);
    EXPECT_EQ(particles->particleCount, 2) << "16 ms at an interval of 10 ms";
    // "oncomplete" reaches the node's script object; a handler may start it again.
    m_harness->run(
        "var done = 0, q = new D(10);"
        "q.$obj.oncomplete = function () { if (++done === 1) { q.setStartToParticle([2, 0]); flush(); } };"
        "q.setStartToParticle([2, 0, 3, 10, 10, 100]); flush(); ostrel.ticks[0](132); ostrel.ticks[0](148);");
    // The handler flushes for itself so that the restart reaches the node before a later tick. It
    // restarts only on the first completion; without that check each completion would start
    // another run.
    EXPECT_EQ(m_harness->number("done"), 2);
    // Bitmap data know their id; surfaces their render buffer's.
    EXPECT_EQ(m_harness->json("(function () { var b = new ostrel_native.NativeBitmapData(); b.$init();"
                              " var s = new ostrel_native.NativeRenderSurface(null, 0, 0, false);"
                              " var r = new ostrel_native.NativeRenderSurface(null, 8, 9, true);"
                              " return [b.$id === b.nativeId, s.width, s.$nrRenderTextureId > 0,"
                              " r.$nrRenderTextureId, r.height]; })()"),
              "[true,1,true,0,9]");
}

TEST_F(NativeDisplayScriptTest, TreeTransformsAndProperties)
{
    m_harness->run(R"(
        var stage = new D(13), a = new D(0), b = new D(1), c = new D(0);
        stage.addChildAt(a.id, 0); stage.addChildAt(b.id, 1); stage.addChildAt(c.id, -1);
        stage.swapChild(0, 1); stage.removeChild(c.id);
        a.setX(5); a.setY(6); a.setRotation(90); a.setAlpha(0.5); a.setVisible(false);
        a.setBlendMode(1); a.setTint(0xFF0000); a.setScrollRect(1, 2, 3, 4); a.setMaskRect(5, 6, 7, 8);
        a.setZIndex(3); a.setAnchorOffsetX(2);
        b.setMatrix(2, 0, 0, 2, 10, 20); b.setScale9Grid(1, 2, 3, 4); b.setSmoothing(false);
        b.setBitmapFillMode("repeat"); b.setMask(c.id);
        c.setChildrenSortMode("decreaseY");
        flush();
    )");
    auto* stage = node<nr::DisplayObjectContainer>("stage");
    ASSERT_NE(stage, nullptr);
    // The node made with 13 becomes the root of the display list without a further call.
    EXPECT_EQ(m_library->displayList()->root(), stage);
    auto* a = node("a");
    auto* b = node<nr::Bitmap>("b");
    // An index of -1 appends, so the children are a, b, c. The swap makes that b, a, c, and
    // removing c leaves b, a. Had -1 meant the front, the result would be a, b.
    ASSERT_EQ(stage->children().size(), 2u);
    EXPECT_EQ(stage->children()[0], b);
    EXPECT_EQ(stage->children()[1], a);
    EXPECT_FLOAT_EQ(a->x, 5);
    EXPECT_FLOAT_EQ(a->y, 6);
    EXPECT_FLOAT_EQ(a->rotation, 90);
    EXPECT_FLOAT_EQ(a->alpha, 0.5f);
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(a->blendMode, 1);
    // Red and blue change places on the way: script writes red as 0xFF0000 and the node holds
    // 0x0000FF.
    EXPECT_EQ(a->tint, 0x0000FFu);
    EXPECT_EQ(a->scrollRect, (nr::Rect {1, 2, 3, 4}));
    EXPECT_EQ(a->maskRect, (nr::Rect {5, 6, 7, 8}));
    EXPECT_FLOAT_EQ(a->zIndex, 3);
    EXPECT_FLOAT_EQ(a->anchorOffsetX, 2);
    // The matrix is taken apart into separate properties: its first value 2 becomes scaleX and its
    // fifth, 10, becomes x.
    EXPECT_FLOAT_EQ(b->scaleX, 2);
    EXPECT_FLOAT_EQ(b->x, 10);
    EXPECT_TRUE(b->gridOn);
    EXPECT_FALSE(b->smoothing);
    EXPECT_EQ(b->fillMode, nr::BitmapFillMode::Repeat);
    // Removing c from the stage did not destroy it: the node is still found by its id and can
    // serve as a mask.
    EXPECT_EQ(b->mask(), node("c"));
    EXPECT_EQ(node("c")->childrenSortMode, nr::ChildrenSortMode::YDescending);
}

TEST_F(NativeDisplayScriptTest, TextGraphicsMeshAndParticles)
{
    m_harness->run(R"(
        var t = new D(7);
        t.setText("a\uD83D\uDE00b"); t.setFontSize(20); t.setTextColor(0x00FF00); t.setBold(true);
        t.setTextFieldWidth(NaN); t.setTextAlign("center"); t.setType("input"); t.setFontFamily("");
        var flow = new D(7);
        flow.setTextFlow([{ text: "red", style: { textColor: 0xFF0000, size: 12, bold: true, underline: true,
                                                  fontFamily: "Serif" } }, { text: "plain" }]);
        var g = new D(8);
        g.setBeginFill(0xFF0000); g.setLineStyle(2.9, 0x0000FF); g.setDrawRect(0, 0, 10, 10);
        g.setBeginGradientFill("radial", [0xFF0000, 0x0000FF], [1, 0.5], [0, 255],
                               { a: 1, b: 0, c: 0, d: 1, tx: 5, ty: 6 });
        g.setDrawArc(0, 0, 5, 0, Math.PI, true);
        var s = new D(9); s.setDrawCircle(5, 5, 5);
        var m = new D(12); m.setDataToMesh([0, 0, 1, 0, 1, 1, 0, 1], [0, 1, 2, 0, 2, 3], [0, 0, 1, 0, 1, 1, 0, 1]);
        flush();
    )");
    auto* t = node<nr::TextField>("t");
    ASSERT_NE(t, nullptr);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape before it. The surrogate pair arrives as one four-byte UTF-8 character.
    EXPECT_EQ(t->text(),
              "a\xF0\x9F\x98\x80"
              "b");
    EXPECT_FLOAT_EQ(t->floatProperty(nr::FontSize), 20);
    // A text colour gains an opaque alpha as its lowest byte: 0x00FF00 becomes 0x00FF00FF. The
    // property is a signed integer, hence the cast before comparing.
    EXPECT_EQ(static_cast<std::uint32_t>(t->intProperty(nr::TextColor)), 0x00FF00FFu);
    EXPECT_EQ(t->intProperty(nr::Bold), 1);
    // NaN does not travel as such; the node gets -1.
    EXPECT_FLOAT_EQ(t->floatProperty(nr::FieldWidth), -1);
    EXPECT_EQ(t->intProperty(nr::TextAlign), 2);
    EXPECT_EQ(t->intProperty(nr::InputKind), 1);
    EXPECT_EQ(t->family(), "Arial") << "an empty family is not sent";
    auto* flow = node<nr::TextField>("flow");
    ASSERT_EQ(flow->runs().size(), 2u);
    EXPECT_EQ(flow->runs()[0].text, "red");
    EXPECT_EQ(static_cast<std::uint32_t>(flow->runs()[0].style->textColor), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(flow->runs()[0].style->size, 12);
    EXPECT_EQ(flow->runs()[0].style->underline, 1);
    EXPECT_EQ(flow->runs()[0].style->family, "Serif");
    // A run without a style has a null pointer here, not a set of defaults, so readers must check
    // before using it.
    EXPECT_EQ(flow->runs()[1].style, nullptr);

    auto* g = node<nr::Graphics>("g");
    // The fill, the line style and the gradient each open a path, while the rectangle and the arc
    // add none. Five calls therefore give three paths, at index 0, 1 and 2 in that order.
    ASSERT_EQ(g->paths().size(), 3u);
    EXPECT_EQ(static_cast<nr::StrokePath&>(*g->paths()[1]).thickness, 2) << "the fraction is dropped";
    auto& gradient = static_cast<nr::GradientFillPath&>(*g->paths()[2]);
    EXPECT_EQ(gradient.gradientType, 1);
    // Six matrix floats take 24 bytes and each of the two colour stops 8, which makes 40. A stop
    // keeps its colour in its last four bytes, so the second is at 24 + 8 + 4 = 36.
    ASSERT_EQ(gradient.data.size(), 40u);
    float matrix[6];
    // The data is a plain run of bytes, so values are copied out and not read through a cast
    // pointer, which would break alignment and aliasing rules.
    std::memcpy(matrix, gradient.data.data(), sizeof matrix);
    // The scale part of the matrix is multiplied by 819.2, so 1 becomes 819.2, while the
    // translation 6 arrives unchanged.
    EXPECT_FLOAT_EQ(matrix[0], 819.2f);
    EXPECT_FLOAT_EQ(matrix[5], 6);
    std::uint32_t secondColour;
    std::memcpy(&secondColour, gradient.data.data() + 36, 4);
    // Alpha 0.5 gives 0.5 * 255 = 127.5, and the fraction is dropped: 127 is 0x7F, not 0x80.
    EXPECT_EQ(secondColour, 0x0000FF7Fu);
    auto* s = node<nr::DisplayObject>("s");
    ASSERT_EQ(s->kind(), nr::NodeKind::Sprite);
    EXPECT_TRUE(nr::graphicsOf(s)->paths().empty()) << "no fill or line: geometry goes nowhere";
    // The bounds take in the circle although no path was kept. It is 10 wide, and the recorded
    // width is 13.
    EXPECT_FLOAT_EQ(nr::graphicsOf(s)->contentBounds.width, 13);
    auto* m = node<nr::Mesh>("m");
    EXPECT_EQ(m->vertices.size(), 8u);
    // Indices are stored as floats. The two triangles share the edge from vertex 0 to vertex 2 and
    // together cover the square.
    EXPECT_EQ(m->indices, (std::vector<float> {0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m->uvs.size(), 8u);
}

TEST_F(NativeDisplayScriptTest, TexturesFiltersAndTheUniformsAccessor)
{
    m_harness->run(R"(
        ostrel_native.initNativeRender();
        var data = new ostrel_native.NativeBitmapData(); data.$init();
        D.setSourceToNativeBitmapData(data, { $nrImageId: 7 });
        var texture = { bitmapData: { source: {}, $nativeBitmapData: data }, $bitmapX: 1, $bitmapY: 2,
            $bitmapWidth: 30, $bitmapHeight: 40, $offsetX: 0, $offsetY: 0, $textureWidth: 30, $textureHeight: 40,
            $sourceWidth: 64, $sourceHeight: 64, $rotated: true, scale9Grid: { x: 1, y: 1, width: 2, height: 2 } };
        var b = new D(1); b.setTexture(texture);
        var bare = new D(1); bare.setTexture({ bitmapData: {} });
        D.setSourceToNativeBitmapData(data, { strange: true });

        var blur = { type: "blur", $blurX: 4, $blurY: 0, blurXFilter: {}, blurYFilter: {} };
        D.createFilter(blur.blurXFilter); D.createFilter(blur.blurYFilter);
        var custom = { type: "custom", $vertexSrc: "v", $fragmentSrc: "f",
                       $uniforms: { amount: 0.5, colour: [1, 0, 0], offset: { x: 2, y: 3 } } };
        D.createFilter(custom);
        D.setDataToFilter(custom);
        D.setDataToFilter(custom);
        b.setFilters([blur, custom]);
        flush();
    )");
    auto* b = node<nr::Bitmap>("b");
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->textureRecord.bitmapWidth, 30);
    EXPECT_FLOAT_EQ(b->textureRecord.sourceWidth, 64);
    EXPECT_EQ(b->textureRecord.rotated, 1);
    EXPECT_NE(b->texture().entry(), nullptr);
    // The grid came with the texture's scale9Grid; nothing here calls setScale9Grid on b.
    EXPECT_TRUE(b->gridOn);
    // A bitmapData without a $nativeBitmapData leaves the bitmap with no entry, and the call still
    // goes through.
    EXPECT_EQ(node<nr::Bitmap>("bare")->texture().entry(), nullptr);
    auto dataId = static_cast<std::int32_t>(m_harness->number("data.$id"));
    nr::BitmapDataEntry* entry = m_library->displayList()->bitmapData(dataId);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sourceKind(), 0);
    // The later source of an unknown shape only logged an error: the entry keeps image 7 from the
    // first call.
    EXPECT_EQ(entry->sourceId(), 7);
    EXPECT_EQ(m_harness->json("ostrel.errors"), R"(["-----bitmapData source error-----"])");

    // The blur sends its x part only; the custom filter its id.
    ASSERT_EQ(b->filters.size(), 2u);
    // $blurY is 0, so blurYFilter is left out although it was created, and the list holds two ids
    // instead of three.
    EXPECT_EQ(b->filters[0], static_cast<std::int32_t>(m_harness->number("blur.blurXFilter.$id")));
    EXPECT_EQ(b->filters[1], static_cast<std::int32_t>(m_harness->number("custom.$id")));
    auto* filter = m_library->sceneTables().filter(b->filters[1]);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->type(), 4);
    // Each uniform is preceded by its number of values: 1 then 0.5 for amount, 3 then 1, 0, 0 for
    // colour, 2 then 2, 3 for offset.
    EXPECT_EQ(filter->values(), (std::vector<double> {1, 0.5, 3, 1, 0, 0, 2, 2, 3}));
    EXPECT_EQ(m_harness->number("flushes[flushes.length - 1].filter(function (w) { return w === 174; }).length"), 1)
        << "the second call for a custom filter sends nothing";

    // Writing through the accessor sends the slot; an unchanged element sends nothing.
    m_harness->run("custom.uniforms.amount = 0.25; custom.uniforms.colour[1] = 1; custom.uniforms.colour[2] = 0;"
                   "flush();");
    // Counting the length entries, amount is at index 1 and colour[1] at index 4; only those two
    // differ from before. The pointer taken earlier still serves, as the filter is updated in
    // place.
    EXPECT_EQ(filter->values(), (std::vector<double> {1, 0.25, 3, 1, 1, 0, 2, 2, 3}));
    EXPECT_EQ(m_harness->json("[custom.uniforms.amount, custom.uniforms.colour[1], custom.$uniforms.colour]"),
              "[0.25,1,[1,1,0]]");
    // Three writes give two commands of type 173, one for each value that changed; colour[2] was
    // already 0.
    EXPECT_EQ(m_harness->number("flushes[flushes.length - 1].filter(function (w) { return w === 173; }).length"), 2);
}

TEST_F(NativeDisplayScriptTest, WordsOfTheStream)
{
    // In a flush, word 0 is the number of commands and word 1 the length in words, so commands
    // start at word 2. A string goes as UTF-8 with a closing zero, filled up to whole words: n
    // bytes take n / 4 rounded down, plus 1. Four bytes thus need two words, and so do five.
    m_harness->run(R"(
        ostrel_native.initNativeRender();
        flush();
        var emptyFlushes = flushes.length;
        var t = new D(7);
        t.setText("");
        t.setText("abcd");
        t.setText("\uD83D\uDE00");
        t.setText("x\uD800y");
        var m = new D(12);
        m.setDataToMesh([0, 0, 1, 0, 1, 1, 0, 1], [0, 1, 2, 0, 2, 3], [0, 0, 1, 0, 1, 1, 0, 1]);
        flush();
        var words = flushes[flushes.length - 1];
    )");
    EXPECT_EQ(m_harness->number("emptyFlushes"), 0) << "an empty flush calls nothing";
    // Command 151 n words: "" 1, "abcd" 2, a surrogate pair 2 (4 bytes), an unpaired one 2 (5 bytes).
    EXPECT_EQ(m_harness->json(
                  "(function () { var out = [], k = 2;"
                  " while (k < words[1]) { if (words[k] === 151) { out.push(words[k + 2]); k += 4 + words[k + 2]; }"
                  " else { out.push('mesh', words[k], words[k + 2] + 3); k += 3 + words[k + 2]; } }"
                  " return out; })()"),
              R"([1,2,2,2,"mesh",144,11,"mesh",146,9,"mesh",145,11])");
    // Four texts and three mesh arrays make seven, so creating a node with new D writes no command
    // of its own. A text takes 4 words besides its characters, a mesh array 3 besides its values:
    // 8 + 3 = 11 and 6 + 3 = 9.
    EXPECT_EQ(m_harness->number("words[0]"), 7) << "the command count";
    // The unpaired surrogate is its own three bytes.
    EXPECT_EQ(m_harness->json("(function () { var u8 = new Uint8Array(new Int32Array(words).buffer);"
                              " var k = 2; for (var n = 0; n < 3; n++) k += 4 + words[k + 2];"
                              " return Array.prototype.slice.call(u8, (k + 4) * 4, (k + 4) * 4 + 6); })()"),
              "[120,237,160,128,121,0]");

    // Doubles start on an even word, after a pad word when the next is odd: 174 is 7 words
    // here ("", "", "matrix "), so 175's values start at word 12, or at 15 after a setX.
    m_harness->run(R"(
        var f = { type: "colorTransform", $uniforms: { matrix: [1, 2] } };
        D.createFilter(f);
        D.setDataToFilter(f); flush(); var even = flushes[flushes.length - 1];
        t.setX(1); D.setDataToFilter(f); flush(); var odd = flushes[flushes.length - 1];
        function valuesAt(w, k) { return Array.prototype.slice.call(new Float64Array(new Int32Array(w).buffer, k * 4, 3)); }
    )");
    // Command 174 fills words 2 to 8, so 175 is at 9, its count of doubles at 11 and the values at
    // 12. Three doubles take six words, which ends the flush at 18. The values are the length 2,
    // then 1 and 2.
    EXPECT_EQ(m_harness->json("[even[1], even[9], even[11], valuesAt(even, 12)]"), "[18,175,3,[2,1,2]]");
    // The setX adds three words, so 175 moves to 12 and its values would start at 15. The zero at
    // 15 pushes them to 16, and 16 + 6 = 22. Float64Array throws on a byte offset that is no
    // multiple of 8, so without the pad the values could not be viewed in place.
    EXPECT_EQ(m_harness->json("[odd[1], odd[12], odd[14], odd[15], valuesAt(odd, 16)]"), "[22,175,3,0,[2,1,2]]");
    EXPECT_EQ(node<nr::DisplayObject>("t")->kind(), nr::NodeKind::TextField);
}

TEST_F(NativeDisplayScriptTest, CompressedSourcesAndAFullBufferFlushFirst)
{
    // The first setX leaves a command waiting, so there is something to flush. The replaced
    // addCompressTextureData notes how many flushes had happened by the time it was called.
    m_harness->run(R"(
        ostrel_native.initNativeRender();
        var data = new ostrel_native.NativeBitmapData(); data.$init();
        var calls = [];
        data.addCompressTextureData = function () { calls.push(flushes.length); };
        var a = new D(0);
        a.setX(1);
        D.setSourceToNativeBitmapData(data, { glInternalFormat: 37492, byteArray: new Uint8Array(4), width: 4,
                                              height: 4, level: 0 });
        var afterCompressed = flushes.length;
        // 266,666 setX commands fill 799,998 words: the next command does not fit.
        for (var k = 0; k < 266666; k++) a.setX(k);
        var beforeFull = flushes.length;
        a.setY(7);
        var full = flushes[flushes.length - 1];
    )");
    EXPECT_EQ(m_harness->json("[calls, afterCompressed]"), "[[1],1]") << "flushed before the compressed data";
    // The one flush so far is the compressed one. The loop fills the buffer to its last word, 2 +
    // 266,666 * 3 = 800,000, and a buffer that is exactly full is not sent yet.
    EXPECT_EQ(m_harness->number("beforeFull"), 1);
    // The count is 266,666, so the setY that forced this flush is not part of it; it opens the
    // next buffer and needs the flush below to arrive.
    EXPECT_EQ(m_harness->json("[flushes.length, full[0], full[1]]"), "[2,266666,800000]");
    m_harness->run("flush();");
    EXPECT_FLOAT_EQ(node("a")->y, 7);
    // The loop's last value is 266,665, so commands are applied in the order written and the last
    // one wins.
    EXPECT_FLOAT_EQ(node("a")->x, 266665);
}

} // namespace
