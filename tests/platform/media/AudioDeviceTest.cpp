/*
 * Exercises audio output through OpenAL on loopback, default and silent devices, and then the
 * audio session and system volume that post through NotificationCenter. The loopback test pulls
 * mixed samples itself and looks at their peak, while the silent device tests time a tone by the
 * real clock. In the OpenAL tests a context is created from the device and made current before any
 * source or buffer exists, and it is released in the reverse order. The session and volume are
 * shared state, so those tests remove their observers when they are done.
 */
#include "platform/media/AudioDevice.h"
#include "platform/app/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemVolume.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using namespace ostrel::platform;

namespace {

TEST(AudioDeviceTest, LoopbackMixesWhatASourcePlays)
{
    std::unique_ptr<AudioDevice> device = AudioDevice::openLoopback(44100);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isLoopback());
    ALCcontext* context = device->createContext();
    ASSERT_NE(context, nullptr);
    alcMakeContextCurrent(context);

    std::vector<std::int16_t> square(4410);
    // The sign flips every 50 samples, giving a period of 100 samples, or 441 Hz at 44100. The
    // 4410 samples last 0.1 s, longer than the 2048 frames rendered below, so the tone cannot run
    // out within the render.
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 ? 12000 : -12000;
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, square.data(), static_cast<ALsizei>(square.size() * 2), 44100);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));

    // Two values for each of the 2048 frames, as the output is interleaved stereo.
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
    // Far above the 64 allowed for silence and well below the 12000 put in, so the check does not
    // depend on the mixer's exact gain.
    EXPECT_GT(peak, 2000);

    // The source goes first because OpenAL refuses to delete a buffer still attached to one. Both
    // calls need the context current, so it is let go only afterwards and then destroyed.
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    device->destroyContext(context);
}

TEST(AudioDeviceTest, DefaultDeviceOpensOnTheTestDriver)
{
    std::unique_ptr<AudioDevice> device = AudioDevice::openDefault();
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->isLoopback());
    ALCcontext* context = device->createContext();
    EXPECT_NE(context, nullptr);
    device->destroyContext(context);
}

// Plays half a second of tone on a fresh context of `device` and answers how long it took
// to end by the real clock (nullopt when it never ended).
std::optional<double> secondsToPlayAHalf(AudioDevice& device)
{
    ALCcontext* context = device.createContext();
    EXPECT_NE(context, nullptr);
    if (!context)
        return std::nullopt;
    alcMakeContextCurrent(context);
    // 22050 samples at 44100 Hz make exactly half a second; the constant value is enough, since
    // only the playing time is measured.
    std::vector<std::int16_t> tone(22050, 8000);
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(tone.size() * 2), 44100);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    auto start = std::chrono::steady_clock::now();
    alSourcePlay(source);
    std::optional<double> seconds;
    ALint state = AL_PLAYING;
    // The limit of 10 s keeps a mixer that never advances from hanging the test; `seconds` then
    // stays empty.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        // Polling every 2 ms makes the measured time slightly late at most, which cannot hide a
        // tone that ended too early.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    device.destroyContext(context);
    return seconds;
}

TEST(AudioDeviceTest, ASilentDeviceMixesOnlyOnceItHasAContextAndThenAtTheRealRate)
{
    // However long the device stands before its context is made (a busy host at start-up),
    // its mixer must neither run on it unformatted nor hurry the first sounds through the
    // time it stood.
    for (int wait : {0, 15, 300}) {
        std::unique_ptr<AudioDevice> device = AudioDevice::openSilent();
        ASSERT_TRUE(device);
        EXPECT_TRUE(device->isSilent());
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        std::optional<double> seconds = secondsToPlayAHalf(*device);
        ASSERT_TRUE(seconds) << "after " << wait << " ms: the tone never ended";
        // The mixer's period and a busy host may end it a little early, never by the wait.
        EXPECT_GE(*seconds, 0.4) << "after " << wait << " ms";
    }
}

TEST(AudioDeviceTest, ContextsComeAndGoWhileTheSilentMixerRuns)
{
    std::unique_ptr<AudioDevice> device = AudioDevice::openSilent();
    ASSERT_TRUE(device);
    // The fixed seed gives the same sequence of pauses on every run, though thread scheduling
    // still varies.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        ALCcontext* context = device->createContext();
        ASSERT_NE(context, nullptr);
        alcMakeContextCurrent(context);
        ALuint sources[24];
        alGenSources(24, sources);
        // Pauses under 15 ms, here and after the context is destroyed, let creation and
        // destruction land at different points of the mixer's period. Sixty rounds sleep about 0.9
        // s in total.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        alDeleteSources(24, sources);
        alcMakeContextCurrent(nullptr);
        device->destroyContext(context);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    }
    // The device still plays after all that.
    EXPECT_TRUE(secondsToPlayAHalf(*device));
}

TEST(AudioSessionTest, InterruptionsArePostedWithTheirType)
{
    std::vector<std::string> types;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The shared session is given as the sender, and the callback writes to a local vector, so the
    // token must be removed before the test returns.
    auto token = center.addObserver(AudioSession::InterruptionNotification, &AudioSession::shared(),
                                    [&](const Notification& n) {
                                        types.push_back(n.userInfo.at(AudioSession::InterruptionTypeKey));
                                    });
    AudioSession::shared().postInterruptionForTesting(true);
    AudioSession::shared().postInterruptionForTesting(false);
    center.removeObserver(token);
    // The flag travels as text: true arrives as "1" and false as "0", in the order posted.
    EXPECT_EQ(types, (std::vector<std::string> {"1", "0"}));

    std::string error;
    EXPECT_TRUE(AudioSession::shared().setCategory(AudioSession::Category::Ambient, error));
    EXPECT_TRUE(AudioSession::shared().setActive(false, true, error));
    EXPECT_FALSE(AudioSession::shared().isActive());
    EXPECT_TRUE(AudioSession::shared().notifiedOthersOnDeactivation());
    // Puts back the shared session, whose category and deactivation flag were changed above.
    AudioSession::shared().resetForTesting();
}

TEST(SystemVolumeTest, ClampsAndPostsOnlyChanges)
{
    int posts = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver(SystemVolume::DidChangeNotification, nullptr,
                                    [&](const Notification&) { ++posts; });
    // Of the five calls four change the value: to 0.25, to 1.0 (7 clamped), to 0.0 (-1 clamped)
    // and to 1.0. The repeated 0.25 posts nothing. The count assumes the volume did not start at
    // 0.25.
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
