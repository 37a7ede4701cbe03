#include "platform/media/AudioDevice.h"
#include "platform/app/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemVolume.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace ostrel::platform;

namespace {

TEST(AudioDeviceTest, LoopbackMixesWhatASourcePlays)
{
    std::unique_ptr<AudioDevice> device = AudioDevice::openLoopback(44100);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isLoopback());
    ALCcontext* context = alcCreateContext(device->handle(), device->contextAttributes());
    ASSERT_NE(context, nullptr);
    alcMakeContextCurrent(context);

    std::vector<std::int16_t> square(4410);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 ? 12000 : -12000;
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, square.data(), static_cast<ALsizei>(square.size() * 2), 44100);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));

    std::vector<std::int16_t> out(2 * 2048);
    device->renderSamples(out.data(), 2048);
    int silentPeak = 0;
    for (std::int16_t s : out)
        silentPeak = std::max(silentPeak, std::abs(static_cast<int>(s)));
    // Only the mixer's dither is heard before the source plays.
    EXPECT_LT(silentPeak, 64);

    alSourcePlay(source);
    device->renderSamples(out.data(), 2048);
    int peak = 0;
    for (std::int16_t s : out)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 2000);

    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

TEST(AudioDeviceTest, DefaultDeviceOpensOnTheTestDriver)
{
    std::unique_ptr<AudioDevice> device = AudioDevice::openDefault();
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->isLoopback());
    EXPECT_EQ(device->contextAttributes(), nullptr);
}

TEST(AudioSessionTest, InterruptionsArePostedWithTheirType)
{
    std::vector<std::string> types;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver(AudioSession::InterruptionNotification, &AudioSession::shared(),
                                    [&](const Notification& n) {
                                        types.push_back(n.userInfo.at(AudioSession::InterruptionTypeKey));
                                    });
    AudioSession::shared().postInterruptionForTesting(true);
    AudioSession::shared().postInterruptionForTesting(false);
    center.removeObserver(token);
    EXPECT_EQ(types, (std::vector<std::string> {"1", "0"}));

    std::string error;
    EXPECT_TRUE(AudioSession::shared().setCategory(AudioSession::Category::Ambient, error));
    EXPECT_TRUE(AudioSession::shared().setActive(false, true, error));
    EXPECT_FALSE(AudioSession::shared().isActive());
    EXPECT_TRUE(AudioSession::shared().notifiedOthersOnDeactivation());
    AudioSession::shared().resetForTesting();
}

TEST(SystemVolumeTest, ClampsAndPostsOnlyChanges)
{
    int posts = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver(SystemVolume::DidChangeNotification, nullptr,
                                    [&](const Notification&) { ++posts; });
    SystemVolume::setOutputVolume(0.25f);
    SystemVolume::setOutputVolume(0.25f);
    EXPECT_EQ(SystemVolume::outputVolume(), 0.25f);
    SystemVolume::setOutputVolume(7.0f);
    EXPECT_EQ(SystemVolume::outputVolume(), 1.0f);
    SystemVolume::setOutputVolume(-1.0f);
    EXPECT_EQ(SystemVolume::outputVolume(), 0.0f);
    SystemVolume::setOutputVolume(1.0f);
    center.removeObserver(token);
    EXPECT_EQ(posts, 4);
}

} // namespace
