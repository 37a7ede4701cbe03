/*
 * Tests the decoder behind DisplayList::applyCommandBuffer. A CommandWriter builds the words,
 * DecodeScene applies them to a small scene with fixed ids, and the test reads the scene or the
 * captured log. Commands carry no overall length, so the decoder must know how many words each one
 * takes to find the next; several tests therefore end with a setX (101) on another node to show
 * that decoding is still in step. The later tests feed cut, inconsistent and mutated buffers,
 * which must not make the decoder read past their bytes.
 */
#include "tests/graphics/LogCapture.h"
#include "tests/nr/decode/CommandWriter.h"
#include "tests/nr/decode/DecodeScene.h"
#include "tests/nr/decode/DisplayCommandSeeds.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

using namespace ostrel::nr;
using namespace ostrel::nr::test;

namespace {

// A command of `words` words addressed to id 0 (no record): only its length matters.
std::function<void(CommandWriter&)> zeros(std::int32_t id, int words)
{
    // words counts the command id as well: zeros(101, 3) writes 101, 0, 0. The parameter id is the
    // command, not the target, which is the 0 after it.
    return [id, words](CommandWriter& w) {
        w.i(id);
        for (int k = 1; k < words; ++k)
            w.i(0);
    };
}

} // namespace

TEST(DisplayCommandDecoderTest, EveryCommandTakesItsWordsAndTheNextOneStillApplies)
{
    // Each row states how many words a command occupies. If the decoder took one more or one less,
    // the command appended after the row would be read from the wrong word, so a new command needs
    // a row here with its exact length.
    const struct {
        const char* name;
        std::function<void(CommandWriter&)> write;
    } rows[] = {
        {"2", zeros(2, 3)},
        {"3", zeros(3, 4)},
        {"4", zeros(4, 4)},
        {"5", zeros(5, 3)},
        {"101", zeros(101, 3)},
        {"102", zeros(102, 3)},
        {"103", zeros(103, 3)},
        {"104", zeros(104, 3)},
        {"105", zeros(105, 3)},
        {"106", zeros(106, 3)},
        {"107", zeros(107, 3)},
        {"108", zeros(108, 3)},
        {"114", zeros(114, 3)},
        {"115", zeros(115, 3)},
        {"116", zeros(116, 3)},
        {"117", zeros(117, 3)},
        {"118", zeros(118, 3)},
        {"124", zeros(124, 6)},
        {"125", zeros(125, 8)},
        {"126", zeros(126, 3)},
        {"127", zeros(127, 6)},
        {"128", zeros(128, 6)},
        {"131", zeros(131, 3)},
        {"135", zeros(135, 3)},
        {"136", zeros(136, 6)},
        {"137", zeros(137, 3)},
        {"140", zeros(140, 2)},
        {"142", zeros(142, 2)},
        {"148", zeros(148, 2)},
        {"149", zeros(149, 2)},
        {"150", zeros(150, 3)},
        {"152", zeros(152, 4)},
        {"154", zeros(154, 2)},
        {"155", zeros(155, 5)},
        {"156", zeros(156, 6)},
        {"157", zeros(157, 8)},
        {"158", zeros(158, 5)},
        {"159", zeros(159, 6)},
        {"160", zeros(160, 4)},
        {"161", zeros(161, 4)},
        {"162", zeros(162, 6)},
        {"163", zeros(163, 8)},
        {"164", zeros(164, 8)},
        {"165", zeros(165, 2)},
        {"167", zeros(167, 13)},
        {"168", zeros(168, 3)},
        {"169", zeros(169, 3)},
        {"170", zeros(170, 3)},
        {"172", zeros(172, 2)},
        {"176", zeros(176, 3)},
        {"177", zeros(177, 2)},
        {"178", zeros(178, 3)},
        {"179", zeros(179, 3)},
        {"180", zeros(180, 3)},
        {"903", zeros(903, 3)},
        {"134 with 2 filters", [](CommandWriter& w) { w.i(134).i(0).i(2).i(1).i(1); }},
        {"144 with 3 floats", [](CommandWriter& w) { w.i(144).i(0).i(3).f(1).f(2).f(3); }},
        {"145 with 0 floats", [](CommandWriter& w) { w.i(145).i(0).i(0); }},
        {"146 with 1 float", [](CommandWriter& w) { w.i(146).i(0).i(1).f(1); }},
        {"151 with a string", [](CommandWriter& w) { w.i(151).i(0).i(2).i(10).s("hello"); }},
        {"151 text flow", [](CommandWriter& w) { w.i(151).i(0).i(3).i(27).i(1).i(0).s("run"); }},
        {"153 with 2 stops",
         [](CommandWriter& w) {
             w.i(153).i(0).i(1).i(2);
             for (int k = 0; k < 10; ++k)
                 w.i(0);
         }},
        {"166 clearing", [](CommandWriter& w) { w.i(166).i(0).i(-1); }},
        {"166 with a source", [](CommandWriter& w) { w.i(166).i(0).i(0).i(5); }},
        {"171 with 2 quads",
         [](CommandWriter& w) {
             w.i(171).i(0).i(0).i(2);
             for (int k = 0; k < 20; ++k)
                 w.f(1);
         }},
        {"173 even",
         [](CommandWriter& w) {
             // Even and odd describe where the command id lands. The two header words put this one
             // at word 2 and its doubles at word 6, so no pad is written; three words more in the
             // next row move them to word 9 and force a pad. Command 175 has one word less ahead
             // of its doubles, so there the even row is the padded one.
             w.i(173).i(0).i(0).i(2).d({1, 2});
         }},
        {"173 odd",
         [](CommandWriter& w) {
             w.i(101).i(0).f(0).i(173).i(0).i(0).i(2).d({1, 2});
         }},
        {"174 with strings of 0, 4 and 5 bytes",
         [](CommandWriter& w) { w.i(174).i(0).i(4).s("").s("abcd").s("abcde"); }},
        {"175 even", [](CommandWriter& w) { w.i(175).i(0).i(1).d({3}); }},
        {"175 odd", [](CommandWriter& w) { w.i(101).i(0).f(0).i(175).i(0).i(1).d({3}); }},
        {"901", [](CommandWriter& w) { w.i(901).i(0).i(2).f(1).f(2); }},
        {"904", [](CommandWriter& w) { w.i(904).i(0).i(0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DecodeScene scene;
        CommandWriter w;
        row.write(w);
        std::size_t before = w.size();
        // The probe: x becomes 7 only if decoding resumes exactly here.
        w.i(101).i(scene.other.id()).f(7);
        LogCapture log;
        scene.apply(w.bytes());
        EXPECT_EQ(scene.other.x, 7);
        EXPECT_FALSE(log.contains("undefined cmd id")) << "after " << before << " words";
        EXPECT_FALSE(log.contains("runs past the end"));
    }
}

TEST(DisplayCommandDecoderTest, StringsTakeTheirWordsAndBecomeValidUtf8)
{
    DecodeScene scene;
    CommandWriter w;
    // "abcd" is 4 bytes: its NUL needs a second word. The empty name list changes no slots.
    w.i(174).i(scene.filter.id()).i(4).s("abcd").s("\xff\xfe ok").s("");
    scene.apply(w.bytes());
    EXPECT_EQ(scene.filter.type(), 4);
    EXPECT_EQ(scene.filter.vertexSource(), "abcd");
    // 0xFF and 0xFE cannot occur in UTF-8, so each is replaced by U+FFFD, which is the three bytes
    // EF BF BD.
    EXPECT_EQ(scene.filter.fragmentSource(), "\xEF\xBF\xBD\xEF\xBF\xBD ok");
    EXPECT_TRUE(scene.filter.slots().empty());
    // Header 2, then command, target and type 3; 'abcd' takes 4 / 4 + 1 = 2 words, the 5-byte
    // string 2 and the empty one 1 for its NUL: 10 words.
    EXPECT_EQ(w.size(), 2u + 3 + 2 + 2 + 1);
}

TEST(DisplayCommandDecoderTest, DoublesAreFoundAfterThePadAtEitherParity)
{
    std::set<std::size_t> firstDoubleParities;
    for (bool shifted : {false, true}) {
        SCOPED_TRACE(shifted ? "shifted" : "plain");
        DecodeScene scene;
        CommandWriter w;
        w.i(174).i(1).i(4).s("").s("").s("a b ");
        if (shifted)
            w.i(165).i(0).i(101).i(0).f(0);
        // The 3 are the words of the 175 ahead of its doubles: these begin at word 9 + 3 = 12 in
        // the plain run and at 14 + 3 = 17 in the shifted one, which needs the pad.
        firstDoubleParities.insert((w.size() + 3) % 2);
        w.i(175).i(1).i(5);
        w.d({1, 0.5, 2, 1, 2});
        // Replaces the last two of the five values, 1 and 2, by 8 and 9 and leaves the first
        // three.
        w.i(173).i(1).i(1).i(2);
        w.d({8, 9});
        scene.apply(w.bytes());
        EXPECT_EQ(scene.filter.values(), (std::vector<double> {1, 0.5, 2, 8, 9}));
    }
    EXPECT_EQ(firstDoubleParities.size(), 2u) << "one run with a pad word, one without";
}

TEST(DisplayCommandDecoderTest, EdgeCases)
{
    {
        DecodeScene scene;
        // Nothing to decode: an end index of 2, then fewer bytes than the two header words, then
        // no bytes. Returning normally is the whole check.
        scene.apply(CommandWriter().bytes());
        std::vector<std::uint8_t> tiny = {1, 2, 3};
        scene.apply(tiny);
        scene.list.applyCommandBuffer(nullptr, 0);
    }
    {
        SCOPED_TRACE("setX on a released node is skipped, the next command applies");
        DecodeScene scene;
        auto* doomed = new DisplayObjectContainer(scene.tables);
        std::int32_t doomedId = doomed->id();
        delete doomed;
        CommandWriter w;
        w.i(101).i(doomedId).f(3).i(101).i(scene.group.id()).f(4);
        scene.apply(w.bytes());
        EXPECT_EQ(scene.group.x, 4);
    }
    {
        SCOPED_TRACE("an unknown id ends the buffer");
        DecodeScene scene;
        CommandWriter w;
        // 109 is no known command, so its length is unknown and the decoder cannot find the one
        // after it. What came before stays applied: group.x is 1, other.x still 0.
        w.i(101).i(scene.group.id()).f(1).i(109).i(scene.group.id()).f(2).i(101).i(scene.other.id()).f(3);
        LogCapture log;
        scene.apply(w.bytes());
        EXPECT_EQ(scene.group.x, 1);
        EXPECT_EQ(scene.other.x, 0);
        EXPECT_TRUE(log.contains("undefined cmd id: 109 \n"));
        // The next flush decodes normally.
        scene.apply(CommandWriter().i(101).i(scene.other.id()).f(5).bytes());
        EXPECT_EQ(scene.other.x, 5);
    }
    {
        SCOPED_TRACE("swapChild");
        DecodeScene scene;
        scene.group.addChildAt(scene.bitmap, -1);
        scene.group.addChildAt(scene.mesh, -1);
        CommandWriter w;
        // The first swap turns bitmap, mesh into mesh, bitmap. The second names index 7 in a list
        // of two and changes nothing.
        w.i(4).i(scene.group.id()).i(0).i(1).i(4).i(scene.group.id()).i(0).i(7);
        scene.apply(w.bytes());
        EXPECT_EQ(scene.group.children(), (std::vector<DisplayObject*> {&scene.mesh, &scene.bitmap}));
        scene.group.setChildrenSortMode(3);
        scene.apply(CommandWriter().i(4).i(scene.group.id()).i(0).i(1).bytes());
        EXPECT_EQ(scene.group.children(), (std::vector<DisplayObject*> {&scene.mesh, &scene.bitmap}))
            << "a sorted container keeps its order";
    }
    {
        SCOPED_TRACE("tint, visible, mask, filters");
        DecodeScene scene;
        CommandWriter w;
        // The red and blue bytes change places on the way in: 0xFF0000 is stored as 0x0000FF.
        w.i(179).i(scene.group.id()).i(0xFF0000);
        w.i(118).i(scene.group.id()).i(2);
        w.i(131).i(scene.group.id()).i(scene.other.id());
        // Filter 77 does not exist; it is stored as 0 rather than dropped, so the list keeps its
        // length and positions.
        w.i(134).i(scene.group.id()).i(2).i(scene.filter.id()).i(77);
        scene.apply(w.bytes());
        EXPECT_EQ(scene.group.tint, 0x0000FFu);
        EXPECT_FALSE(scene.group.visible) << "only exactly 1 is true";
        EXPECT_EQ(scene.group.mask(), &scene.other);
        EXPECT_EQ(scene.other.maskedNode(), &scene.group);
        EXPECT_EQ(scene.group.filters, (std::vector<std::int32_t> {scene.filter.id(), 0}));
        scene.apply(CommandWriter().i(131).i(scene.group.id()).i(-1).bytes());
        EXPECT_EQ(scene.group.mask(), nullptr);
        EXPECT_EQ(scene.other.maskedNode(), nullptr);
    }
    {
        SCOPED_TRACE("167 on a node without a texture record takes its 13 words");
        DecodeScene scene;
        CommandWriter w;
        // Only the bitmap's record is checked, but each of the three commands must take 2 + 10 + 1
        // = 13 words. The floats run from 1 to 10, so a textureWidth of 7 shows that it comes from
        // the seventh.
        for (std::int32_t target : {scene.group.id(), 999, scene.bitmap.id()}) {
            w.i(167).i(target);
            for (int k = 0; k < 10; ++k)
                w.f(static_cast<float>(k + 1));
            w.i(1);
        }
        w.i(101).i(scene.other.id()).f(6);
        scene.apply(w.bytes());
        EXPECT_EQ(scene.other.x, 6);
        EXPECT_EQ(scene.bitmap.textureRecord.textureWidth, 7);
        EXPECT_EQ(scene.bitmap.textureRecord.rotated, 1);
    }
    {
        SCOPED_TRACE("bitmap data source, texture, dispose");
        DecodeScene scene;
        std::int32_t data = scene.data.entry()->id();
        CommandWriter w;
        // Kind 1 sets the source, here id 9. Kind 3 sets only the alpha mask id and must leave
        // kind and id of the source as they were.
        w.i(166).i(data).i(1).i(9).i(166).i(data).i(3).i(4);
        w.i(168).i(scene.bitmap.id()).i(data);
        scene.apply(w.bytes());
        EXPECT_EQ(scene.data.entry()->sourceKind(), 1);
        EXPECT_EQ(scene.data.entry()->sourceId(), 9);
        EXPECT_EQ(scene.data.entry()->alphaMaskId(), 4);
        EXPECT_TRUE(scene.bitmap.texture().live());
        scene.apply(CommandWriter().i(172).i(data).bytes());
        EXPECT_FALSE(scene.bitmap.texture().live());
    }
    {
        SCOPED_TRACE("particle rows without a particle system");
        DecodeScene scene;
        LogCapture log;
        scene.apply(CommandWriter().i(904).i(scene.group.id()).i(1).f(2).i(903).i(scene.group.id()).i(1).bytes());
        EXPECT_TRUE(log.contains("error: cmdbuffer mdIndex = 904 error \n"));
    }
    {
        SCOPED_TRACE("release commands wait for the queue");
        DecodeScene scene;
        // The flush below frees this node, so it comes from the table and not from the scene's
        // members, which the scene destroys itself.
        auto* node = scene.tables.nodes.make<DisplayObjectContainer>(scene.tables);
        std::int32_t id = node->id();
        scene.apply(CommandWriter().i(140).i(id).bytes());
        EXPECT_EQ(scene.tables.node(id), node);
        scene.list.releaseQueue().flush();
        EXPECT_EQ(scene.tables.node(id), nullptr);
    }
}

TEST(DisplayCommandDecoderTest, MalformedBuffersStopWithOneErrorLine)
{
    const struct {
        const char* name;
        std::function<std::vector<std::uint8_t>()> bytes;
    } cases[] = {
        {"end index beyond the bytes",
         [] {
             auto bytes = CommandWriter().i(101).i(1).f(1).bytes();
             // Low byte of the end index in word 1: it goes from 5 to 200 while the buffer holds
             // 20 bytes.
             bytes[4] = 200;
             return bytes;
         }},
        {"negative count", [] { return CommandWriter().i(144).i(4).i(-3).bytes(); }},
        {"count beyond the end", [] { return CommandWriter().i(171).i(5).i(0).i(1000000).f(1).bytes(4); }},
        {"string without its NUL",
         [] {
             auto bytes = CommandWriter().i(174).i(1).i(4).i(0x41414141).i(0x41414141).bytes();
             return bytes;
         }},
        {"doubles cut by the end", [] { return CommandWriter().i(175).i(1).i(3).d({1}).bytes(8); }},
    };
    // In the last case 3 doubles are announced, 1 lies before the end index, and the spare words
    // would have room for the other two, so the end index must be the limit and not the byte
    // count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeScene scene;
        LogCapture log;
        scene.apply(c.bytes());
        // One line and no partial data: a refused command must not leave values behind.
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(scene.mesh.vertices.empty());
        EXPECT_TRUE(scene.filter.values().empty());
    }
}

TEST(DisplayCommandDecoderTest, BuffersCutAtEveryLengthNeverReadPastTheirEnd)
{
    for (const auto& seed : displayCommandSeeds()) {
        for (std::size_t length = 0; length <= seed.size(); ++length) {
            // Exactly `length` bytes on the heap, so a read past them is caught.
            std::vector<std::uint8_t> cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(length));
            DecodeScene scene;
            LogCapture log;
            scene.apply(cut);
            // The end index occupies bytes 4 to 7, so a shorter cut has no place for it. With the
            // old index a cut buffer can claim more words than it has and be refused at once; the
            // corrected one lets decoding reach the cut command itself.
            if (cut.size() >= 8) {
                // And with the end index moved inside the cut: commands end mid-way.
                std::int32_t end = static_cast<std::int32_t>(cut.size() / 4);
                std::memcpy(cut.data() + 4, &end, 4);
                DecodeScene again;
                again.apply(cut);
            }
        }
    }
}

TEST(DisplayCommandDecoderTest, SeededMutationsRunClean)
{
    const auto seeds = displayCommandSeeds();
    // The seeds must decode without these errors first, or the mutations below would start from
    // buffers that stop early.
    for (const auto& seed : seeds) {
        DecodeScene scene;
        LogCapture log;
        scene.apply(seed);
        EXPECT_FALSE(log.contains("undefined cmd id")) << "seeds decode whole";
        EXPECT_FALSE(log.contains("runs past the end"));
    }
    std::mt19937 random(20261214);
    const std::int32_t specials[] = {0, 1, -1, 2, 3, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000), 65536};
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes = seeds[random() % seeds.size()];
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t words = bytes.size() / 4;
            switch (random() % 4) {
            case 0:
                bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 1: {
                std::int32_t value = specials[random() % std::size(specials)];
                std::memcpy(bytes.data() + 4 * (random() % words), &value, 4);
                break;
            }
            case 2:
                // Cuts to a length from 0 to the present size, then pads to 8 bytes: the other
                // edits divide by the size or word count and write word 1, so both header words
                // have to exist.
                bytes.resize(random() % (bytes.size() + 1));
                if (bytes.size() < 8)
                    bytes.resize(8, 0);
                break;
            case 3: {
                // Ranges from 0 to words + 2, so the index may fall inside the header, inside a
                // command or just past the data.
                std::int32_t end = static_cast<std::int32_t>(random() % (words + 3));
                std::memcpy(bytes.data() + 4, &end, 4);
                break;
            }
            }
        }
        DecodeScene scene;
        LogCapture log;
        scene.apply(bytes);
    }
}
