/*
 * Checks that the ostrel_native script functions convert and check their arguments before these
 * reach a NativeRendererApi. Each test registers the functions with a fake renderer, starts the
 * engine, runs a line of script and then reads what the fake recorded. Registration comes before
 * startEngine() in both tests. The fake overwrites its recorded numbers on the next recording
 * call, so expectations follow directly after the call they judge.
 */
#include "tests/script/ScriptEngineTestFixture.h"

#include "runtime/nr/NativeRendererApi.h"

#include <cstring>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::ScriptEngineTest;

namespace {

// Records what the renderer received.
struct FakeRenderer final : NativeRendererApi {
    std::int32_t id = 0;
    int calls = 0;
    std::vector<double> numbers;

    void nrInit() override { }
    void nrSetRenderMode(std::int32_t) override { }
    void nrResize(float, float) override { }
    void nrUpdate(const void* bytes, std::size_t length) override
    {
        // An empty update is recorded as {0, -1}, so the pointer is not read when length is 0.
        numbers = {static_cast<double>(length), length ? static_cast<const std::uint8_t*>(bytes)[0] * 1.0 : -1.0};
    }
    void nrUpdateCallbackList(float) override { }
    void nrRender() override { }
    void nrRenderDisplayObject(std::int32_t objectId, bool flag, float a, float b, float c, float d, float e) override
    {
        id = objectId;
        numbers = {flag ? 1.0 : 0.0, a, b, c, d, e};
    }
    void nrRenderDisplayObject2(std::int32_t objectId, bool flag, float x, float y) override
    {
        id = objectId;
        numbers = {flag ? 1.0 : 0.0, x, y};
    }
    void nrSendTextFieldData(std::int32_t, const std::string&) override { }
    std::string nrLocalToGlobal(std::int32_t, float, float) override { return "1,2"; }
    std::string nrGlobalToLocal(std::int32_t, float, float) override { return "3,4"; }
    void nrGetPixels(std::int32_t, std::int32_t, std::int32_t width, std::int32_t height, void* target) override
    {
        ++calls;
        // 0xAB reads back as 171 in script, which tells written bytes from the zeros of a new
        // Uint8Array.
        std::memset(target, 0xAB, static_cast<std::size_t>(width * height * 4));
    }
    void nrActiveBuffer(std::int32_t, std::int32_t, std::int32_t) override { }
    void nrSetCustomFont(const std::string&, const std::string&) override { }
    double nrGetTextFieldWidth(std::int32_t) override { return 0; }
    double nrGetTextFieldHeight(std::int32_t) override { return 0; }
    double nrGetTextWidth(std::int32_t) override { return 0; }
    double nrGetTextHeight(std::int32_t) override { return 0; }
};

using NativeRendererBindingTest = ScriptEngineTest;

TEST_F(NativeRendererBindingTest, PixelTargetsAreCheckedAgainstTheirRealLength)
{
    FakeRenderer renderer;
    registerNativeRendererFunctions(registry(), renderer);
    startEngine();

    // 1 x 2 pixels need 8 bytes: 7 are refused with no call, and 9 are accepted with the last byte
    // left alone. -2 x -2 also multiplies out to 16 bytes, the size of its target, so the signs
    // matter and not just the product.
    struct Case {
        const char* script;
        const char* result;
        int calls;
    } cases[] = {
        {"var t = new Uint8Array(7); ostrel_native.nrGetPixels(0, 0, 1, 2, t); t.join()", "0,0,0,0,0,0,0", 0},
        {"var t = new Uint8Array(9); ostrel_native.nrGetPixels(0, 0, 1, 2, t); t.join()",
         "171,171,171,171,171,171,171,171,0", 1},
        {"String(ostrel_native.nrGetPixels(0, 0, 1, 1))", "undefined", 0},
        {"var t = new Uint8Array(16); ostrel_native.nrGetPixels(0, 0, -2, -2, t); t[0]", "0", 0},
    };
    for (const Case& c : cases) {
        renderer.calls = 0;
        EXPECT_EQ(text(c.script), c.result) << c.script;
        EXPECT_EQ(renderer.calls, c.calls) << c.script;
    }
}

TEST_F(NativeRendererBindingTest, ArgumentsArriveInTheirNativeOrder)
{
    FakeRenderer renderer;
    registerNativeRendererFunctions(registry(), renderer);
    startEngine();

    // Script passes the flag third and the native call takes it second, so 0.5 moves behind it;
    // NaN arrives as 0.
    run("ostrel_native.nrRenderDisplayObject(3, 0.5, true, 1, 2, NaN, 4)");
    EXPECT_EQ(renderer.id, 3);
    EXPECT_EQ(renderer.numbers, (std::vector<double> {1, 0.5, 1, 2, 0, 4}));
    // Here the flag comes last in script, and the id 8.9 is cut to 8.
    run("ostrel_native.nrRenderDisplayObject2(8.9, 10, 20, 0)");
    EXPECT_EQ(renderer.id, 8);
    EXPECT_EQ(renderer.numbers, (std::vector<double> {0, 10, 20}));
    run("ostrel_native.nrUpdate(new Uint8Array([9, 8, 7]).buffer)");
    EXPECT_EQ(renderer.numbers, (std::vector<double> {3, 9}));
    run("ostrel_native.nrUpdate()");
    EXPECT_EQ(renderer.numbers, (std::vector<double> {0, -1}));
    EXPECT_EQ(text("ostrel_native.nrLocalToGlobal(1, 2, 3) + '|' + ostrel_native.nrGlobalToLocal(1, 2, 3)"), "1,2|3,4");
}

} // namespace
