/*
 * Drives the native renderer library from script: nodes, bitmap data, filters, render buffers,
 * text, fonts and frames. Script creates objects and sends command words through sendCommands(),
 * and the C++ side then looks the same ids up in the library's scene tables or display list, or
 * counts log lines. Much of the behaviour turns on whether nrInit has run, so several tests probe
 * a call before and after it. The last test leaves script out and exercises UpdateCallbackList
 * alone.
 */
#include "runtime/core/NativeContext.h"
#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/UpdateCallbackList.h"
#include "runtime/script/BoundObject.h"
#include "tests/support/RuntimeHarness.h"

#include <JavaScriptCore/JSBase.h>
#include <gtest/gtest.h>

#include <memory>

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef);

using namespace ostrel;
using ostrel::test::RuntimeHarness;

namespace {

// Declared before the harness: the engine's script objects go first.
class NativeRendererScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RuntimeHarness::Options options;
        // The library needs the NativeContext that the harness hands to this callback, so
        // m_library stays null until the callback has run.
        options.registerScript = [this](ScriptRegistry& registry, NativeContext& context) {
            m_library = std::make_unique<NativeRendererLibrary>(context);
            m_library->registerScript(registry);
        };
        m_harness = std::make_unique<RuntimeHarness>(options);
        m_harness->start();
        // sendCommands() leaves word 0 at 0, writes the end index into word 1 and copies the rest;
        // {f: n} marks a word to be stored as a float through a second view of the same buffer.
        // [101, id, {f: 10}] becomes 5 words, 20 bytes, with end index 5. makeNodes() keeps no
        // reference, so its nodes can be collected.
        m_harness->run(R"(
            function sendCommands(words) {
                var buffer = new ArrayBuffer((words.length + 2) * 4);
                var ints = new Int32Array(buffer), floats = new Float32Array(buffer);
                ints[1] = words.length + 2;
                for (var k = 0; k < words.length; ++k) {
                    if (typeof words[k] == 'object') floats[k + 2] = words[k].f; else ints[k + 2] = words[k];
                }
                ostrel_native.nrUpdate(buffer);
            }
            function makeNodes(count) { for (var k = 0; k < count; ++k) new ostrel_native.NrNode(0); }
        )");
    }
    void TearDown() override
    {
        m_harness.reset();
        m_library.reset();
    }

    // Runs the collector and then the finalized-object queue, so that nodes whose script objects
    // died are already gone, or queued for release, when a test counts them.
    void collect()
    {
        JSSynchronousGarbageCollectForDebugging(m_harness->globalContext());
        drainFinalizedObjects();
    }
    std::uint64_t liveNodes() { return m_library->sceneTables().nodes.live(); }

    std::unique_ptr<NativeRendererLibrary> m_library;
    std::unique_ptr<RuntimeHarness> m_harness;
};

} // namespace

// A missing type makes a container and type 1 a bitmap. An unknown type still yields a script
// object, with nativeId 0 and one log line.
TEST_F(NativeRendererScriptTest, NodeTypesAndIds)
{
    m_harness->run("var plain = new ostrel_native.NrNode(); var bitmap = new ostrel_native.NrNode(1);"
                   "var unknown = new ostrel_native.NrNode(5);");
    auto* plain = m_library->sceneTables().node(static_cast<std::int32_t>(m_harness->number("plain.nativeId")));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->kind(), nr::NodeKind::Container);
    auto* bitmap = m_library->sceneTables().node(static_cast<std::int32_t>(m_harness->number("bitmap.nativeId")));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->kind(), nr::NodeKind::Bitmap);
    EXPECT_EQ(m_harness->number("unknown.nativeId"), 0);
    EXPECT_EQ(m_harness->countLogLines("create unknown type(5) node"), 1u);
    m_harness->run("plain.nativeId = 77;");
    EXPECT_EQ(m_harness->number("plain.nativeId"), plain->id()) << "read-only";
}

TEST_F(NativeRendererScriptTest, CoordinatesThroughTheCommandBuffer)
{
    // Commands 101 and 102 set x and y, so the node sits at (10, 20): local (1, 2) gives global
    // (11, 22), and the second call takes the same step back.
    m_harness->run("ostrel_native.nrInit(); var n = new ostrel_native.NrNode(0);"
                   "sendCommands([101, n.nativeId, {f: 10}, 102, n.nativeId, {f: 20}]);");
    EXPECT_EQ(m_harness->string("ostrel_native.nrLocalToGlobal(n.nativeId, 1, 2)"), "11.000000,22.000000");
    EXPECT_EQ(m_harness->string("ostrel_native.nrGlobalToLocal(n.nativeId, 11, 22)"), "1.000000,2.000000");
    // An id with no node answers a plain 0,0, without the six decimals of a real result.
    EXPECT_EQ(m_harness->string("ostrel_native.nrLocalToGlobal(9999, 1, 2)"), "0,0");
    EXPECT_EQ(m_harness->string("ostrel_native.nrGlobalToLocal(0, 1, 2)"), "0,0");
}

TEST_F(NativeRendererScriptTest, ReleasesWaitForTheFrameOnceTheRendererExists)
{
    std::uint64_t before = liveNodes();
    m_harness->run("makeNodes(400);");
    EXPECT_EQ(liveNodes(), before + 400);
    collect();
    // The bound leaves room for nodes the collector still sees as reachable: of 400, at least 361
    // must be gone here.
    EXPECT_LT(liveNodes(), before + 40) << "before nrInit a collected node goes at once";

    m_harness->run("ostrel_native.nrInit(); makeNodes(400);");
    std::uint64_t made = liveNodes();
    collect();
    EXPECT_EQ(liveNodes(), made) << "after nrInit the node lives until the frame is done";
    // No root exists in this test, yet the frame still empties the release queue.
    m_harness->run("ostrel_native.nrRender();");
    EXPECT_LT(liveNodes(), before + 80);
}

TEST_F(NativeRendererScriptTest, RootsAndFrames)
{
    m_harness->run("ostrel_native.nrRender(); ostrel_native.nrInit(); ostrel_native.nrRender();");
    EXPECT_EQ(m_harness->countLogLines("customRender render root is nullptr"), 1u)
        << "nothing happens before nrInit, then the missing root is logged";
    m_harness->run("ostrel_native.nrInit();");
    EXPECT_EQ(m_harness->countLogLines("already exists"), 1u);

    // Each new node of type 13 takes over as root, so the last one made wins.
    m_harness->run("var first = new ostrel_native.NrNode(13), second = new ostrel_native.NrNode(13);");
    nr::DisplayObject* root = m_library->displayList()->root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id(), m_harness->number("second.nativeId"));
    EXPECT_TRUE(root->onStage());
    auto* first = m_library->sceneTables().node(static_cast<std::int32_t>(m_harness->number("first.nativeId")));
    EXPECT_TRUE(first->onStage()) << "the first stays an on-stage container";

    m_harness->clearLog();
    // Command 140 only queues the release: the frame still finds its root, and once it is done the
    // root and the script object's nativeId are both reset.
    m_harness->run("sendCommands([140, second.nativeId]); ostrel_native.nrRender();");
    EXPECT_EQ(m_harness->countLogLines("render root is nullptr"), 0u) << "released only after the frame";
    EXPECT_EQ(m_library->displayList()->root(), nullptr);
    EXPECT_EQ(m_harness->number("second.nativeId"), 0);
    m_harness->run("ostrel_native.nrRender();");
    EXPECT_EQ(m_harness->countLogLines("customRender render root is nullptr"), 1u);
}

TEST_F(NativeRendererScriptTest, TextFunctionsAndTheDeprecatedTextCall)
{
    EXPECT_EQ(m_harness->number("ostrel_native.nrGetTextWidth(1)"), -1);
    EXPECT_EQ(m_harness->countLogLines("getTextWidth no displaylist!"), 1u);
    m_harness->run("ostrel_native.nrInit(); var b = new ostrel_native.NrNode(1);");
    for (const char* name : {"nrGetTextFieldWidth", "nrGetTextFieldHeight", "nrGetTextWidth", "nrGetTextHeight"})
        EXPECT_EQ(m_harness->number(std::string("ostrel_native.") + name + "(b.nativeId)"), -1) << name;
    // A text field answers; without a renderer each text measures 10.
    m_harness->run("var t = new ostrel_native.NrNode(7);"
                   "sendCommands([151, t.nativeId, 1, 10, 0x636261]);");
    // The last word sent, 0x636261, is 'abc' and its NUL in little-endian order, so it is a
    // complete string in one word.
    EXPECT_EQ(m_harness->number("ostrel_native.nrGetTextWidth(t.nativeId)"), 10);
    EXPECT_EQ(m_harness->number("ostrel_native.nrGetTextFieldWidth(t.nativeId)"), 10);
    EXPECT_EQ(m_harness->number("ostrel_native.nrGetTextHeight(t.nativeId)"), 30);
    EXPECT_EQ(m_harness->number("ostrel_native.nrGetTextFieldHeight(t.nativeId)"), 30);
    // Command 114 gives the field a width of its own, which replaces the measured 10.
    m_harness->run("sendCommands([114, t.nativeId, {f: 120}]);");
    EXPECT_EQ(m_harness->number("ostrel_native.nrGetTextFieldWidth(t.nativeId)"), 120);
    EXPECT_GE(m_harness->countLogLines("sys_measureTextWidth: renderer is null"), 1u);
    m_harness->run("ostrel_native.nrSendTextFieldData(b.nativeId, 'secret text');");
    EXPECT_EQ(m_harness->countLogLines("sendTextFieldData DEPRECATE TEXTFIELD INTERFACE !! "), 1u);
}

TEST_F(NativeRendererScriptTest, BitmapDataFiltersAndRenderBuffers)
{
    m_harness->run(
        "var early = new ostrel_native.NativeBitmapData(); var earlyBuffer = new ostrel_native.NativeRenderBuffer();"
        "ostrel_native.nrInit(); var data = new ostrel_native.NativeBitmapData();"
        "var buffer = new ostrel_native.NativeRenderBuffer(); var filter = new ostrel_native.NativeFilter();"
        "data.addCompressTextureData(new Uint8Array([1, 2, 3, 4]), 4, 4, 0, 37492);"
        "filter.setFilterData('v', 'f', 'amount colour ');");
    // Objects made before nrInit keep -1 even after the renderer exists.
    EXPECT_EQ(m_harness->number("early.nativeId"), -1);
    EXPECT_EQ(m_harness->number("earlyBuffer.nativeId"), -1);
    EXPECT_GT(m_harness->number("buffer.nativeId"), 0);
    auto id = static_cast<std::int32_t>(m_harness->number("data.nativeId"));
    nr::BitmapDataEntry* entry = m_library->displayList()->bitmapData(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sourceKind(), 2);
    EXPECT_EQ(entry->compressedData()->glInternalFormat, 37492);
    nr::FilterData* filter = m_library->sceneTables().filter(
        static_cast<std::int32_t>(m_harness->number("filter.nativeId")));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->fragmentSource(), "f");
    // Names are split at spaces, so 'colour', the second one, has slot 1.
    EXPECT_EQ(filter->slotOf("colour"), 1);
    m_harness->run("sendCommands([172, data.nativeId]);");
    EXPECT_EQ(m_harness->number("data.nativeId"), -1);
    // The first call has a plain object as this, the second a native object of another class.
    m_harness->run("filter.setFilterData.call({}, 'x', 'y', 'z '); data.addCompressTextureData.call(filter, new "
                   "Uint8Array(4), 1, 1, 0, 0);");
    EXPECT_EQ(filter->vertexSource(), "v") << "a foreign this does nothing";
}

TEST_F(NativeRendererScriptTest, CustomFontsAreKeptInsideTheirRootsAndEmptiedAtStop)
{
    m_harness->run("ostrel_native.nrInit();"
                   "ostrel_native.nrSetCustomFont('Title', 'fonts/title.ttf');"
                   "ostrel_native.nrSetCustomFont('Title', 'https://cdn.game.test/title.ttf');"
                   "ostrel_native.nrSetCustomFont('Escape', '../../etc/passwd');"
                   "ostrel_native.nrSetCustomFont('System', '/etc/passwd');"
                   "ostrel_native.nrSetCustomFont('Scheme', 'file:///etc/passwd');");
    // The second 'Title' replaces the first, so one entry remains; the relative path that climbs
    // out, the absolute path and the file: address are each refused.
    const auto& fonts = m_library->customFonts();
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts.at("Title"), "https://cdn.game.test/title.ttf");
    EXPECT_EQ(m_harness->countLogLines("refused the font file of family"), 3u);
    EXPECT_EQ(m_harness->countLogLines("passwd"), 0u) << "the path never reaches the log";
    m_library->destroyRenderer();
    EXPECT_TRUE(m_library->customFonts().empty());
}

namespace {

// nest and removeSelf can both be set; the nested run then comes first, while this callback is
// still listed.
struct CountingCallback : nr::UpdateCallback {
    nr::UpdateCallbackList* list = nullptr;
    int calls = 0;
    bool removeSelf = false;
    bool nest = false;
    void update(float) override
    {
        ++calls;
        if (nest)
            list->run(1);
        if (removeSelf)
            list->remove(this);
    }
};

} // namespace

TEST(UpdateCallbackListTest, ASelfRemovingCallbackSkipsItsNeighbourOnce)
{
    nr::UpdateCallbackList list;
    CountingCallback first, second, third;
    for (CountingCallback* c : {&first, &second, &third}) {
        c->list = &list;
        list.add(c);
    }
    first.removeSelf = true;
    first.nest = true;
    // Index 0 calls first, whose nested run must do nothing, or it would call first again without
    // end. Its removal shifts second to index 0 and third to index 1, and the loop goes on at
    // index 1.
    list.run(16);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0) << "it moved into the place just called";
    EXPECT_EQ(third.calls, 1);
    list.run(16);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(third.calls, 2);
}
