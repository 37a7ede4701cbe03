// Every browser-made golden case, drawn once with GL batching off and once with
// it on: the two pictures must be the same pixels, and each must pass the
// reference rule (the 2D cases that cannot pass yet only have to match their
// unbatched picture).

#include "tests/graphics/batch/BatchFixture.h"
#include "tests/support/GoldenCases.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace ostrel;

namespace {

// The 2D cases that do not match the browser yet, whatever the batching (the 2D golden
// runner gives the reasons).
const std::set<std::string> kExpectedFailures = {"14-radial-gradient"};

} // namespace

class GLBatchGoldenTest : public BatchFixture {
protected:
    // Draws every case of one kind in a runtime started with batching on or off; pictures by
    // case name.
    std::map<std::string, platform::ScreenImage> drawAll(bool webgl, bool batched)
    {
        startRuntime(batched);
        harness->run(test::goldenAssetsScript());
        harness->run(test::readGoldenFile("cases/golden.js"));
        harness->run("document.createElement = function (name) {"
                     " return String(name).toLowerCase() === 'canvas' ? ostrel_native.createCanvas(false) : null; };"
                     // The first WebGL context takes the screen, as the main canvas's does; the cases'
                     // canvases draw off screen.
                     "var screenCanvas = ostrel_native.createCanvas(false); screenCanvas.width = 16;"
                     " screenCanvas.height = 16; screenCanvas.getContext('webgl').drawToDrawingBuffer();");
        harness->step();
        std::map<std::string, platform::ScreenImage> pictures;
        for (const test::GoldenCase& golden : test::goldenCases()) {
            if (golden.webgl != webgl)
                continue;
            SCOPED_TRACE(golden.name + (batched ? " batched" : " unbatched"));
            harness->run(test::readGoldenFile("cases/" + golden.name + ".js"));
            harness->run("var finished = false, failure = '';"
                         "var target = ostrel_native.createCanvas(false);"
                         "target.width = "
                         + std::to_string(golden.width) + "; target.height = " + std::to_string(golden.height)
                         + "; Promise.resolve().then(function () { return draw(target, assets); })"
                           ".then(function () { finished = true; }, function (e) { failure = String(e);"
                           " finished = true; });");
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!harness->boolean("finished") && std::chrono::steady_clock::now() < deadline) {
                harness->step();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_TRUE(harness->boolean("finished"));
            EXPECT_EQ(harness->string("failure"), "");
            // Read back as the golden runners do: 2D rows come top first, WebGL rows bottom first.
            if (golden.webgl)
                harness->run("var pixels = new Uint8Array(target.width * target.height * 4);"
                             "var context = target.getContext('webgl');"
                             "context.readPixels(0, 0, target.width, target.height, context.RGBA,"
                             " context.UNSIGNED_BYTE, pixels);");
            else
                harness->run("var pixels = target.getContext('2d').getImageData(0, 0, target.width,"
                             " target.height).data;");
            std::istringstream in(harness->string("Array.prototype.join.call(pixels, ',')"));
            platform::ScreenImage picture(golden.width, golden.height);
            std::size_t row = std::size_t(golden.width) * 4;
            std::size_t i = 0;
            for (std::string value; std::getline(in, value, ',') && i < picture.pixels().size(); ++i) {
                std::size_t y = i / row;
                std::size_t at = golden.webgl ? (std::size_t(golden.height) - 1 - y) * row + i % row : i;
                picture.pixels()[at] = static_cast<std::uint8_t>(std::stoi(value));
            }
            EXPECT_EQ(i, picture.pixels().size());
            pictures.emplace(golden.name, std::move(picture));
        }
        EXPECT_EQ(harness->countLogLines("glbatch"), 0u);
        harness.reset();
        web.reset();
        return pictures;
    }

    void drawBothWays(bool webgl, std::size_t cases)
    {
        std::map<std::string, platform::ScreenImage> unbatched = drawAll(webgl, false);
        std::map<std::string, platform::ScreenImage> batched = drawAll(webgl, true);
        ASSERT_EQ(batched.size(), cases);
        for (const test::GoldenCase& golden : test::goldenCases()) {
            if (golden.webgl != webgl)
                continue;
            SCOPED_TRACE(golden.name);
            const platform::ScreenImage& with = batched.at(golden.name);
            const platform::ScreenImage& without = unbatched.at(golden.name);
            EXPECT_TRUE(with.pixels() == without.pixels()) << golden.name << ": batched differs from unbatched";
            if (!kExpectedFailures.count(golden.name))
                test::expectGoldenMatches(with, golden, ".batched");
        }
    }
};

TEST_F(GLBatchGoldenTest, Every2DCaseDrawsTheSameBatchedAsUnbatched)
{
    drawBothWays(false, 34);
}

TEST_F(GLBatchGoldenTest, EveryWebGLCaseDrawsTheSameBatchedAsUnbatched)
{
    drawBothWays(true, 9);
}
