// The media player stand-in on clips made by the test: readiness from the
// probe, the picture of the stepped clock's time, seeking back, and the end
// and failure notifications.

#include "platform/media/MediaPlayer.h"
#include "platform/app/NotificationCenter.h"
#include "platform/loop/RunLoop.h"
#include "platform/media/MediaClock.h"
#include "platform/media/MediaPlayerItem.h"
#include "tests/support/SteppedLoop.h"
#include "tests/support/TempContainer.h"
#include "tests/support/VideoFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using namespace ostrel;
using namespace ostrel::platform;

namespace {

// The colour at the picture's centre is within `tolerance` of `expected` on every channel.
::testing::AssertionResult showsColour(const VideoFrame& frame, const test::Rgb& expected, int tolerance = 16)
{
    // An empty frame has no centre pixel to index, so it is reported before the offset is
    // computed.
    if (frame.width <= 0 || frame.height <= 0)
        return ::testing::AssertionFailure() << "no picture";
    // Row offset plus column, times 4 bytes per pixel. For a 64 by 48 picture that is (24 * 64 +
    // 32) * 4 = 6272.
    std::size_t at = (static_cast<std::size_t>(frame.height / 2) * static_cast<std::size_t>(frame.width)
                      + static_cast<std::size_t>(frame.width / 2))
        * 4;
    // Only red, green and blue are compared; alpha is left out. The tolerance absorbs the shift
    // that lossy video coding gives a flat colour.
    for (int c = 0; c < 3; ++c) {
        int got = frame.rgba[at + static_cast<std::size_t>(c)];
        if (std::abs(got - expected[static_cast<std::size_t>(c)]) > tolerance)
            return ::testing::AssertionFailure()
                << "channel " << c << " is " << got << ", expected " << int(expected[static_cast<std::size_t>(c)]);
    }
    return ::testing::AssertionSuccess();
}

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaClock::setStepped(true);
        m_clip = m_container.path() + "/clip.mp4";
        ASSERT_EQ(test::encodeColourClip(m_clip, 64, 48, 10, test::tenColours()), "");
    }
    // The clock mode is global, so it is switched back for tests that expect media time to run by
    // itself.
    void TearDown() override { MediaClock::setStepped(false); }

    // An item whose status has arrived.
    std::shared_ptr<MediaPlayerItem> readyItem(const std::string& path)
    {
        std::shared_ptr<MediaPlayerItem> item = MediaPlayerItem::create(path);
        // One turn of the loop delivers the status; until then the item reports Unknown.
        m_loop.runOnce();
        return item;
    }

    test::SteppedLoop m_loop;
    test::TempContainer m_container;
    std::string m_clip;
};

TEST_F(MediaPlayerTest, ItemStatusArrivesLaterFromTheProbe)
{
    std::string text = m_container.path() + "/text.mp4";
    // The temporary stream is closed at the end of the statement, so the probe finds the complete
    // text.
    std::ofstream(text) << "not a video";
    struct Case {
        std::string path;
        MediaPlayerItem::Status status;
    };
    for (const Case& c :
         {Case {m_clip, MediaPlayerItem::Status::ReadyToPlay}, Case {text, MediaPlayerItem::Status::Failed},
          Case {m_container.path() + "/none.mp4", MediaPlayerItem::Status::Failed}}) {
        SCOPED_TRACE(c.path);
        std::shared_ptr<MediaPlayerItem> item = MediaPlayerItem::create(c.path);
        int heard = 0;
        // Adding the observer after create() loses nothing, because the status is delivered only
        // in a later turn, even for a path that does not exist.
        item->addStatusObserver([&heard](MediaPlayerItem&) { ++heard; });
        EXPECT_EQ(item->status(), MediaPlayerItem::Status::Unknown);
        m_loop.runOnce();
        EXPECT_EQ(item->status(), c.status);
        EXPECT_EQ(heard, 1);
    }
}

TEST_F(MediaPlayerTest, ShowsThePictureOfTheSteppedTimeAndSeeksBack)
{
    std::shared_ptr<MediaPlayerItem> item = readyItem(m_clip);
    EXPECT_NEAR(item->duration(), 1.0, 0.01);
    std::shared_ptr<MediaPlayer> player = MediaPlayer::create(item);
    const auto& colours = test::tenColours();
    VideoFrame frame;
    // The first picture is available at time 0 before play() is called.
    ASSERT_TRUE(player->copyCurrentFrame(frame));
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
    EXPECT_TRUE(showsColour(frame, colours[0]));
    player->play();
    for (int index : {1, 4, 9}) {
        // advance() takes a step, not a target, so the current time is subtracted. For index 4 the
        // player stands at 0.12 and moves 0.30 to 0.42. The extra 0.02 keeps the time inside the
        // picture instead of on its edge, where rounding could choose the neighbour.
        MediaClock::advance(index * 0.1 - player->currentTime() + 0.02);
        ASSERT_TRUE(player->copyCurrentFrame(frame));
        EXPECT_TRUE(showsColour(frame, colours[static_cast<std::size_t>(index)]))
            << "picture " << index << " at " << frame.time << ", player at " << player->currentTime();
    }
    player->pause();
    // Goes back from about 0.92 s. Time 0.25 lies in picture 2, which starts at 0.2, and
    // frame.time reports that start and not the time sought.
    player->seekTo(0.25);
    ASSERT_TRUE(player->copyCurrentFrame(frame));
    EXPECT_TRUE(showsColour(frame, colours[2]));
    EXPECT_NEAR(frame.time, 0.2, 0.01);
}

// An item over bytes in memory (a file the disk could not keep) plays as its file does; bytes
// that are no video make an item that fails.
TEST_F(MediaPlayerTest, AnItemOverBytesInMemoryPlaysAsItsFileDoes)
{
    std::ifstream in(m_clip, std::ios::binary);
    auto clip = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                  std::istreambuf_iterator<char>());
    auto text = std::make_shared<const std::vector<std::uint8_t>>(11, 'x');
    std::shared_ptr<MediaPlayerItem> failing = MediaPlayerItem::create(MediaSource::memory(text, "text.mp4"));
    std::shared_ptr<MediaPlayerItem> item = MediaPlayerItem::create(MediaSource::memory(clip, m_clip));
    // Both items were created before this turn, and the single turn delivers the status of each.
    m_loop.runOnce();
    EXPECT_EQ(failing->status(), MediaPlayerItem::Status::Failed);
    ASSERT_EQ(item->status(), MediaPlayerItem::Status::ReadyToPlay);
    EXPECT_NEAR(item->duration(), 1.0, 0.01);
    std::shared_ptr<MediaPlayer> player = MediaPlayer::create(item);
    VideoFrame frame;
    // Time 0.75 falls in picture 7, and the following seek to 0.25 goes back to picture 2, so the
    // source in memory has to be readable backwards as well as forwards.
    player->seekTo(0.75);
    ASSERT_TRUE(player->copyCurrentFrame(frame));
    EXPECT_TRUE(showsColour(frame, test::tenColours()[7]));
    player->seekTo(0.25);
    ASSERT_TRUE(player->copyCurrentFrame(frame));
    EXPECT_TRUE(showsColour(frame, test::tenColours()[2]));
}

TEST_F(MediaPlayerTest, EndAndFailurePostOnceWithTheItem)
{
    std::shared_ptr<MediaPlayerItem> item = readyItem(m_clip);
    std::shared_ptr<MediaPlayer> player = MediaPlayer::create(item);
    int ends = 0;
    int failures = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Observers are registered for this item only, and they count into locals, which is why both
    // tokens are removed at the end.
    auto endToken = center.addObserver(MediaPlayerItem::DidPlayToEndTimeNotification, item.get(),
                                       [&ends](const Notification&) { ++ends; });
    auto failToken = center.addObserver(MediaPlayerItem::FailedToPlayToEndTimeNotification, item.get(),
                                        [&failures](const Notification&) { ++failures; });
    player->play();
    MediaClock::advance(0.5);
    EXPECT_EQ(ends, 0);
    // 0.5 + 0.6 oversteps the clip's one second. The player stops at 1.0 and not at 1.1, sets its
    // rate to 0 and posts once; the further second below must not post again.
    MediaClock::advance(0.6);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(player->currentTime(), 1.0, 0.01);
    MediaClock::advance(1.0);
    EXPECT_EQ(ends, 1);

    // From the start again, then the test hooks.
    player->seekTo(0);
    player->play();
    // Failure stops the player like the end does, so each hook is preceded by a seek to 0 and a
    // new play().
    player->failForTesting();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(player->rate(), 0);
    player->seekTo(0);
    player->play();
    player->finishForTesting();
    EXPECT_EQ(ends, 2);
    center.removeObserver(endToken);
    center.removeObserver(failToken);
}

TEST_F(MediaPlayerTest, ReplacedItemStartsAtZeroAndPlaysOn)
{
    std::shared_ptr<MediaPlayer> player = MediaPlayer::create(readyItem(m_clip));
    player->play();
    MediaClock::advance(0.5);
    // Preparing the second item turns the loop but does not move the stepped clock, so the old
    // position stays at 0.5 until the swap sets it to 0.
    player->replaceCurrentItem(readyItem(m_clip));
    EXPECT_NEAR(player->currentTime(), 0.0, 1e-9);
    EXPECT_EQ(player->rate(), 1);
    MediaClock::advance(0.3);
    // The rate of 1 carried over without another play(), and the time counts from the swap: 0.3,
    // not 0.8.
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-6);
}

} // namespace
