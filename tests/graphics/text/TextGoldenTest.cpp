// The browser-made reference pictures of the cases that draw glyphs, replayed through the text
// side: fillRect as scissored clears, text through TextDrawCommand into a texture-backed
// framebuffer, compared by the rule for text.

#include "tests/graphics/text/TextCanvas.h"
#include "tests/support/GlFixture.h"
#include "tests/support/GoldenCases.h"
#include "tests/support/PictureCompare.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

using namespace ostrel;
using ostrel::test::goldenDirectory;
using ostrel::test::PictureMode;
using ostrel::test::TextCanvas;

namespace {

// Replays a table of canvas drawing scripts through the text renderer and compares the pixels with
// stored PNG files. Each entry pairs a canvas size and a script with a name, which is also the
// stem of its reference picture under "cases". The single test walks the table: it makes a fresh
// TextCanvas per entry, so no font, colour or alignment carries over, runs the script, reads the
// pixels back and hands them to expectPictureMatches in text mode.
struct GoldenCase {
    const char* name;
    int width;
    int height;
    std::function<void(TextCanvas&)> draw;
};

const GoldenCase kCases[] = {
    {"20-text-align", 200, 120,
     [](TextCanvas& c) {
         c.setFill(0xCCCCCCFF);
         // The two thin bars mark the anchors, x = 100 for the alignments and y = 95 for the
         // baselines, so shifted glyphs show against them.
         c.fillRect(100, 0, 1, 64);
         c.fillRect(0, 95, 200, 1);
         c.setFill(0x000000FF);
         c.setFont("sans-serif", 16);
         const char* aligns[] = {"left", "center", "right"};
         for (int i = 0; i < 3; ++i) {
             // The loop index is itself the alignment value, so the labels must stay in the
             // numeric order of those values. The rows land at y = 18, 38 and 58.
             c.setAlign(i);
             c.fillText(std::string("Ag ") + aligns[i], 100, 18.0f + i * 20.0f);
         }
         // Alignment stays set between calls; without this the baseline samples would inherit the
         // last one from the loop.
         c.setAlign(TextDrawCommand::Left);
         const std::pair<const char*, std::int32_t> baselines[] = {
             {"top", TextDrawCommand::Top},
             {"middle", TextDrawCommand::Middle},
             {"alphabetic", TextDrawCommand::Alphabetic},
             {"bottom", TextDrawCommand::Bottom},
         };
         for (int i = 0; i < 4; ++i) {
             c.setBaseline(baselines[i].second);
             // Adds the first letter of the baseline's name: "Hgt" at x = 10, then "Hgm" at 56,
             // "Hga" at 102 and "Hgb" at 148.
             c.fillText(std::string("Hg") + baselines[i].first[0], 10.0f + i * 46.0f, 95);
         }
     }},
    {"21-text-stroke-bold", 200, 100,
     [](TextCanvas& c) {
         c.setFill(0x113355FF);
         c.setFont("sans-serif", 20, true);
         c.fillText("Bold 20px", 8, 28);
         c.setFill(0xAA3300FF);
         c.setFont("sans-serif", 18, false, true);
         c.fillText("Italic text", 8, 56);
         c.setStroke(0x006600FF);
         c.setLineWidth(1);
         c.setFont("sans-serif", 32);
         c.strokeText("Stroke", 8, 92);
     }},
    {"22-text-cjk", 200, 70,
     [](TextCanvas& c) {
         c.setFill(0xFFFFFFFF);
         c.fillRect(0, 0, 200, 70);
         c.setFill(0x000000FF);
         c.setFont("sans-serif", 24);
         c.fillText("中文字体", 8, 30);
         c.setFont("sans-serif", 16);
         c.setFill(0x0066CCFF);
         c.fillText("得分 Score: 1024", 8, 58);
     }},
    {"23-measure-text", 200, 80,
     [](TextCanvas& c) {
         c.setFont("sans-serif", 20);
         const char* texts[] = {"Hello", "wide WWW", "iii"};
         for (int i = 0; i < 3; ++i) {
             // The measured width becomes the length of the orange bar, so a wrong measurement
             // shows in the picture. The font must be set first. For i = 1 the text sits at y = 46
             // and its bar starts at 48.
             float w = c.measureText(texts[i]);
             c.setFill(0xFF9900FF);
             c.fillRect(10, 8.0f + i * 24 + 16, w, 3);
             c.setFill(0x000000FF);
             c.fillText(texts[i], 10, 8.0f + i * 24 + 14);
         }
     }},
};

class TextGoldenTest : public GlFixture { };

TEST_F(TextGoldenTest, TextCasesMatchTheBrowserPictures)
{
    // The cases the tree carries, so a clean clone runs them too.
    const auto cases = std::filesystem::path(goldenDirectory()) / "cases";
    ASSERT_TRUE(std::filesystem::exists(cases)) << "no golden cases at " << cases;
    for (const GoldenCase& golden : kCases) {
        SCOPED_TRACE(golden.name);
        const std::string reference = (cases / (std::string(golden.name) + ".png")).string();
        TextCanvas canvas(golden.width, golden.height);
        // A fatal assertion leaves the whole test, so the cases after this one do not run.
        ASSERT_TRUE(canvas.complete());
        golden.draw(canvas);
        platform::ScreenImage picture = canvas.read();
        auto result = test::expectPictureMatches(picture, reference, golden.name, PictureMode::Text);
        std::cout << golden.name << ": share " << result.share << (result.pass ? " PASS" : " FAIL") << "\n";
    }
}

} // namespace
