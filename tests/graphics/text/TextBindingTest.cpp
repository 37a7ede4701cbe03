/*
 * Calls the native text functions from script and compares their answers with the font cache and
 * with a TextRenderer used directly. For each test the fixture packs one real font and one file
 * that is no font into a zip, mounts it, registers the functions over m_cache and starts the
 * engine. Because the functions and the reference renderers share that cache, its file count shows
 * what a script call loaded.
 */
#include "runtime/graphics/text/TextBinding.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/TextRenderer.h"
#include "tests/core/fixtures/ZipBuilder.h"
#include "tests/script/ScriptEngineTestFixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

class TextBindingTest : public test::ScriptEngineTest {
protected:
    void SetUp() override
    {
        ScriptEngineTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "ostrel-text-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the path is copied to m_root only
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        FileUtils::setWorkDirectory(m_root + "/");
        FileSystem::init();
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::string font {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string zip = test::ZipBuilder().add("fonts/game.ttf", font).add("fonts/bad.ttf", "no font").buildString();
        // The temporary stream is closed at the end of this statement, so the archive is complete
        // on disk before it is mounted.
        std::ofstream(m_root + "/game.zip", std::ios::binary) << zip;
        ASSERT_TRUE(FileUtils::mountPackage(m_root + "/game.zip"));
        registerTextFunctions(registry(), m_cache, [] { return nullptr; });
        startEngine();
    }

    void TearDown() override
    {
        // The engine goes first, because its functions use m_cache, and the directory goes last,
        // after the package in it is unmounted.
        ScriptEngineTest::TearDown();
        m_cache.clear();
        FileUtils::unmountAll();
        FileSystem::resetForTesting();
        FileUtils::reset();
        fs::remove_all(m_root);
    }

    std::string m_root;
    FontCache m_cache;
};

TEST_F(TextBindingTest, GameLoadFontAnswersThePostScriptNameAndTheDiskPath)
{
    // Packed entries have a path on disk under the package directory, and that is the path a
    // script gets back.
    std::string disk = FileSystem::packageDirectory() + "fonts/game.ttf";
    EXPECT_EQ(text("ostrel_native.gameLoadFont('fonts/game.ttf')"),
              "{\"name\":\"DejaVuSans\",\"path\":\"" + disk + "\"}");
    EXPECT_EQ(m_cache.fileCount(), 1u);
    // A missing file, a file outside the packages, and a file that is no font.
    EXPECT_EQ(text("ostrel_native.gameLoadFont('fonts/missing.ttf')"), "{\"name\":\"\",\"path\":\"\"}");
    EXPECT_EQ(text("ostrel_native.gameLoadFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')"),
              "{\"name\":\"\",\"path\":\"\"}");
    // Only the name is compared for a file that exists but does not load.
    EXPECT_EQ(text("JSON.parse(ostrel_native.gameLoadFont('fonts/bad.ttf')).name"), "");
    EXPECT_EQ(text("ostrel_native.gameLoadFont()"), "{\"name\":\"\",\"path\":\"\"}");
    // Still 1: none of the failed calls added a file.
    EXPECT_EQ(m_cache.fileCount(), 1u);
}

TEST_F(TextBindingTest, GetTextHeightMeasuresTheFamilyOrTheLoadedFontFile)
{
    TextRenderer reference(m_cache, nullptr);
    reference.setFontFamily("Arial");
    double arial = reference.getTextHeight(false, false, 20);
    ASSERT_GT(arial, 20);
    EXPECT_NEAR(number("ostrel_native.getTextHeight('Arial', 'sample', 20, false, false)"), arial, 1e-4);
    // The height follows the size alone: doubling it doubles the result, while the sample text,
    // bold and italic change nothing.
    EXPECT_NEAR(number("ostrel_native.getTextHeight('Arial', 'other', 40, true, true)"), 2 * arial, 0.01);
    // The path gameLoadFont answered is a font file inside the game's root, a copy of DejaVu
    // Sans: its height is that family's, not Arial's.
    TextRenderer dejaVu(m_cache, nullptr);
    dejaVu.setFontFamily("DejaVu Sans");
    double copied = dejaVu.getTextHeight(false, false, 20);
    // Makes sure the two fonts differ enough for the comparison below to tell them apart.
    ASSERT_GT(std::abs(copied - arial), 0.1);
    // The variable is global, so the expression evaluated next can read the path from it.
    run("var loaded = JSON.parse(ostrel_native.gameLoadFont('fonts/game.ttf'))");
    EXPECT_NEAR(number("ostrel_native.getTextHeight(loaded.path, '', 20, false, false)"), copied, 1e-4);
    EXPECT_EQ(number("ostrel_native.getTextHeight('Arial', 'x', NaN, false, false)"), 0);
    EXPECT_EQ(number("ostrel_native.getTextHeight()"), 0);
}

} // namespace
