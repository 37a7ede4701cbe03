// Whole pages started the way games start them (tests/graphics/golden/stock/ and screen/): the
// engine or the page makes the canvas, sizes and styles it, asks for its context and appends it
// in its own order, and draws from its own loop or timers. Each runs in ostrel-player as a user
// runs it (--frames 60 --screenshot), GL calls made directly and batched; the player must exit 0
// and its screen, the whole of it, must match the browser's screenshot of the same page by the
// reference rule. A failing page leaves its actual and diff pictures in the build tree.

#include "platform/gl/ScreenImage.h"
#include "tests/support/GoldenCases.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PictureCompare.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ostrel::platform::ScreenImage;
using ostrel::test::PictureComparison;
using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// As the stock pages' README runs them: a second of display refreshes, then the screen.
constexpr int kPageFrames = 60;

// Pages that cannot pass yet, with the reason. A page listed here that passes fails the test,
// so the entry goes as soon as the page is mended.
const std::map<std::string, std::string> kExpectedFailures = {};

std::string wholePageSourceDirectory()
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return source && *source ? source : ".";
}

struct WholePage {
    std::string page; // "stock/71-pixi-stock", under the golden directory
    bool batched = false;
};

void PrintTo(const WholePage& page, std::ostream* out)
{
    *out << page.page << (page.batched ? " batched" : " direct");
}

std::vector<WholePage> wholePages()
{
    std::vector<WholePage> pages;
    for (const char* folder : {"stock", "screen"}) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(ostrel::test::goldenDirectory() + "/" + folder, error)) {
            if (entry.path().extension() == ".html")
                names.push_back(std::string(folder) + "/" + entry.path().stem().string());
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            pages.push_back({name, false});
            pages.push_back({name, true});
        }
    }
    return pages;
}

std::string testName(const WholePage& page)
{
    std::string name;
    for (char c : page.page)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + (page.batched ? "_batched" : "_direct");
}

class WholePageTest : public ::testing::TestWithParam<WholePage> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.path().empty());
        // The pages load their engines from /node_modules/, beside the folders of pages.
        ASSERT_TRUE(m_server.server().set_mount_point("/", ostrel::test::goldenDirectory()));
        m_server.server().set_mount_point("/node_modules", wholePageSourceDirectory() + "/node_modules");
    }

    ostrel::test::HttpTestServer m_server;
    ostrel::test::ScratchDirectory m_scratch {"ostrel-whole-page"};
};

TEST_P(WholePageTest, TheScreenMatchesTheBrowsers)
{
    const WholePage& page = GetParam();
    std::string reference = ostrel::test::goldenDirectory() + "/" + page.page + ".png";
    ASSERT_TRUE(std::filesystem::exists(reference)) << reference;
    std::string shot = m_scratch.path() + "/screen.png";
    ProgramRun run = ostrel::test::runProgram(OSTREL_PLAYER_PATH, m_scratch.path() + "/home",
                                              "--frames " + std::to_string(kPageFrames)
                                                  + (page.batched ? " --option nativeGLBatch=true" : "")
                                                  + " --screenshot " + shellQuoted(shot) + " "
                                                  + shellQuoted(m_server.url("/" + page.page + ".html")));
    auto actual = ScreenImage::readPng(shot);
    auto expected = kExpectedFailures.find(page.page);
    if (expected != kExpectedFailures.end()) {
        // Still run and judged, so the day it passes is seen.
        auto referenceImage = ScreenImage::readPng(reference);
        bool passes = run.status == 0 && actual && referenceImage
            && ostrel::test::comparePictures(*actual, *referenceImage, ostrel::test::PictureMode::Shapes).pass;
        if (passes)
            ADD_FAILURE() << page.page << " passes now: take it off the expected failures";
        else
            GTEST_SKIP() << "expected to fail: " << expected->second;
        return;
    }
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(actual) << "no screenshot\n" << run.output;
    std::string name = page.page.substr(page.page.find('/') + 1) + (page.batched ? ".batched" : ".direct");
    PictureComparison result = ostrel::test::expectPictureMatches(*actual, reference, name);
    std::cout << "page " << name << ": " << (result.pass ? "pass" : "FAIL") << " share=" << result.share << "\n";
    if (!result.pass)
        std::cout << run.output;
}

INSTANTIATE_TEST_SUITE_P(Player, WholePageTest, ::testing::ValuesIn(wholePages()),
                         [](const ::testing::TestParamInfo<WholePage>& info) { return testName(info.param); });

} // namespace
