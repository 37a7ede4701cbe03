/*
 * Checks the forms of the pixel row loops against the reference form by feeding both the same
 * input and comparing the resulting bytes, not nearly equal colours. The first tests call single
 * loops on rows of pixels. The later ones draw whole scenes on MemorySurface, comparing one form
 * with another, a stroke in one call with its two passes, and drawing in bands with drawing at
 * once. Input comes from generators with fixed seeds, so a failure repeats, and adding or moving a
 * random call changes the input of what follows it.
 */
#include "runtime/graphics/painter/PixelRows.h"
#include "runtime/graphics/painter/MemorySurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// Every form of the loops this processor runs other than the reference.
std::vector<const PixelRowLoops*> fastRowLoops()
{
    // The reference is recognised by its address and left out. Where the processor runs nothing
    // else the list is empty, and the tests that walk it pass without comparing anything.
    int count = 0;
    const PixelRowLoops* const* forms = availablePixelRowLoops(count);
    std::vector<const PixelRowLoops*> fast;
    for (int i = 0; i < count; ++i) {
        if (forms[i] != &referencePixelRowLoops())
            fast.push_back(forms[i]);
    }
    return fast;
}

// Premultiplied pixels with runs of clear and of opaque ones, as sprites have, and every alpha.
std::vector<std::uint8_t> rowPixels(std::mt19937& random, std::size_t pixels)
{
    // Each pixel has a one in five chance of drawing a new kind (0 clear, 1 opaque, 2 any alpha),
    // and may draw the old one again, so runs average about seven pixels. That gives whole blocks
    // of one kind as well as blocks that mix them.
    std::vector<std::uint8_t> bytes(pixels * 4);
    int kind = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (random() % 5 == 0)
            kind = int(random() % 3);
        // Colours stay at or below alpha, which is what premultiplied means: the modulus alpha + 1
        // gives 0 to alpha. The 1u makes the sum unsigned int, so 255 + 1 does not wrap to zero.
        std::uint8_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : std::uint8_t(random() % 256);
        for (int c = 0; c < 3; ++c)
            bytes[i * 4 + std::size_t(c)] = std::uint8_t(alpha ? random() % (alpha + 1u) : 0);
        bytes[i * 4 + 3] = alpha;
    }
    return bytes;
}

// Row lengths that give whole blocks of four and eight, their tails, and none.
const std::int32_t rowLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 67};

} // namespace

TEST(PixelRowLoopsTest, TheProcessorsFormIsOneItCanRun)
{
    int count = 0;
    const PixelRowLoops* const* forms = availablePixelRowLoops(count);
    // Fatal, since forms[count - 1] below would otherwise read before the list.
    ASSERT_GE(count, 1);
    // Together with the next check this fixes the list's order: the reference first, the form that
    // pixelRowLoops() picks last.
    EXPECT_EQ(forms[0], &referencePixelRowLoops());
    EXPECT_EQ(&pixelRowLoops(), forms[count - 1]) << "the widest form the processor runs is chosen";
}

// Each vector form of each loop gives the reference's bytes: compositing with and without an
// alpha, in rows of every length.
TEST(PixelRowLoopsTest, CompositingRowsGiveTheReferenceBytes)
{
    // Both ends, one step of 255, and 0.999, which a shortcut for an alpha of exactly 1 must not
    // take.
    const float alphas[] = {1.0f, 0.0f, 0.5f, 0.37f, 1.0f / 255.0f, 0.999f};
    std::mt19937 random(7);
    for (const PixelRowLoops* form : fastRowLoops()) {
        for (float alpha : alphas) {
            // At count 0 the vectors are empty and their data() may be null, so a form has to
            // return without touching either pointer.
            for (std::int32_t count : rowLengths) {
                const auto source = rowPixels(random, std::size_t(count));
                const auto under = rowPixels(random, std::size_t(count));
                for (int operation = 0; operation < 2; ++operation) {
                    // The loops write over their destination, so reference and form each get a
                    // copy of the same row.
                    auto expected = under, actual = under;
                    const auto& reference = referencePixelRowLoops();
                    (operation ? reference.add : reference.over)(expected.data(), source.data(), count, alpha);
                    (operation ? form->add : form->over)(actual.data(), source.data(), count, alpha);
                    ASSERT_EQ(actual, expected)
                        << form->name << (operation ? " add" : " over") << " alpha " << alpha << " count " << count;
                }
            }
        }
    }
}

// The bilinear filter along a row of columns and along any line through a picture, with taps
// on the picture's edges (clamped), coordinates far outside it, halfway between two steps, and
// not numbers at all; and the line's texels put over a row.
TEST(PixelRowLoopsTest, FilteredTexelsGiveTheReferenceBytes)
{
    struct Size {
        std::int32_t width, height;
    };
    // In the one-pixel picture both taps of the filter fall on the same texel; the others are
    // narrow, odd in both directions, or wide and low.
    const Size sizes[] = {{1, 1}, {2, 3}, {37, 19}, {256, 5}};
    struct Line {
        double uFirst, uStep, vFirst, vStep;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> anywhere(-3000.0, 12000.0), step(-700.0, 700.0);
    // A generator of its own for the check of the reference further down, so that check does not
    // shift the random input of the other comparisons.
    std::mt19937 underRandom(13);
    auto under = [&](std::int32_t count) { return rowPixels(underRandom, std::size_t(count)); };
    for (const PixelRowLoops* form : fastRowLoops()) {
        for (const Size& size : sizes) {
            const auto picture = rowPixels(random, std::size_t(size.width) * std::size_t(size.height));
            const TexelSource source {picture.data(), size.width, size.height};
            // Halves such as 127.5 show how a form rounds ties. -5e9 stepping by 1e9 starts below
            // the range of a 32-bit integer, is inside it from pixel 3 (-2e9) to pixel 7 (2e9) and
            // leaves it again, so a clamp has to come before any such conversion. 639.4999999
            // creeps up to the half at the next pixel.
            std::vector<Line> lines = {
                {0, 256, 0, 0},         {127.5, 0.5, 128.5, -0.5},   {-5e9, 1e9, 5e9, -1e9},
                {nan, 1, 0, nan},       {infinity, 0, -infinity, 1}, {383.5, 256, 639.4999999, 0.0000001},
                {-128.5, 64, 1e9, 1e3},
            };
            for (int i = 0; i < 20; ++i)
                lines.push_back({anywhere(random), step(random), anywhere(random), step(random)});
            for (const Line& line : lines) {
                for (std::int32_t count : rowLengths) {
                    // A form may write whole blocks of eight, so its buffer has seven pixels to
                    // spare: at count 1 a block still fits. What lands there is cut off before
                    // comparing.
                    std::vector<std::uint8_t> expected(std::size_t(count) * 4), actual((std::size_t(count) + 7) * 4);
                    referencePixelRowLoops().filterLine(source, line.uFirst, line.uStep, line.vFirst, line.vStep, count,
                                                        expected.data());
                    form->filterLine(source, line.uFirst, line.uStep, line.vFirst, line.vStep, count, actual.data());
                    actual.resize(expected.size());
                    ASSERT_EQ(actual, expected) << form->name << " line from " << line.uFirst << ", " << line.vFirst
                                                << " by " << line.uStep << ", " << line.vStep << " count " << count
                                                << " picture " << size.width << " x " << size.height;
                    // The same texels over a row, scaled or not, at the row's end or with pixels
                    // after the run that must stay as they were.
                    for (float alpha : {1.0f, 0.37f}) {
                        // With 0 after the run the row ends where the run ends, so nothing past it
                        // may be read or written. With 9 there is room for a whole block beyond
                        // the tail.
                        for (std::int32_t after : {0, 9}) {
                            // The length given to filterLineOver as the pixels it may touch, as
                            // against count, the pixels it draws. The comparison covers all of
                            // them, so a changed pixel past the run fails too.
                            const std::int32_t room = count + after;
                            const auto destination = rowPixels(random, std::size_t(room));
                            auto expectedRow = destination, actualRow = destination;
                            referencePixelRowLoops().filterLineOver(source, line.uFirst, line.uStep, line.vFirst,
                                                                    line.vStep, count, alpha, room, expectedRow.data());
                            form->filterLineOver(source, line.uFirst, line.uStep, line.vFirst, line.vStep, count, alpha,
                                                 room, actualRow.data());
                            ASSERT_EQ(actualRow, expectedRow)
                                << form->name << " over, line from " << line.uFirst << ", " << line.vFirst << " by "
                                << line.uStep << ", " << line.vStep << " count " << count << " alpha " << alpha
                                << " room " << room << " picture " << size.width << " x " << size.height;
                        }
                    }
                    // The reference's texels over a row are its filtered row composited.
                    std::vector<std::uint8_t> filteredRow = under(count), overRow = filteredRow;
                    // Ties the reference's own loops together: filterLineOver has to equal
                    // filterLine followed by over, so a form that matches it also matches the two
                    // steps.
                    referencePixelRowLoops().over(filteredRow.data(), expected.data(), count, 0.37f);
                    referencePixelRowLoops().filterLineOver(source, line.uFirst, line.uStep, line.vFirst, line.vStep,
                                                            count, 0.37f, count, overRow.data());
                    ASSERT_EQ(overRow, filteredRow) << "reference over, count " << count;
                }
            }
            // Columns: any taps within the picture, the two texels apart or the same (an edge).
            for (std::int32_t count : rowLengths) {
                // The taps have seven spare entries as well, filled with valid columns, so a form
                // may load a whole block of them at the tail and still read inside the picture.
                std::vector<std::int32_t> first(std::size_t(count) + 7), second(first.size()), weight(first.size());
                for (std::size_t i = 0; i < first.size(); ++i) {
                    first[i] = std::int32_t(random() % std::uint32_t(size.width));
                    // The right tap is the next column, held at the last one: in a picture 37
                    // wide, column 36 pairs with itself. One time in four both are the same
                    // anywhere in the row.
                    second[i] = random() % 4 == 0 ? first[i] : std::min(first[i] + 1, size.width - 1);
                    weight[i] = std::int32_t(random() % 256);
                }
                const ColumnTaps columns {first.data(), second.data(), weight.data()};
                const std::uint8_t* top = picture.data();
                // The last row of the picture. In a picture one row high it is the same row as
                // top.
                const std::uint8_t* bottom = picture.data()
                    + std::size_t(size.height - 1) * std::size_t(size.width) * 4;
                // The weight between the two rows, on the same 0 to 255 range as the weights
                // between columns: both ends, one step in, and the middle.
                for (std::int32_t down : {0, 1, 128, 255}) {
                    std::vector<std::uint8_t> expected(std::size_t(count) * 4), actual((std::size_t(count) + 7) * 4);
                    referencePixelRowLoops().filterColumns(top, bottom, columns, down, count, expected.data());
                    form->filterColumns(top, bottom, columns, down, count, actual.data());
                    actual.resize(expected.size());
                    ASSERT_EQ(actual, expected) << form->name << " columns, down " << down << " count " << count;
                }
            }
        }
    }
}

// The edge fade of a fill's or a stroke's triangle: its colours, which pixels it leaves below
// the threshold, and those colours over a row, with planes that cross 0 and 1 within the row,
// stroke multipliers that saturate the fade, and fades that overflow to infinity or NaN.
TEST(PixelRowLoopsTest, EdgeFadesGiveTheReferenceBytes)
{
    struct Plane {
        double u, dudx, v, dvdx, uRow, vRow;
    };
    // The values of 1e39 are finite as doubles but too large for a float, so narrowing them gives
    // infinity. 0.49999997 and 1.0000001 sit right beside a half and one, where a rounding done in
    // another order would show.
    std::vector<Plane> planes = {
        {0.5, 0, 1, 0, 0, 0},         {0, 0.0625, 1, 0, 0, 0},         {1, -0.3, 0.2, 0.11, 0.01, -0.02},
        {0.5, 0.25, -0.5, 0.2, 0, 0}, {0.25, 1e-7, 0.999, 1e-7, 0, 0}, {1e39, 1, 1, 0, 0, 0},
        {1e39, 1e30, -1e39, 0, 0, 0}, {-1e300, 0, 0, 0, 0, 0},         {0.49999997, 0, 1.0000001, 0, 0, 0},
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-1.5, 2.5), slope(-0.6, 0.6);
    for (int i = 0; i < 12; ++i)
        planes.push_back(
            {coordinate(random), slope(random), coordinate(random), slope(random), slope(random), slope(random)});
    const float strokeMults[] = {1.0f, 2.5f, 0.0f, 40.0f};
    // From below 0 up to exactly 1, with half of one step of 255 as the threshold that separates a
    // fade that rounds to nothing from one that shows.
    const float thresholds[] = {-1.0f, 0.5f / 255.0f, 0.3f, 1.0f};
    // Premultiplied like the pixels: no channel is above the alpha in the fourth place.
    const float colours[][4] = {{1, 1, 1, 1}, {0.2f, 0.4f, 0.1f, 0.5f}, {0, 0, 0, 0}, {0.9f, 0.0f, 0.7f, 0.9f}};
    for (const PixelRowLoops* form : fastRowLoops()) {
        for (const Plane& plane : planes) {
            for (float strokeMult : strokeMults) {
                for (float threshold : thresholds) {
                    for (const auto& colour : colours) {
                        EdgeRow edge;
                        // Not a whole number, so the distance from a pixel to the origin has a
                        // fraction.
                        edge.originX = 3.25;
                        edge.u = plane.u;
                        edge.dudx = plane.dudx;
                        edge.v = plane.v;
                        edge.dvdx = plane.dvdx;
                        edge.uRow = plane.uRow;
                        edge.vRow = plane.vRow;
                        edge.strokeMult = strokeMult;
                        edge.threshold = threshold;
                        edge.colour = colour;
                        for (std::int32_t count : rowLengths) {
                            // Runs from -10 to 29, so rows start on both sides of the origin.
                            const std::int32_t x = std::int32_t(random() % 40) - 10;
                            const std::size_t bytes = std::size_t(count) * 4;
                            // 28 bytes are seven spare pixels of four bytes, and the keep bytes,
                            // one a pixel, get seven too: the room a whole block of eight needs
                            // when only one pixel is wanted.
                            std::vector<std::uint8_t> expected(bytes), actual(bytes + 28);
                            const std::size_t pixels = std::size_t(count);
                            std::vector<std::uint8_t> expectedKeep(pixels), actualKeep(pixels + 7);
                            // The call has three results, and all are compared: the colours, a
                            // byte a pixel telling whether it is kept, and the returned flag.
                            const bool expectedSkip = referencePixelRowLoops().edgeColours(edge, x, count,
                                                                                           expected.data(),
                                                                                           expectedKeep.data());
                            const bool actualSkip = form->edgeColours(edge, x, count, actual.data(), actualKeep.data());
                            actual.resize(bytes);
                            actualKeep.resize(pixels);
                            // A lambda, because the assertions evaluate the streamed message only
                            // when they fail. The strings would otherwise be built for each of
                            // some twenty thousand combinations a form.
                            auto what = [&] {
                                return std::string(form->name) + " plane u " + std::to_string(plane.u) + " v "
                                    + std::to_string(plane.v) + " mult " + std::to_string(strokeMult) + " threshold "
                                    + std::to_string(threshold) + " count " + std::to_string(count);
                            };
                            ASSERT_EQ(actual, expected) << what();
                            ASSERT_EQ(actualKeep, expectedKeep) << what();
                            ASSERT_EQ(actualSkip, expectedSkip) << what();

                            // Every pixel's colour and fade, whatever the threshold: the fades
                            // bit for bit (a NaN as the reference's NaN).
                            std::vector<std::uint8_t> fadedExpected(bytes), fadedActual(bytes + 28);
                            std::vector<float> fadesExpected(pixels), fadesActual(pixels + 7);
                            referencePixelRowLoops().edgeFades(edge, x, count, fadedExpected.data(),
                                                               fadesExpected.data());
                            form->edgeFades(edge, x, count, fadedActual.data(), fadesActual.data());
                            fadedActual.resize(bytes);
                            ASSERT_EQ(fadedActual, fadedExpected) << what() << " fades' colours";
                            // Compared as bytes because a NaN is not equal to itself as a float,
                            // and because this also tells 0 from -0. An empty row is let through
                            // first, as its data() may be null.
                            ASSERT_TRUE(pixels == 0
                                        || std::memcmp(fadesActual.data(), fadesExpected.data(), pixels * sizeof(float))
                                            == 0)
                                << what() << " fades";

                            // Over a row, with and without pixels past the run that may be
                            // read: those stay as they were.
                            for (std::int32_t extra : {0, 9}) {
                                // Covers the room, not only the run, so the comparison also
                                // catches a write past the run.
                                const auto under = rowPixels(random, std::size_t(count + extra));
                                auto overExpected = under, overActual = under;
                                referencePixelRowLoops().edgeOver(edge, x, count, count + extra, overExpected.data());
                                form->edgeOver(edge, x, count, count + extra, overActual.data());
                                ASSERT_EQ(overActual, overExpected) << what() << " over, room " << count + extra;
                                // Only where unmarked, marking what is drawn or not.
                                std::vector<std::uint8_t> marks(under.size() / 4);
                                // About a third of the pixels start out marked, so blocks hold
                                // both marked and unmarked ones.
                                for (auto& markByte : marks)
                                    markByte = random() % 3 == 0;
                                for (bool mark : {false, true}) {
                                    // Pixels and marks are copied again for each value of mark, or
                                    // the second turn would start from marks the first had set.
                                    auto markedExpected = under, markedActual = under;
                                    auto expectedMarks = marks, actualMarks = marks;
                                    referencePixelRowLoops().edgeOverUnmarked(edge, x, count, count + extra,
                                                                              markedExpected.data(),
                                                                              expectedMarks.data(), mark);
                                    form->edgeOverUnmarked(edge, x, count, count + extra, markedActual.data(),
                                                           actualMarks.data(), mark);
                                    ASSERT_EQ(markedActual, markedExpected) << what() << " unmarked, mark " << mark;
                                    ASSERT_EQ(actualMarks, expectedMarks) << what() << " marks, mark " << mark;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// A row crossed by several triangles' runs, each with its own planes, drawn in one call: runs
// touching, a pixel apart, a block apart, many in one block of eight, ending on the row's last
// pixels, on rows of every shape of plane the fades meet. The colour, stroke multiple and threshold
// are the first run's: the others carry different ones, which no form may read.
TEST(PixelRowLoopsTest, EdgeRunsGiveTheReferenceBytes)
{
    // Runs are pairs of first pixel and one past the last, so {3, 5} and {5, 8} touch without
    // sharing a pixel. They are in order and lie inside the width.
    struct Layout {
        const char* what;
        std::int32_t width;
        std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    };
    std::vector<Layout> layouts = {
        {"one run", 40, {{3, 9}}},
        {"two runs touching", 40, {{3, 5}, {5, 8}}},
        {"runs a pixel apart", 40, {{0, 2}, {3, 4}, {5, 7}}},
        {"a gap wider than a block", 40, {{1, 4}, {20, 23}}},
        {"many in one block", 40, {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {5, 6}, {6, 8}, {8, 9}}},
        {"single pixels across blocks", 40, {{7, 8}, {8, 9}, {15, 16}, {16, 17}}},
        {"long runs", 40, {{2, 19}, {19, 37}}},
        {"the row's last pixels", 40, {{30, 38}, {38, 40}}},
        {"a row shorter than a block", 3, {{0, 1}, {1, 3}}},
        {"a last block of one pixel", 17, {{9, 16}, {16, 17}}},
        {"no run", 40, {}},
    };
    std::mt19937 random(17);
    for (int i = 0; i < 24; ++i) {
        Layout layout {"random", std::int32_t(1 + random() % 70), {}};
        // After each run x moves to its end, and the loop then adds a gap of 0 to 3 pixels. A
        // start at or past the width leaves the layout without runs, which is a case of its own.
        for (std::int32_t x = std::int32_t(random() % 6); x < layout.width; x += std::int32_t(random() % 4)) {
            // At least one pixel long, as x is below the width. At width 10, a run from 4 with 7
            // drawn would end at 12 and is cut to 10.
            const std::int32_t to = std::min(layout.width, x + 1 + std::int32_t(random() % 12));
            layout.runs.emplace_back(x, to);
            x = to;
        }
        layouts.push_back(layout);
    }
    std::uniform_real_distribution<double> coordinate(-1.5, 2.5), slope(-0.6, 0.6);
    // Fills in only the planes and the origin; colour, stroke multiple and threshold are left to
    // the caller.
    auto randomEdge = [&](EdgeRow& edge) {
        edge.originX = coordinate(random) * 10;
        edge.u = coordinate(random);
        edge.dudx = slope(random);
        edge.v = coordinate(random);
        edge.dvdx = slope(random);
        edge.uRow = slope(random);
        edge.vRow = slope(random);
    };
    const float colours[][4] = {{1, 1, 1, 1}, {0.2f, 0.4f, 0.1f, 0.5f}, {0.9f, 0.0f, 0.7f, 0.9f}};
    const float strokeMults[] = {1.0f, 2.0f, 40.0f};
    const float thresholds[] = {-1.0f, 0.3f, 1.0f - 0.5f / 255.0f};
    const float otherColour[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (const PixelRowLoops* form : fastRowLoops()) {
        for (const Layout& layout : layouts) {
            for (int paint = 0; paint < 3; ++paint) {
                // The plane sets also turn the thresholds, so each paint meets each threshold. The
                // last set makes every second run's planes overflow.
                for (int planes = 0; planes < 4; ++planes) {
                    // Given its full size beforehand, because the runs keep pointers to its
                    // elements and a vector that grew would move them.
                    std::vector<EdgeRow> edges(layout.runs.size());
                    std::vector<EdgeRun> runs;
                    for (const auto& [from, to] : layout.runs) {
                        EdgeRow& edge = edges[runs.size()];
                        randomEdge(edge);
                        // Far off, fades of an infinity or none: a lane of another run's planes
                        // must not take them.
                        if (planes == 3 && runs.size() % 2 == 1) {
                            // 1e39 becomes infinity as a float, and the NaN spreads through
                            // whatever is computed from it. Blocks that hold several runs have to
                            // keep these lanes away from the neighbours' pixels.
                            edge.u = 1e39;
                            edge.v = std::numeric_limits<double>::quiet_NaN();
                        }
                        // The list is still empty when the first run is built, so only that one
                        // gets the real paint.
                        edge.colour = runs.empty() ? colours[paint] : otherColour;
                        edge.strokeMult = runs.empty() ? strokeMults[paint] : 7.0f;
                        edge.threshold = runs.empty() ? thresholds[(paint + planes) % 3] : 0.9f;
                        // The run's row terms, not the edge's.
                        runs.push_back({from, to, &edge, edge.uRow, edge.vRow});
                        // Spoiled only after the run has been given the real terms: a form that
                        // reads them from the edge ends up far from the expected fades.
                        edge.uRow = 1e6;
                        edge.vRow = -1e6;
                    }
                    const auto under = rowPixels(random, std::size_t(layout.width));
                    auto expected = under, actual = under;
                    referencePixelRowLoops().edgeOverRuns(runs.data(), std::int32_t(runs.size()), layout.width,
                                                          expected.data());
                    form->edgeOverRuns(runs.data(), std::int32_t(runs.size()), layout.width, actual.data());
                    ASSERT_EQ(actual, expected) << form->name << ", " << layout.what << ", width " << layout.width
                                                << ", paint " << paint << ", planes " << planes;
                }
            }
        }
    }
    // The reference is edgeOver of each run with the first run's paint.
    EdgeRow edges[2];
    // Here both edges have the same paint, and they keep their own row terms, because edgeOver
    // reads those from the edge.
    for (EdgeRow& edge : edges) {
        randomEdge(edge);
        edge.colour = colours[1];
        edge.strokeMult = 2.0f;
        edge.threshold = 0.3f;
    }
    const EdgeRun runs[2] = {{2, 6, &edges[0], edges[0].uRow, edges[0].vRow},
                             {6, 11, &edges[1], edges[1].uRow, edges[1].vRow}};
    const auto under = rowPixels(random, 16);
    auto expected = under, actual = under;
    // Each run is drawn as a row of its own, so the pointer and the room both move with it: the
    // run from 2 to 6 draws 4 pixels at byte 8, with 14 pixels of room.
    for (const EdgeRun& run : runs)
        referencePixelRowLoops().edgeOver(*run.edge, run.from, run.to - run.from, 16 - run.from,
                                          expected.data() + std::size_t(run.from) * 4);
    referencePixelRowLoops().edgeOverRuns(runs, 2, 16, actual.data());
    EXPECT_EQ(actual, expected);
}

// Whole draws through the surface with each form and with the reference: every operation,
// edge fades with thresholds and marks, pictures stretched and turned, under a rectangle and
// under runs, give the same picture.
TEST(PixelRowLoopsTest, SurfacesDrawnWithEachFormAreEqual)
{
    using Operation = MemorySurface::Operation;
    using Factor = MemorySurface::Factor;
    // A pair holds the factor for the source and then the one for the destination. In
    // destination-in the source adds nothing, and the destination is scaled by the source's alpha.
    const Operation operations[] = {
        Operation::sourceOver(),
        Operation::copy(),
        Operation::lighter(),
        {Factor::OneMinusDestinationAlpha, Factor::OneMinusSourceAlpha}, // xor
        {Factor::OneMinusDestinationAlpha, Factor::One},                 // destination-over
        {Factor::DestinationAlpha, Factor::OneMinusSourceAlpha},         // source-atop
        {Factor::Zero, Factor::SourceAlpha},                             // destination-in
    };
    std::mt19937 pictureRandom(3);
    // Has to outlive picture, which holds only a pointer to these bytes.
    const auto sprite = rowPixels(pictureRandom, 23 * 17);
    const MemorySurface::Picture picture {sprite.data(), 23, 17};
    const float colour[4] = {0.3f, 0.5f, 0.1f, 0.6f};
    MemorySurface::ClipRuns runs;
    // Gives the first row, and each endRow() moves on to the next, so the loop must start at the
    // same number. Row 10 gets 6 to 30 and 40 to 75; towards the bottom the second run shrinks
    // until nothing of it is left.
    runs.clear(4);
    for (int y = 4; y < 50; ++y) {
        runs.add(3 + y % 7, 20 + y);
        runs.add(30 + y, 75);
        runs.endRow();
    }

    auto draw = [&](MemorySurface& surface, const Operation& operation, int clip, MemorySurface::MaskUse mask) {
        // Seeded inside the lambda, so the surface of the reference and that of the form are given
        // exactly the same scene.
        std::mt19937 random(19);
        // Places reach ten pixels past the left and top and further past the bottom, so shapes are
        // also cut by the surface's own edges. Alphas go a little above 1.
        std::uniform_real_distribution<float> place(-10.0f, 90.0f), size(1.0f, 40.0f), turn(0.0f, 6.3f);
        std::uniform_real_distribution<float> alpha(0.2f, 1.2f);
        const auto under = rowPixels(random, 80 * 60);
        // Written straight into the rows before any clip is set, so the ground fills the whole
        // surface. 320 is 80 pixels of four bytes.
        for (int y = 0; y < 60; ++y)
            std::memcpy(surface.row(y), under.data() + std::size_t(y) * 320, 320);
        if (clip == 1)
            surface.setClip(5, 3, 71, 52);
        else if (clip == 2)
            surface.setClip(runs);
        for (int i = 0; i < 12; ++i) {
            const float x = place(random), y = place(random), w = size(random), h = size(random);
            const float a = alpha(random);
            // The picture coordinates run past 0 and 1, so part of the rectangle asks for texels
            // outside the picture.
            surface.drawScaledPicture(picture, {x, y, x + w, y + h, 0.1f, -0.2f, 1.3f, 0.9f}, a, operation);
            // A turned square of side w: (c, s) is one side and (-s, c) the other, at right angles
            // to it. The corners go in pairs, left two and then right two, not around the outline.
            const float angle = turn(random), c = std::cos(angle) * w, s = std::sin(angle) * w;
            const MemorySurface::ShadedVertex corners[4] = {{x - s, y + c, 0, 1},
                                                            {x, y, 0, 0},
                                                            {x + c - s, y + s + c, 1, 1},
                                                            {x + c, y + s, 1, 0}};
            surface.drawPictureQuad(picture, corners, a, operation);
            // A stroke's edge: u across it from 0 to 1, v fading in along it.
            MemorySurface::EdgePaint paint;
            paint.colour = colour;
            paint.strokeMult = 1.0f + float(i % 3);
            // The three thresholds take turns over the shapes, and so do the three stroke
            // multiples above.
            paint.threshold = i % 3 == 0 ? -1.0f : i % 3 == 1 ? 0.5f / 255.0f : 0.3f;
            const MemorySurface::ShadedVertex a0 {x, y, 0, 0}, a1 {x + w, y + 3, 1, 0}, a2 {x + 2, y + h, 0, 1},
                a3 {x + w + 2, y + h + 3, 1, 1};
            surface.fillTriangle(a0, a1, a2, paint, operation, mask);
            surface.fillTriangle(a1, a2, a3, paint, operation, mask);
        }
        // Once, after all the shapes: within a scene the marks of one shape still count for the
        // next, which gives the unmarked draws something to avoid.
        surface.clearMask();
    };

    const MemorySurface::MaskUse masks[] = {MemorySurface::MaskUse::None, MemorySurface::MaskUse::DrawAndMark,
                                            MemorySurface::MaskUse::DrawUnmarked};
    for (const PixelRowLoops* form : fastRowLoops()) {
        for (const Operation& operation : operations) {
            for (int clip = 0; clip < 3; ++clip) {
                for (MemorySurface::MaskUse mask : masks) {
                    // New surfaces for each combination, so no clip, mark or pixel is carried over
                    // from the last one.
                    MemorySurface expected, actual;
                    ASSERT_TRUE(expected.resize(80, 60));
                    ASSERT_TRUE(actual.resize(80, 60));
                    // Chosen before anything is drawn, so the whole scene goes through one form.
                    expected.useLoops(referencePixelRowLoops());
                    actual.useLoops(*form);
                    draw(expected, operation, clip, mask);
                    draw(actual, operation, clip, mask);
                    // Row by row rather than all at once, so the message can name the first row
                    // that differs.
                    for (int y = 0; y < 60; ++y)
                        ASSERT_EQ(0, std::memcmp(actual.row(y), expected.row(y), actual.stride()))
                            << form->name << " operation " << int(operation.source) << "/" << int(operation.destination)
                            << " clip " << clip << " mask " << int(mask) << " row " << y;
                }
            }
        }
    }
}

// A stroke drawn once a pixel in one call gives the pixels of its two passes drawn triangle by
// triangle through the marks (the middle, then the edge where unmarked, then the marks cleared),
// with every form of the loops, unbanded and in bands on 1, 2 and 8 threads: for strips that fold
// over themselves (a later triangle's middle taking a pixel an earlier one's edge reached), for
// upright ones whose edges run through pixel centres (each centre to one triangle), under
// a rectangle and under runs, one stroke after another over the same pixels, and for paints and
// operations the call hands on to the two passes.
TEST(PixelRowLoopsTest, StrokesDrawnOnceAPixelGiveTheirTwoPasses)
{
    using Operation = MemorySurface::Operation;
    using Vertex = MemorySurface::ShadedVertex;
    constexpr int width = 90, height = 120;
    MemorySurface::ClipRuns runs;
    // The two runs can overlap here: row 22 gets 4 to 52 and 40 to 85, so pixels 40 to 51 are in
    // both.
    runs.clear(6);
    for (int y = 6; y < 100; ++y) {
        runs.add(2 + y % 5, 30 + y % 23);
        runs.add(40 + y % 11, 85);
        runs.endRow();
    }
    // A strip as a stroke's: corners in pairs across the line (u 0 and 1), v fading in at the ends.
    // Upright: along the rows or the columns from pixel centres, its edges through centres.
    auto strip = [](std::mt19937& random, bool folds, bool upright) {
        std::uniform_real_distribution<float> place(-8.0f, 98.0f), step(-30.0f, 30.0f), half(0.6f, 3.5f);
        std::vector<Vertex> pairs;
        float x = place(random), y = place(random) * 1.2f;
        float w = half(random);
        // A line that folds has seven points with a new direction at each; the others have two
        // points and one direction.
        const int points = folds ? 7 : 2;
        float dx = step(random), dy = step(random) + 40.0f;
        if (upright) {
            // Centres lie at a half, and w is made a whole number, so the sides, w to either hand,
            // run through pixel centres too. A centre on the side shared by two triangles must be
            // drawn by just one of them.
            x = std::floor(x) + 0.5f;
            y = std::floor(y) + 0.5f;
            w = float(1 + random() % 3);
            dx = random() % 2 ? std::floor(dx) : 0.0f;
            // Exactly one of the two is not zero, which makes the line horizontal or vertical. If
            // dx is 0, dy is at least 10, so the line always has a length.
            dy = dx == 0 ? std::floor(dy) : 0.0f;
        }
        for (int p = 0; p < points; ++p) {
            if (folds) {
                dx = step(random);
                dy = upright ? 0.0f : step(random);
            }
            // The floor keeps the divisions below finite when a step is almost nothing.
            const float length = std::max(0.01f, std::sqrt(dx * dx + dy * dy));
            // The direction turned by a right angle and given the length w. A step of (0, 40) with
            // w = 2 gives (2, 0), so the two corners lie at x + 2 and x - 2.
            const float nx = dy / length * w, ny = -dx / length * w;
            const float v = p == 0 || p == points - 1 ? 0.0f : 1.0f;
            // The end gets its pair with v = 1 first and then the pair with v = 0 at the same
            // place, so the strip closes with two triangles of no area, which must draw alike both
            // ways.
            if (p == points - 1) {
                pairs.push_back({x + nx, y + ny, 0, 1});
                pairs.push_back({x - nx, y - ny, 1, 1});
            }
            pairs.push_back({x + nx, y + ny, 0, v});
            pairs.push_back({x - nx, y - ny, 1, v});
            // At the start a second pair follows one pixel along the line with v = 1, so the fade
            // from 0 to 1 takes place within that pixel.
            if (p == 0) {
                pairs.push_back({x + nx + dx / length, y + ny + dy / length, 0, 1});
                pairs.push_back({x - nx + dx / length, y - ny + dy / length, 1, 1});
            }
            x += dx;
            y += dy;
        }
        std::vector<Vertex> corners;
        // Each vertex from the third on makes a triangle with the two before it. In every second
        // one the first two are swapped, which keeps all of them turning the same way. Two points
        // give 8 vertices and so 6 triangles.
        for (std::size_t i = 0; i + 2 < pairs.size(); ++i) {
            if (i % 2 == 0)
                corners.insert(corners.end(), {pairs[i], pairs[i + 1], pairs[i + 2]});
            else
                corners.insert(corners.end(), {pairs[i + 1], pairs[i], pairs[i + 2]});
        }
        return corners;
    };
    const float colour[4] = {0.2f, 0.6f, 0.3f, 0.8f}, other[4] = {0.9f, 0.1f, 0.1f, 1.0f};
    // Middle and edge have the same colour and multiple in the first five cases. The last two give
    // the edge a multiple or a colour of its own, so one fade cannot serve for both.
    struct Case {
        const char* what;
        Operation operation;
        float edgeMult; // the edge's, against the middle's 2
        const float* edgeColour;
        int clip; // 0 none, 1 a rectangle, 2 runs
    };
    const Case cases[] = {
        {"source-over", Operation::sourceOver(), 2.0f, colour, 0},
        {"source-over in a rectangle", Operation::sourceOver(), 2.0f, colour, 1},
        {"source-over in runs", Operation::sourceOver(), 2.0f, colour, 2},
        {"lighter", Operation::lighter(), 2.0f, colour, 2},
        {"copy", Operation::copy(), 2.0f, colour, 0},
        {"an edge of its own fade", Operation::sourceOver(), 1.0f, colour, 0},
        {"an edge of its own colour", Operation::sourceOver(), 2.0f, other, 1},
    };
    for (const Case& c : cases) {
        for (int shape = 0; shape < 3; ++shape) {
            const bool folds = shape == 1, upright = shape == 2;
            // threads -1: the two passes through fillTriangle; 0: the call unbanded.
            auto draw = [&](MemorySurface& surface, int threads, bool inOneCall) {
                // One generator supplies the ground and then the strokes, from the same seed on
                // every call, so expected and actual get the same strokes.
                std::mt19937 random(41);
                const auto under = rowPixels(random, std::size_t(width) * height);
                for (int y = 0; y < height; ++y)
                    std::memcpy(surface.row(y), under.data() + std::size_t(y) * width * 4, std::size_t(width) * 4);
                // After the ground has been written straight into the rows and before the first
                // draw, so that every draw falls between beginBands() and finishBands().
                if (threads > 0)
                    surface.beginBands();
                if (c.clip == 1)
                    surface.setClip(4, 9, 77, 103);
                else if (c.clip == 2)
                    surface.setClip(runs);
                MemorySurface::EdgePaint middle, edge;
                middle.colour = colour;
                middle.strokeMult = 2.0f;
                // Just short of 1 by half a step of 255, so the middle takes only pixels whose
                // fade is as good as full. The edge keeps the default threshold.
                middle.threshold = 1.0f - 0.5f / 255.0f;
                edge.colour = c.edgeColour;
                edge.strokeMult = c.edgeMult;
                for (int s = 0; s < 12; ++s) {
                    const auto corners = strip(random, folds, upright);
                    if (inOneCall) {
                        // Counted in triangles, three corners each, where the two passes below
                        // walk the corners themselves.
                        surface.strokeTriangles(corners.data(), corners.size() / 3, middle, edge, c.operation);
                        continue;
                    }
                    // The order is the point: the middle goes first and marks its pixels, and the
                    // edge then fills in only what is unmarked, so no pixel is painted twice
                    // within a stroke.
                    for (auto use : {MemorySurface::MaskUse::DrawAndMark, MemorySurface::MaskUse::DrawUnmarked}) {
                        for (std::size_t t = 0; t + 2 < corners.size(); t += 3)
                            surface.fillTriangle(corners[t], corners[t + 1], corners[t + 2],
                                                 use == MemorySurface::MaskUse::DrawAndMark ? middle : edge,
                                                 c.operation, use);
                    }
                    // After every stroke, or the next one could not paint its edge over pixels
                    // this one had marked.
                    surface.clearMask();
                }
                surface.resetClip();
                if (threads > 0)
                    surface.finishBands(threads);
            };
            MemorySurface expected;
            ASSERT_TRUE(expected.resize(width, height));
            expected.useLoops(referencePixelRowLoops());
            // The yardstick is the reference loops, unbanded and in two passes. It is drawn once
            // for each case and shape and then compared with each form and number of threads.
            draw(expected, 0, false);
            std::int32_t expectedTop = 0, expectedBottom = 0;
            // Taken after the drawing is done, to be held against what the one call reports below.
            expected.takeDirtyRows(expectedTop, expectedBottom);
            int count = 0;
            const PixelRowLoops* const* forms = availablePixelRowLoops(count);
            // Includes the reference, which fastRowLoops() leaves out: the call itself is under
            // test here, not only the loops beneath it.
            for (int f = 0; f < count; ++f) {
                // 0 draws without bands, so a mistake in the call can be told from one in the
                // banding.
                for (int threads : {0, 1, 2, 8}) {
                    MemorySurface actual;
                    ASSERT_TRUE(actual.resize(width, height));
                    actual.useLoops(*forms[f]);
                    draw(actual, threads, true);
                    for (int y = 0; y < height; ++y)
                        ASSERT_EQ(0, std::memcmp(actual.row(y), expected.row(y), actual.stride()))
                            << c.what
                            << (folds         ? ", folded"
                                    : upright ? ", upright"
                                              : "")
                            << ", " << forms[f]->name << ", " << threads << " threads, row " << y;
                    std::int32_t top = 0, bottom = 0;
                    actual.takeDirtyRows(top, bottom);
                    EXPECT_EQ(top, expectedTop) << c.what;
                    EXPECT_EQ(bottom, expectedBottom) << c.what;
                }
            }
        }
    }
}

// Draws kept and painted in row bands give the pixels and the dirty rows of the same draws
// painted one after another, on any number of threads: under clips whose runs the caller changes
// once given, with strokes drawn once a pixel through the marks, runs filled from a caller's
// runs that are gone before the paint, and a picture read from the surface itself.
TEST(PixelRowLoopsTest, BandsOnAnyNumberOfThreadsGiveTheDrawsPixels)
{
    using Operation = MemorySurface::Operation;
    constexpr int width = 97, height = 300;
    std::mt19937 pictureRandom(23);
    const auto sprite = rowPixels(pictureRandom, 31 * 29);
    const MemorySurface::Picture picture {sprite.data(), 31, 29};
    // The last colour is all zeros, which erases when it is drawn with copy.
    const float colours[3][4] = {{0.3f, 0.5f, 0.1f, 0.6f}, {0.9f, 0.1f, 0.2f, 1.0f}, {0, 0, 0, 0}};

    auto draw = [&](MemorySurface& surface, int threads) {
        std::mt19937 random(29);
        std::uniform_real_distribution<float> across(-10.0f, 105.0f), down(-10.0f, 310.0f), size(2.0f, 60.0f);
        std::uniform_real_distribution<float> turn(0.0f, 6.3f);
        // With 0 threads the same calls paint at once, and that is the result the bands are held
        // to.
        if (threads > 0)
            surface.beginBands();
        // Copy replaces whatever the surface held, so each run starts from the same opaque ground.
        surface.fillRect(0, 0, width, height, colours[1], Operation::copy());
        // Shared by all the turns of the loop, so that it can be changed while draws made under it
        // may still be waiting to be painted.
        MemorySurface::ClipRuns runs;
        for (int i = 0; i < 40; ++i) {
            const float x = across(random), y = down(random), w = size(random), h = size(random);
            const Operation operation = i % 4 == 3 ? Operation::lighter() : Operation::sourceOver();
            // In each ten turns, 0 to 4 draw without a clip, 5 to 7 under the runs, and 8 and 9
            // under a rectangle.
            if (i % 10 == 5) {
                // The first row can be negative, as y starts at -10, so the runs can begin above
                // the surface.
                runs.clear(int(y));
                for (int row = 0; row < 70; ++row) {
                    runs.add(int(x) + row % 9, int(x) + 50);
                    runs.endRow();
                }
                surface.setClip(runs);
            } else if (i % 10 == 8) {
                surface.setClip(int(x), int(y), int(x + w), int(y + h));
                // Once the clip is set again the caller may change its runs: the draws given
                // before keep the first.
                runs.clear(0);
            } else if (i % 10 == 0) {
                surface.resetClip();
                runs.clear(0);
            }
            surface.drawScaledPicture(picture, {x, y, x + w, y + h, 0, 0, 1, 1}, 0.8f, operation);
            const float angle = turn(random), c = std::cos(angle) * w, s = std::sin(angle) * w;
            const MemorySurface::ShadedVertex corners[4] = {{x - s, y + c, 0, 1},
                                                            {x, y, 0, 0},
                                                            {x + c - s, y + s + c, 1, 1},
                                                            {x + c, y + s, 1, 0}};
            surface.drawPictureQuad(picture, corners, 1.0f, operation);
            // The remainder brings the column to at most 96 while y goes up to 310, and a negative
            // y puts the picture partly off the left side. Taking 40 rows from row 2 asks for more
            // than the picture's 29.
            surface.drawPicture(picture, 3, 2, int(y) % width, int(x), 25, 40, 0.6f, operation);
            // A stroke drawn once a pixel: its middle marks, its edge draws where unmarked.
            MemorySurface::EdgePaint paint;
            paint.colour = colours[0];
            paint.strokeMult = 2.0f;
            // A thin slanted band along the diagonal of the rectangle, made of two triangles that
            // share the side from a1 to a2.
            const MemorySurface::ShadedVertex a0 {x, y, 0, 1}, a1 {x + w, y + h, 1, 1}, a2 {x + 3, y + 1, 0, 1},
                a3 {x + w + 3, y + h + 1, 1, 1};
            // Both passes have the same paint here, so without the marks each pixel would be
            // painted twice.
            for (auto mask : {MemorySurface::MaskUse::DrawAndMark, MemorySurface::MaskUse::DrawUnmarked}) {
                surface.fillTriangle(a0, a1, a2, paint, operation, mask);
                surface.fillTriangle(a1, a2, a3, paint, operation, mask);
            }
            surface.clearMask();
            // The same drawn in one call, lower down.
            {
                MemorySurface::EdgePaint middle = paint;
                // Splits the fade between the two paints: the middle draws what reaches a half,
                // and the edge, with the default threshold, covers the rest.
                middle.threshold = 0.5f;
                // Hides the distribution of the same name inside this block. It moves the stroke
                // down by half of h, so it lies apart from the band above.
                const float down = h * 0.5f;
                const MemorySurface::ShadedVertex stroke[6] = {{a0.x, a0.y + down, 0, 1}, {a1.x, a1.y + down, 1, 1},
                                                               {a2.x, a2.y + down, 0, 1}, {a1.x, a1.y + down, 1, 1},
                                                               {a2.x, a2.y + down, 0, 1}, {a3.x, a3.y + down, 1, 1}};
                surface.strokeTriangles(stroke, 2, middle, paint, operation);
            }
            {
                // Local to this block and therefore gone before finishBands(), so fillRuns() must
                // not count on the caller's runs living until the paint.
                MemorySurface::ClipRuns band;
                band.clear(int(y) + 5);
                for (int row = 0; row < 6; ++row) {
                    // Each row is one pixel longer than the one above, 20 to 25, so the fill is no
                    // plain rectangle.
                    band.add(int(x), int(x) + 20 + row);
                    band.endRow();
                }
                surface.fillRuns(band, colours[i % 3], Operation::copy());
            }
            if (i % 13 == 12) {
                // The surface's own top rows drawn lower down: read as the draws before left them.
                const MemorySurface::Picture self {surface.row(0), width, 40};
                // The target may overlap the 40 rows being read when y is small. The banded draws
                // must then give the same as the direct ones, so what was drawn earlier has to be
                // in the rows before they are read.
                surface.drawPicture(self, 0, 0, 0, int(y), width, 40, 0.5f, Operation::sourceOver());
            }
        }
        surface.resetClip();
        // Inside the lambda, while runs and the surface are both still there; the pixels are
        // complete only once this has returned.
        if (threads > 0)
            surface.finishBands(threads);
    };

    MemorySurface expected;
    ASSERT_TRUE(expected.resize(width, height));
    // No loops are chosen for either surface in this test, so both use the same ones and a
    // difference can come only from the banding.
    draw(expected, 0);
    std::int32_t expectedTop = 0, expectedBottom = 0;
    expected.takeDirtyRows(expectedTop, expectedBottom);
    for (int threads : {1, 2, 8}) {
        MemorySurface actual;
        ASSERT_TRUE(actual.resize(width, height));
        draw(actual, threads);
        // The surface is 300 rows high, so the shapes, up to 60 high and scattered over it, can
        // straddle the borders between bands.
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(0, std::memcmp(actual.row(y), expected.row(y), actual.stride()))
                << threads << " threads, row " << y;
        // The rows reported as changed must come out the same too, however the draws were shared
        // out among the threads.
        std::int32_t top = 0, bottom = 0;
        actual.takeDirtyRows(top, bottom);
        EXPECT_EQ(top, expectedTop) << threads << " threads";
        EXPECT_EQ(bottom, expectedBottom) << threads << " threads";
    }
}
