/*
 * Checks the picture comparison that golden tests rely on: a pixel of the actual picture matches
 * if the reference has a similar one at most one pixel away, and the share of matching pixels
 * decides the verdict. The first tests alter a small drawn scene in memory and check counts,
 * limits and the worst pixel. The fixture tests go through PNG files, with the reported failure
 * captured, and check which failure pictures are written and removed. The last test runs the
 * Python reference script on the same two pictures and requires equal results.
 */
#include "tests/support/PictureCompare.h"
#include "tests/support/GoldenCases.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using ostrel::platform::ScreenImage;
using ostrel::test::comparePictures;
using ostrel::test::expectPictureMatches;
using ostrel::test::goldenDirectory;
using ostrel::test::paintMismatches;
using ostrel::test::PictureComparison;
using ostrel::test::pictureFailureDirectory;
using ostrel::test::PictureMode;
using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

// Colours are packed as 0xRRGGBBAA, the order in which fill splits them into bytes and in which
// pixel returns them.
constexpr uint32_t white = 0xffffffff;
constexpr uint32_t red = 0xff0000ff;
constexpr uint32_t black = 0x000000ff;
constexpr uint32_t magenta = 0xff00ffff;

// Writes straight into the pixel bytes without clipping, so the rectangle must lie inside the
// image. In a picture 20 wide, pixel (7, 7) starts at byte (7 * 20 + 7) * 4 = 588.
void fill(ScreenImage& image, int x0, int y0, int width, int height, uint32_t rgba)
{
    for (int y = y0; y < y0 + height; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
            uint8_t* p = &image.pixels()[(static_cast<size_t>(y) * image.width() + x) * 4];
            p[0] = uint8_t(rgba >> 24);
            p[1] = uint8_t(rgba >> 16);
            p[2] = uint8_t(rgba >> 8);
            p[3] = uint8_t(rgba);
        }
    }
}

// 20 x 20: white, a 6 x 6 square at (squareX, squareY), and a strip along the bottom two rows
// that is transparent in the reference.
ScreenImage scene(int squareX = 7, int squareY = 7, uint32_t square = red, uint32_t strip = 0)
{
    ScreenImage image(20, 20);
    fill(image, 0, 0, 20, 18, white);
    fill(image, 0, 18, 20, 2, strip);
    // The square is painted last, so it covers whatever ground or strip lies under it.
    fill(image, squareX, squareY, 6, 6, square);
    return image;
}

// The scene with n black pixels in its top rows, each one mismatching pixel.
ScreenImage sceneWithDots(int n)
{
    // The dots run along row 0 and then row 1: 28 dots fill row 0 and eight pixels of row 1. The
    // square starts at row 7, so the reference has just white near them and no dot finds a match.
    ScreenImage image = scene();
    for (int i = 0; i < n; ++i)
        fill(image, i % 20, i / 20, 1, 1, black);
    return image;
}

int countPixels(const ScreenImage& image, uint32_t rgba)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == rgba;
    }
    return count;
}

} // namespace

TEST(PictureCompareTest, PixelMatchesWhenAReferencePixelNearItIsWithinTolerance)
{
    struct Case {
        const char* what;
        ScreenImage actual;
        int mismatching;
        bool pass;
    };
    // The reference square covers columns and rows 7 to 12. Moved by (1, 1), its corner (13, 13)
    // still finds red at (12, 12), so diagonal neighbours count. Moved two right, column 14 is too
    // far from red: 6 pixels. In the uncovered column 8, rows 7 and 12 find white above or below,
    // but rows 8 to 11 do not: 4 more. A channel may differ by 16 at most, and colour is ignored
    // where both alphas are 8 or less.
    const Case cases[] = {
        {"identical", scene(), 0, true},
        {"square one pixel right and down", scene(8, 8), 0, true},
        // Only the pixels two away from the old edges fail: a column of the square and the
        // inner rows of the uncovered column.
        {"square two pixels right", scene(9, 7), 6 + 4, true},
        {"square four pixels right", scene(11, 7), 18 + 12, false},
        {"every channel 16 off", scene(7, 7, 0xef1010ef), 0, true},
        {"one channel 17 off", scene(7, 7, 0xff0011ff), 36, false},
        {"alpha 8 over transparent, any colour", scene(7, 7, red, 0xc8323208), 0, true},
        {"alpha 9 over transparent", scene(7, 7, red, 0xc8323209), 40, false},
    };
    const ScreenImage reference = scene();
    for (const auto& c : cases) {
        PictureComparison result = comparePictures(c.actual, reference, PictureMode::Shapes);
        EXPECT_TRUE(result.sameSize) << c.what;
        EXPECT_EQ(result.mismatching, c.mismatching) << c.what;
        EXPECT_EQ(result.pass, c.pass) << c.what;
        // The painted picture is a second count of the same rule. The scenes contain no magenta of
        // their own, so each magenta pixel is a painted mismatch.
        EXPECT_EQ(countPixels(paintMismatches(c.actual, reference), magenta), c.mismatching) << c.what;
    }
}

TEST(PictureCompareTest, TextModeNeedsASmallerShare)
{
    struct Case {
        int mismatching;
        PictureMode mode;
        bool pass;
    };
    // Shapes need a share of 0.965 and text needs 0.93, out of 400 pixels. 14 misses give 1 - 14 /
    // 400 = 0.965 and still pass; 27 give 0.9325, enough for text.
    const Case cases[] = {
        {14, PictureMode::Shapes, true}, // 96.5 % exactly
        {15, PictureMode::Shapes, false},
        {20, PictureMode::Shapes, false},
        {20, PictureMode::Text, true},
        {27, PictureMode::Text, true},
        // 93 % on paper, a hair below in doubles; the reference script fails it as well.
        {28, PictureMode::Text, false},
    };
    for (const auto& c : cases) {
        PictureComparison result = comparePictures(sceneWithDots(c.mismatching), scene(), c.mode);
        EXPECT_EQ(result.mismatching, c.mismatching);
        EXPECT_DOUBLE_EQ(result.share, 1.0 - c.mismatching / 400.0) << c.mismatching;
        EXPECT_EQ(result.pass, c.pass) << c.mismatching << (c.mode == PictureMode::Text ? " text" : " shapes");
    }
}

TEST(PictureCompareTest, WorstPixelIsTheFarthestAndTheFirstOfATie)
{
    ScreenImage actual = scene();
    // This pixel comes first but is just 255 - 200 = 55 off. The two black ones tie at 255, and
    // (15, 1) wins over (2, 3) because rows are scanned before columns.
    fill(actual, 5, 0, 1, 1, 0xc8c8c8ff);
    fill(actual, 15, 1, 1, 1, black);
    fill(actual, 2, 3, 1, 1, black);
    PictureComparison result = comparePictures(actual, scene(), PictureMode::Shapes);
    EXPECT_EQ(result.mismatching, 3);
    EXPECT_EQ(result.worstX, 15);
    EXPECT_EQ(result.worstY, 1);
    EXPECT_EQ(result.worstDifference, 255);

    // Without a mismatch there is no worst pixel, and both coordinates are -1.
    result = comparePictures(scene(), scene(), PictureMode::Shapes);
    EXPECT_EQ(result.worstX, -1);
    EXPECT_EQ(result.worstY, -1);
}

TEST(PictureCompareTest, DifferentSizesAndEmptyPicturesNeverPass)
{
    PictureComparison result = comparePictures(scene(), ScreenImage(20, 19), PictureMode::Text);
    EXPECT_FALSE(result.pass);
    EXPECT_FALSE(result.sameSize);
    EXPECT_EQ(result.share, 0.0);
    // With sizes that differ nothing can be matched pixel by pixel, so the actual picture comes
    // back unpainted.
    EXPECT_TRUE(paintMismatches(scene(), ScreenImage(20, 19)).pixels() == scene().pixels());

    // Two empty pictures have equal sizes and no mismatch, yet they must fail: a capture that
    // produced nothing must not count as a match.
    EXPECT_FALSE(comparePictures(ScreenImage(), ScreenImage(), PictureMode::Shapes).pass);
}

class PictureFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CTest runs these side by side, and other build trees may run them too: each run of
        // each test gets a folder of its own.
        m_dir = std::filesystem::path(::testing::TempDir())
            / ("picture-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_referencePath = (m_dir / "reference.png").string();
        ASSERT_TRUE(scene().writePng(m_referencePath));
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Has to build the same name as expectPictureMatches does. The files lie outside m_dir, so
    // TearDown does not remove them and the tests must see that they go.
    static std::filesystem::path failurePath(const std::string& name, const char* kind)
    {
        return pictureFailureDirectory() / (name + "." + kind + ".png");
    }

    // Runs expectPictureMatches with gtest's reporter intercepted, so a failure it reports is
    // examined here instead of failing this test.
    PictureComparison compareCapturing(const ScreenImage& actual, const std::string& referencePath,
                                       const std::string& name, ::testing::TestPartResultArray& failures)
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // The reporter is still in place while this call runs and is taken down on return, so
        // later checks report normally. No mode is passed, and the default applies the 0.965 limit
        // of shapes.
        return expectPictureMatches(actual, referencePath, name);
    }

    std::filesystem::path m_dir;
    std::string m_referencePath;
};

TEST_F(PictureFileTest, FailureIsReportedAtTheCallerWithActualAndDiffWritten)
{
    const std::string name = "PictureFileTest-moved-square";
    const ScreenImage actual = scene(11, 7);
    ::testing::TestPartResultArray failures;
    PictureComparison result = compareCapturing(actual, m_referencePath, name, failures);
    EXPECT_FALSE(result.pass);
    // A fatal check, because the next line reads entry 0.
    ASSERT_EQ(failures.size(), 1);
    const auto& failure = failures.GetTestPartResult(0);
    EXPECT_TRUE(failure.nonfatally_failed());
    // The failure must carry the location of the calling test, not of the helper, or every golden
    // mismatch would point to the same line.
    EXPECT_THAT(failure.file_name(), EndsWith("PictureCompareTest.cpp"));
    EXPECT_THAT(failure.message(), HasSubstr("share 0.9250, need 0.965, 30 pixels mismatching"));
    EXPECT_THAT(failure.message(), HasSubstr(failurePath(name, "actual").string()));
    EXPECT_THAT(failure.message(), HasSubstr(failurePath(name, "diff").string()));

    auto written = ScreenImage::readPng(failurePath(name, "actual").string());
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->pixels() == actual.pixels()) << "the written picture differs from the actual";
    auto diff = ScreenImage::readPng(failurePath(name, "diff").string());
    ASSERT_TRUE(diff);
    EXPECT_EQ(countPixels(*diff, magenta), 30);
    EXPECT_EQ(diff->pixel(15, 9), magenta); // the square where the reference has none near
    EXPECT_EQ(diff->pixel(9, 9), magenta);  // the ground where the reference has only square near
    EXPECT_EQ(diff->pixel(11, 7), red);     // the square within a pixel of the reference's square
    EXPECT_EQ(diff->pixel(0, 0), white);

    // Once the picture matches again, the files of the failure go.
    EXPECT_TRUE(expectPictureMatches(scene(), m_referencePath, name).pass);
    EXPECT_FALSE(std::filesystem::exists(failurePath(name, "actual")));
    EXPECT_FALSE(std::filesystem::exists(failurePath(name, "diff")));
}

TEST_F(PictureFileTest, UnusableReferenceFailsAndKeepsTheActual)
{
    struct Case {
        const char* name;
        std::string reference;
        ScreenImage actual;
        const char* says;
    };
    const Case cases[] = {
        {"PictureFileTest-missing", (m_dir / "missing.png").string(), scene(), "cannot read the reference"},
        {"PictureFileTest-size", m_referencePath, ScreenImage(20, 19), "size 20x19, reference 20x20"},
    };
    for (const auto& c : cases) {
        ::testing::TestPartResultArray failures;
        EXPECT_FALSE(compareCapturing(c.actual, c.reference, c.name, failures).pass) << c.name;
        ASSERT_EQ(failures.size(), 1) << c.name;
        EXPECT_THAT(failures.GetTestPartResult(0).message(), HasSubstr(c.says));
        EXPECT_TRUE(std::filesystem::exists(failurePath(c.name, "actual"))) << c.name;
        // Without a reference of the same size there is nothing to paint a diff from.
        EXPECT_FALSE(std::filesystem::exists(failurePath(c.name, "diff"))) << c.name;
        // No matching comparison follows under this name, so nothing else would clear the file
        // away.
        std::filesystem::remove(failurePath(c.name, "actual"));
    }
}

// The reference script is the judge of the browser-made references; on a real reference with
// a shifted, partly recoloured and partly faded copy, both must count, place and paint the same.
TEST_F(PictureFileTest, AgreesWithTheReferenceScript)
{
    // The golden files the tree carries, so a clean clone runs this too.
    const auto golden = std::filesystem::path(goldenDirectory());
    const auto script = golden / "compare.py";
    const auto referencePath = golden / "cases" / "05-curves.png";
    // Missing golden files fail the test, since the tree carries them; a machine without Python
    // merely skips it below.
    ASSERT_TRUE(std::filesystem::exists(script) && std::filesystem::exists(referencePath))
        << "no reference script at " << script;
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3";

    auto reference = ScreenImage::readPng(referencePath.string());
    ASSERT_TRUE(reference);
    const int width = reference->width();
    const int height = reference->height();
    ScreenImage actual(width, height);
    // The copy is shifted two pixels right, one more than the match distance, so narrow strokes
    // and edges mismatch. x starts at 2 because x - 2 is read; columns 0 and 1 keep what the new
    // image holds.
    for (int y = 0; y < height; ++y) {
        for (int x = 2; x < width; ++x)
            fill(actual, x, y, 1, 1, reference->pixel(x - 2, y));
    }
    fill(actual, 10, 10, 12, 12, 0x20a040ff);
    // In the lower left third the colour stays and alpha is replaced by 0 to 23, which crosses
    // both the transparent limit of 8 and the channel tolerance of 16.
    for (int y = height / 2; y < height; ++y) {
        for (int x = 0; x < width / 3; ++x)
            fill(actual, x, y, 1, 1, (actual.pixel(x, y) & 0xffffff00) | uint32_t((x + y) % 24));
    }
    const std::string actualPath = (m_dir / "actual.png").string();
    const std::string diffPath = (m_dir / "diff.png").string();
    const std::string outPath = (m_dir / "out.txt").string();
    ASSERT_TRUE(actual.writePng(actualPath));
    // The single quotes keep spaces in the paths together for the shell; a path that contains a
    // single quote itself would break the command.
    std::string command = "python3 '" + script.string() + "' '" + referencePath.string() + "' '" + actualPath
        + "' --diff '" + diffPath + "' > '" + outPath + "'";
    // Exit 0 is PASS and 1 is FAIL; the printed line says which.
    int status = std::system(command.c_str());
    std::ifstream out(outPath);
    std::string line;
    std::getline(out, line);
    // An uncaught Python exception also exits with 1, so this check alone does not prove a
    // verdict. The parse of all seven fields below does.
    ASSERT_TRUE(status == 0 || WEXITSTATUS(status) == 1) << "exit " << status << ": " << line;

    // Room for the four letters of PASS or FAIL, as limited by %4s, and the closing zero.
    char verdict[5] = {};
    double share = 0;
    double need = 0;
    int mismatching = 0;
    int worstX = 0;
    int worstY = 0;
    int worstDifference = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%4s share=%lf need=%lf mismatching=%d worst=(%d, %d) diff=%d", verdict, &share,
                          &need, &mismatching, &worstX, &worstY, &worstDifference),
              7)
        << line;

    PictureComparison result = comparePictures(actual, *reference, PictureMode::Shapes);
    EXPECT_GT(result.mismatching, 0) << "the copy should differ somewhere, or nothing is cross-checked";
    EXPECT_EQ(result.pass, std::string(verdict) == "PASS") << line;
    // The script's share is read from text, so the tolerance is half a unit of the fourth decimal,
    // which is what rounding to four places can cost.
    EXPECT_NEAR(result.share, share, 0.00005) << line;
    EXPECT_EQ(result.mismatching, mismatching) << line;
    EXPECT_EQ(result.worstX, worstX) << line;
    EXPECT_EQ(result.worstY, worstY) << line;
    EXPECT_EQ(result.worstDifference, worstDifference) << line;
    auto diff = ScreenImage::readPng(diffPath);
    ASSERT_TRUE(diff);
    EXPECT_TRUE(diff->pixels() == paintMismatches(actual, *reference).pixels()) << "the diff pictures differ";
}
