/*
 * Checks font file loading, the face cache, CSS family mapping and text measuring against real
 * fonts. The fixture points the work directory at a temporary "work/" tree, and tests put copies
 * of one system font there, then ask the cache directly or through a TextRenderer built over it.
 * The file count, face count and logged lines show what the cache kept or turned down. Several
 * expectations name fonts the machine must have installed: DejaVu Sans, Liberation Sans and
 * WenQuanYi Zen Hei.
 */
#include "runtime/graphics/text/FontCache.h"
#include "platform/text/TextFont.h"
#include "runtime/core/FileSystem.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/FontFamily.h"
#include "runtime/graphics/text/FontFile.h"
#include "runtime/graphics/text/TextDrawCommand.h"
#include "runtime/graphics/text/TextRenderer.h"
#include "runtime/web/loader/ResourceLocator.h"
#include "tests/core/fixtures/FilesFixture.h"

#include <cmath>
#include <fstream>
#include <iterator>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Binary mode keeps the font bytes unchanged. If the font is not installed the stream is at its
// end at once and the result is an empty string, so the failure shows up later, where a test
// expects the name "DejaVuSans".
std::string fontBytes()
{
    std::ifstream in(kDejaVuSans, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FontFamilyTest, ChineseWindowsFamiliesMapToThePhonesFamilies)
{
    struct Case {
        const char* family;
        const char* expected;
    };
    // A lone name is matched without regard to case but not trimmed: "SIMSUN" maps while "simsun "
    // with its trailing space stays as it is. The backslash entry is 宋体 written as CSS escapes,
    // U+5B8B and U+4F53. Once something in a list maps, the list is written anew, so 'No Such'
    // comes back in double quotes while the generic sans-serif stays bare.
    const Case cases[] = {
        {"宋体", "Songti SC"},
        {"simsun", "Songti SC"},
        {"SIMSUN", "Songti SC"},
        {"\\5B8B\\4F53", "Songti SC"},
        {"黑体", "PingFang SC"},
        {"微软雅黑", "PingFang SC"},
        {"MS MingLiU", "Songti TC"},
        {"ms mingliu", "Songti TC"},
        {"微軟新細明體", "Songti TC"},
        {"微軟正黑體", "PingFang TC"},
        {"Microsoft JhengHei", "PingFang TC"},
        {"Arial", "Arial"},
        {"simsun ", "simsun "},
        {"", ""},
        // In a list each family maps on its own; a list with nothing to map stays as given.
        {"微软雅黑, sans-serif", "\"PingFang SC\", sans-serif"},
        {"'No Such', SimSun", "\"No Such\", \"Songti SC\""},
        {"\"Courier New\", monospace", "\"Courier New\", monospace"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapCssFontFamily(c.family), c.expected) << c.family;
}

// A game root ("work/"), a bundle, and the font cache over them.
class FontCacheTest : public test::FilesFixture {
protected:
    // Runs once per suite name, so it also runs for the TextRendererTest alias below, which may be
    // the only suite selected.
    static void SetUpTestSuite()
    {
        // The text engine reads its font set from the real bundle once; make it do so before
        // a test points the bundle elsewhere.
        platform::TextFont::fromFamily("sans-serif", 10, false, false);
    }

    void SetUp() override
    {
        FilesFixture::SetUp();
        // The trailing slash matters: tests append relative names straight to m_work.
        m_work = m_root + "/work/";
        FileUtils::setWorkDirectory(m_work);
        FileUtils::makeDirectories(m_work);
        FileSystem::init();
    }

    void TearDown() override
    {
        // Clearing also gives up the fonts registered from files, so the next test can register
        // the same font without a logged failure. It happens while the file system set up for the
        // test is still in place.
        m_cache.clear();
        FileSystem::resetForTesting();
        FilesFixture::TearDown();
    }

    // Counts lines that contain the fragment, not occurrences: each comparison adds 0 or 1.
    static std::size_t logCount(const std::string& fragment)
    {
        std::size_t count = 0;
        for (const std::string& line : loggedLines())
            count += line.find(fragment) != std::string::npos;
        return count;
    }

    // A new fixture object is made for each test, so the file and face counts start at zero.
    FontCache m_cache;
    std::string m_work;
};

TEST_F(FontCacheTest, FontFilesAreReadOnlyInsideTheGameAndBundleRoots)
{
    std::string inWork = put("work/fonts/a.ttf", fontBytes());
    put("bundle/fonts/b.ttf", fontBytes());
    std::string outside = put("elsewhere/c.ttf", fontBytes());
    // The link itself lies inside the work root but leads outside it, so it is refused only if the
    // check follows links.
    fs::create_symlink(outside, m_work + "fonts/link.ttf");

    EXPECT_EQ(m_cache.getFontPostScriptName(inWork), "DejaVuSans");
    // The same font again under another path: registering it fails, and it is used anyway.
    EXPECT_EQ(m_cache.getFontPostScriptName("fonts/b.ttf"), "DejaVuSans");
    // Only the second registration fails. The duplicate still counts as a file of its own, hence
    // two files below.
    EXPECT_EQ(logCount("Failed to load font: "), 1u);
    EXPECT_EQ(m_cache.fileCount(), 2u);

    // In turn: an absolute path outside both roots, the link, the system's own font, a path
    // climbing out with "..", and a file that does not exist. None may leave an entry behind, so
    // the file count stays at 2.
    for (const std::string& refused : {outside, m_work + "fonts/link.ttf", std::string(kDejaVuSans),
                                       std::string("../elsewhere/c.ttf"), m_work + "fonts/missing.ttf"}) {
        EXPECT_EQ(m_cache.getFontPostScriptName(refused), "") << refused;
        EXPECT_EQ(m_cache.fontFilePath(refused), "") << refused;
    }
    EXPECT_EQ(m_cache.fileCount(), 2u);

    // A face whose text names a refused file is a family face, not the file's.
    auto face = m_cache.face({20, 0, outside, false, false});
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->file());
    // The same key with an accepted path gives a face backed by the file, and the family name is
    // then read from the font itself.
    auto fileFace = m_cache.face({20, 0, inWork, false, false});
    ASSERT_TRUE(fileFace);
    EXPECT_TRUE(fileFace->file());
    EXPECT_EQ(fileFace->familyName(), "DejaVu Sans");
}

TEST_F(FontCacheTest, AFileThatIsNoFontFailsItsLoadAndTheFaceFallsBackToTheDefaultFamily)
{
    std::string bad = put("work/fonts/bad.ttf", "this is not a font at all");
    // The file is inside the work root, so its content, not its place, is what makes the load
    // fail.
    EXPECT_FALSE(m_cache.loadFile(bad));
    EXPECT_EQ(m_cache.getFontPostScriptName(bad), "");
    EXPECT_EQ(m_cache.fileCount(), 0u);
    auto face = m_cache.face({16, 0, bad, true, false});
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->file());
    // The path matches no family either, so the face ends up with the default one and can still
    // measure text.
    EXPECT_EQ(face->familyName(), "Liberation Sans");
    EXPECT_GT(face->width("text"), 0);
}

TEST_F(FontCacheTest, AnAnimatedScaleKeepsAtMost256FacesAndQueuedCommandsKeepTheirFace)
{
    TextRenderer renderer(m_cache, nullptr);
    renderer.setFontFamily("Arial");
    float first[6] = {1, 0, 0, 1, 0, 0};
    auto queued = TextDrawCommand::createFill(renderer, "score", 0x000000FF, false, false, 0, 0, first, 0, 0, 20, 0);
    ASSERT_TRUE(queued);
    // Has to be weak: a shared pointer held here would keep the face alive and the expiry check at
    // the end could not pass.
    std::weak_ptr<FontFace> firstFace = queued->face();
    for (int frame = 0; frame < 1000; ++frame) {
        // Each frame asks for another face size: 20 x 1.00 = 20 in frame 0, 20 x 1.01 = 20.2 in
        // frame 1, up to 20 x 10.99 = 219.8 in frame 999. That is far more sizes than the cache
        // may hold.
        float scale = 1.0f + static_cast<float>(frame) * 0.01f;
        float transform[6] = {scale, 0, 0, scale, 0, 0};
        auto command = TextDrawCommand::createFill(renderer, "score", 0x000000FF, false, false, 0, 0, transform, 0, 0,
                                                   20, 0);
        ASSERT_TRUE(command);
        // Checked in every frame, since the count after the loop would not show that the limit had
        // been passed on the way.
        ASSERT_LE(m_cache.faceCount(), FontCache::kMaxFaces);
    }
    EXPECT_EQ(m_cache.faceCount(), FontCache::kMaxFaces);
    // Dropped from the cache long ago, still alive for the command that draws with it.
    ASSERT_FALSE(firstFace.expired());
    EXPECT_FLOAT_EQ(queued->face()->size(), 20);
    // The command is the last owner, so the face must go with it. If the cache still held the
    // face, it would not expire.
    queued.reset();
    EXPECT_TRUE(firstFace.expired());
    // The most recent faces stay cached.
    auto recent = renderer.face(false, false, 20 * (1.0f + 999 * 0.01f), 0);
    EXPECT_EQ(m_cache.faceCount(), FontCache::kMaxFaces);
    EXPECT_TRUE(recent);
}

TEST_F(FontCacheTest, KeysHashEveryFieldWhateverTheSize)
{
    FontKeyHash hash;
    // Sizes far beyond an unsigned integer's range must hash without undefined behaviour.
    FontKey huge {1e30f, 1e20f, "Arial", true, true};
    // The two keys differ in one flag only, so equal hashes would mean that italic is left out of
    // the hash.
    FontKey other = huge;
    other.italic = false;
    EXPECT_NE(hash(huge), hash(other));
    EXPECT_EQ(hash(huge), hash(FontKey {1e30f, 1e20f, "Arial", true, true}));
    // A NaN size never equals itself, so a key holding one could not be found again. Such sizes,
    // like negative and infinite ones, give no face, and the count below shows that they leave no
    // empty entry either.
    EXPECT_FALSE(m_cache.face(FontKey {std::nanf(""), 0, "Arial", false, false}));
    EXPECT_FALSE(m_cache.face(FontKey {-4, 0, "Arial", false, false}));
    EXPECT_FALSE(m_cache.face(FontKey {INFINITY, 0, "Arial", false, false}));
    EXPECT_EQ(m_cache.faceCount(), 0u);
}

TEST_F(FontCacheTest, ClearingDropsFacesAndFiles)
{
    std::string inWork = put("work/fonts/a.ttf", fontBytes());
    ASSERT_TRUE(m_cache.face({12, 0, inWork, false, false}));
    ASSERT_TRUE(m_cache.face({12, 0, "Arial", false, false}));
    // Two faces but one file: the Arial face comes from an installed family and adds nothing to
    // the file count.
    EXPECT_EQ(m_cache.faceCount(), 2u);
    EXPECT_EQ(m_cache.fileCount(), 1u);
    m_cache.clear();
    EXPECT_EQ(m_cache.faceCount(), 0u);
    EXPECT_EQ(m_cache.fileCount(), 0u);
    // Registered again from scratch: no "already registered" failure.
    EXPECT_EQ(m_cache.getFontPostScriptName(inWork), "DejaVuSans");
    EXPECT_EQ(logCount("Failed to load font: "), 0u);
}

using TextRendererTest = FontCacheTest;

TEST_F(TextRendererTest, AFontFileBecomesItsResolvedPathAndAFamilyStaysAsGiven)
{
    // Ends in a slash because the expected paths are built by appending the font's relative name
    // to it.
    std::string preload = m_work + "preload/";
    put("work/preload/fonts/game.ttf", fontBytes());
    ResourceLocator locator(0);
    locator.setGameUrl("http://game.example/index.html");
    locator.setPreloadDir(preload.c_str());
    TextRenderer renderer(m_cache, &locator);

    renderer.setFontFamily("fonts/game.ttf");
    EXPECT_EQ(renderer.fontSource(), preload + "fonts/game.ttf");
    EXPECT_EQ(renderer.face(false, false, 20, 0)->file()->path(), preload + "fonts/game.ttf");
    // The same text again changes nothing, even when the file is gone meanwhile.
    fs::remove(preload + "fonts/game.ttf");
    // The file has been deleted, so a second lookup would miss it and leave the bare text as the
    // source. Keeping the path shows that no lookup took place.
    renderer.setFontFamily("fonts/game.ttf");
    EXPECT_EQ(renderer.fontSource(), preload + "fonts/game.ttf");

    // A family name and a path that leads to no file are treated alike: the text itself becomes
    // the source.
    for (const char* family : {"Arial", "宋体", "fonts/missing.ttf"}) {
        renderer.setFontFamily(family);
        EXPECT_EQ(renderer.fontSource(), family);
    }
    // 宋体 maps to the Chinese font.
    renderer.setFontFamily("宋体");
    // The source keeps the text 宋体; the mapping applies only when the face is made.
    EXPECT_EQ(renderer.face(false, false, 20, 0)->familyName(), "WenQuanYi Zen Hei");
}

TEST_F(TextRendererTest, ARestoredFontKeepsWhatItResolvedToAndASetInANewFrameLooksAgain)
{
    std::string preload = m_work + "preload/";
    put("work/preload/fonts/gone.ttf", fontBytes());
    ResourceLocator locator(0);
    locator.setGameUrl("http://game.example/index.html");
    locator.setPreloadDir(preload.c_str());
    TextRenderer renderer(m_cache, &locator);

    renderer.setFontFamily("fonts/gone.ttf");
    EXPECT_EQ(renderer.fontSource(), preload + "fonts/gone.ttf");
    // Moving to another font first matters, because setting the text that is already current does
    // nothing.
    renderer.setFontFamily("Arial");
    fs::remove(preload + "fonts/gone.ttf");
    // A restore brings the font back as it was when it was set, as a saved state holds it.
    renderer.restoreFontFamily("fonts/gone.ttf");
    EXPECT_EQ(renderer.fontSource(), preload + "fonts/gone.ttf");
    renderer.restoreFontFamily("Arial");
    EXPECT_EQ(renderer.fontSource(), "Arial");
    // Set again in the frame that looked, it is taken as looked; in the next frame it is
    // looked at again: the file is gone, the text is a family name.
    renderer.setFontFamily("fonts/gone.ttf");
    EXPECT_EQ(renderer.fontSource(), preload + "fonts/gone.ttf");
    renderer.setFontFamily("Arial");
    // Ends the frame whose lookup is remembered. The switch to Arial before it is needed too:
    // otherwise the next call would repeat the current text and skip the lookup.
    renderer.frameEnded();
    renderer.setFontFamily("fonts/gone.ttf");
    EXPECT_EQ(renderer.fontSource(), "fonts/gone.ttf");
}

TEST_F(TextRendererTest, BoldAndRegularAreTwoFacesThatMeasureDifferently)
{
    TextRenderer renderer(m_cache, nullptr);
    renderer.setFontFamily("Arial");
    float regular = renderer.measureText("Hello world", false, false, 20);
    float bold = renderer.measureText("Hello world", true, false, 20);
    EXPECT_GT(regular, 50);
    EXPECT_GT(bold, regular);
    // One face for each weight; both measurements used the same size.
    EXPECT_EQ(m_cache.faceCount(), 2u);
    EXPECT_GT(renderer.getTextHeight(false, false, 20), 20);
    // Sizes that cannot make a face measure as 0, so no NaN reaches the caller.
    EXPECT_EQ(renderer.measureText("x", false, false, std::nanf("")), 0);
    EXPECT_EQ(renderer.getTextHeight(false, false, -1), 0);
}

TEST_F(TextRendererTest, AFamilyListMeasuresWithItsFirstFamilyThatIsThere)
{
    TextRenderer renderer(m_cache, nullptr);
    const std::string text = "Mono 0123456789";
    // Leaves the renderer on the family it measured, so each call sets its own and the order of
    // calls does not matter.
    auto width = [&](const char* family) {
        renderer.setFontFamily(family);
        return renderer.measureText(text, false, false, 20);
    };
    const float sans = width("sans-serif");
    const float mono = width("monospace");
    const float serif = width("serif");
    // If the families were equally wide, a matching width would not tell which one the list had
    // picked.
    ASSERT_GT(std::fabs(mono - sans), 10) << "the test needs families of different widths";
    ASSERT_GT(std::fabs(serif - sans), 1);
    struct Case {
        const char* list;
        float expected;
    };
    // sans is also the width expected for Arial and for a list in which nothing is installed. The
    // unquoted entry has spaces inside its names and around a comma, which must not hide monospace
    // at its end.
    const Case cases[] = {
        {"\"Courier New\", monospace", mono},
        {"\"No Such Family\", monospace", mono},
        {"'No Such Family', serif", serif},
        {"No Such Family, Also  Missing ,monospace", mono},
        {"\"No Such Family\", \"DejaVu Sans\"", width("DejaVu Sans")},
        // The first family that is there wins over a later one.
        {"Arial, monospace", sans},
        {"monospace, serif", mono},
        // None there: what the first family gets.
        {"\"No Such Family\", \"Also Missing\"", sans},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(width(c.list), c.expected) << c.list;
    // A Chinese family in a list maps to the Chinese font.
    renderer.setFontFamily("\"No Such Family\", 宋体");
    EXPECT_EQ(renderer.face(false, false, 20, 0)->familyName(), "WenQuanYi Zen Hei");
}

TEST_F(TextRendererTest, CutTextWithWidthNeverSplitsAComposedCharacter)
{
    TextRenderer renderer(m_cache, nullptr);
    renderer.setFontFamily("Arial");
    const float size = 20;
    auto width = [&](const std::string& text) { return renderer.measureText(text, false, false, size); };
    const std::string face = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair
    const std::string acute = "e\xCC\x81";       // e + U+0301
    struct Case {
        std::string text;
        float width;
        std::int32_t expected;
    };
    // The result is the number of UTF-8 bytes that fit, or -1 when the whole text does. With the
    // emoji, 2 + 4 bytes give 6 if it fits and 2 if it is a pixel too wide; "ab" with the accented
    // e gives 2 + 1 + 2 = 5. Two Chinese characters take 6 bytes. A result of 0 means that not
    // even the first character fits, as it does for a negative or NaN width.
    const Case cases[] = {
        {"Hello", width("Hello") + 1, -1},
        {"Hello", width("Hello"), -1},
        {"W", width("W") - 1, 0},
        {"", 10, -1},
        {"Hello world", width("Hello w") + 0.5f, 7},
        {"Hello world", width("Hello w") - 0.5f, 6},
        {"ab" + face + "cd", width("ab" + face) - 1, 2},
        {"ab" + face + "cd", width("ab" + face) + 0.5f, 6},
        {"ab" + acute + "cd", width("ab" + acute) - 0.5f, 2},
        {"ab" + acute + "cd", width("ab" + acute) + 0.5f, 5},
        {"中文字体", width("中文") + 2, 6},
        {"Hello", -5, 0},
        {"Hello", std::nanf(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderer.cutTextWithWidth(c.text, false, false, c.width, size), c.expected)
            << c.text << " in " << c.width;
}

TEST_F(TextRendererTest, TheCommandsFaceIsMadeAtTheCanvasScaleButNeverBelowTheFontSize)
{
    TextRenderer renderer(m_cache, nullptr);
    renderer.setFontFamily("Arial");
    struct Case {
        float a, d, fontSize, lineWidth;
        float faceSize; // 0: no command
        float strokeWidth = 0;
    };
    const float nan = std::nanf("");
    // The scale is the larger of a and d, but at least 1, and it multiplies font size and line
    // width alike: {1, 3, 10, 2} gives a face of 30 with a stroke of 6. The sign counts, so {-3,
    // 1} scales by 1. In the last case both numbers are finite, but their product overflows a
    // float, so no command is made.
    const Case cases[] = {
        {2, 2, 16, 0, 32},  {0.5f, 0.5f, 16, 0, 16}, {-3, 1, 16, 2, 16, 2}, {1, 3, 10, 2, 30, 6},
        {nan, 1, 16, 0, 0}, {1, INFINITY, 16, 0, 0}, {1, 1, 0, 0, 0},       {1, 1, -8, 0, 0},
        {1, 1, nan, 0, 0},  {1, 1, INFINITY, 0, 0},  {1, 1, 16, nan, 0},    {1e30f, 1, 1e30f, 0, 0},
    };
    for (const Case& c : cases) {
        float transform[6] = {c.a, 0, 0, c.d, 0, 0};
        auto command = TextDrawCommand::createStroke(renderer, "Text", 0x336699FF, false, false, 0, 0, transform, 0, 0,
                                                     c.fontSize, c.lineWidth);
        // Skips the checks below, which would dereference a null command.
        if (c.faceSize == 0) {
            EXPECT_FALSE(command) << c.a << " " << c.d << " " << c.fontSize << " " << c.lineWidth;
            continue;
        }
        ASSERT_TRUE(command) << c.a << " " << c.d << " " << c.fontSize;
        EXPECT_FLOAT_EQ(command->face()->size(), c.faceSize);
        EXPECT_FLOAT_EQ(command->face()->strokeWidth(), c.strokeWidth);
        // The colour is passed as 0xRRGGBBAA and kept without its alpha byte.
        EXPECT_EQ(command->color(), 0x336699u);
    }
    float identity[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_FALSE(TextDrawCommand::createFill(renderer, "", 0, false, false, 0, 0, identity, 0, 0, 16, 0));
}

} // namespace
