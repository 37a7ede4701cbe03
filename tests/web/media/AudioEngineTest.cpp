#include "platform/app/Application.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemVolume.h"
#include "runtime/core/NativeContext.h"
#include "runtime/web/media/AudioEngineImpl.h"
#include "runtime/web/media/AudioVoice.h"
#include "runtime/web/media/AudioVoiceOwner.h"
#include "runtime/web/media/DecodedSound.h"
#include "runtime/web/media/MediaSystem.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/RecordingCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

constexpr int kRate = 44100;

// Records the engine's events and pauses its voice the way the script object does.
struct Owner final : AudioVoiceOwner {
    void onVoiceEvent(AudioVoice& voice, std::int32_t code) override
    {
        EXPECT_EQ(&voice, this->voice);
        events.push_back(code);
    }
    void pause() override
    {
        ++pauses;
        if (voice)
            voice->pause(false);
    }
    std::int32_t count(std::int32_t code) const
    {
        return static_cast<std::int32_t>(std::count(events.begin(), events.end(), code));
    }

    AudioVoice* voice = nullptr;
    std::vector<std::int32_t> events;
    int pauses = 0;
};

// An engine on a loopback device (time moves only as the test renders) or on the default
// device of the test driver, with sound files in a temporary directory.
class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ostrel-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        m_voices.clear();
        engine.reset();
        std::filesystem::remove_all(m_dir);
        platform::AudioSession::shared().resetForTesting();
    }

    void makeEngine(bool loopback = true, std::int32_t runMode = 0)
    {
        std::unique_ptr<platform::AudioDevice> device = loopback ? platform::AudioDevice::openLoopback(kRate)
                                                                 : platform::AudioDevice::openDefault();
        ASSERT_TRUE(device);
        m_device = device.get();
        engine = std::make_unique<AudioEngineImpl>(runMode, std::move(device), pageContext);
        ASSERT_TRUE(engine->hasDevice());
    }

    std::string wav(const std::string& name, double seconds, int channels = 2)
    {
        std::string file = m_dir + "/" + name;
        EXPECT_TRUE(test::writeSineWav(file, kRate, channels, static_cast<std::int64_t>(seconds * kRate)));
        return file;
    }

    // A voice that has asked for its sound, as the script object's load leaves it.
    AudioVoice* load(Owner& owner, const std::string& path)
    {
        m_voices.push_back(engine->createVoice(&owner));
        AudioVoice* voice = m_voices.back().get();
        owner.voice = voice;
        voice->setPath(path);
        EXPECT_NE(engine->loadSound(path, voice), nullptr);
        voice->clearStopRequested();
        return voice;
    }

    // The decode runs in the first update, its completion in the second.
    void settle()
    {
        engine->update(0);
        engine->update(0);
    }

    std::vector<std::int16_t> render(int frames)
    {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        m_device->renderSamples(out.data(), frames);
        return out;
    }

    static int peak(const std::vector<std::int16_t>& samples)
    {
        int value = 0;
        for (std::int16_t s : samples)
            value = std::max(value, std::abs(static_cast<int>(s)));
        return value;
    }

    static ALint sourceInt(ALuint source, ALenum name)
    {
        ALint value = 0;
        alGetSourcei(source, name, &value);
        return value;
    }

    // Renders a streamed voice's audio two buffers at a time, letting its thread refill in
    // between, until the engine reports the end; answers the frames rendered.
    std::int64_t playStreamToEnd(AudioVoice* voice, Owner& owner, int& loudest)
    {
        std::int64_t rendered = 0;
        const int step = 2 * static_cast<int>(voice->sound()->framesPerChunk);
        for (int round = 0; round < 1000 && owner.count(AudioVoice::End) == 0; ++round) {
            loudest = std::max(loudest, peak(render(step)));
            rendered += step;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Refilled means every buffer back in the queue: between taking a played buffer
            // out and queueing it refilled, none counts as processed.
            while (voice->source() && voice->streamThreadRunning()
                   && (sourceInt(voice->source(), AL_BUFFERS_PROCESSED) > 0
                       || sourceInt(voice->source(), AL_BUFFERS_QUEUED) < 3)
                   && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Several frames per step: a time update is reported once, not every frame.
            for (int frame = 0; frame < 3; ++frame)
                engine->update(0);
        }
        return rendered;
    }

    std::unique_ptr<AudioEngineImpl> engine;
    // The context whose page hears interruptions; none unless a test sets one.
    NativeContext* pageContext = nullptr;
    std::string m_dir;
    platform::AudioDevice* m_device = nullptr;
    std::vector<std::unique_ptr<AudioVoice>> m_voices;
};

TEST_F(AudioEngineTest, AShortSoundPlaysFromOneStaticBufferAndIsHeard)
{
    makeEngine();
    std::string file = wav("five.wav", 5.0);
    Owner owner;
    AudioVoice* voice = load(owner, file);
    settle();
    EXPECT_EQ(owner.events, std::vector<std::int32_t> {AudioVoice::CanPlay});
    DecodedSound* sound = voice->sound();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->state, DecodedSound::StateReady);
    EXPECT_FALSE(sound->streamed());
    EXPECT_EQ(sound->pcmBytes, 882000);
    EXPECT_FLOAT_EQ(sound->duration, 5.0f);
    EXPECT_NE(sound->buffer, DecodedSound::kNoBuffer);

    // Nothing but the mixer's dither before the start.
    EXPECT_LT(peak(render(1024)), 64);
    engine->startVoice(voice, false);
    ASSERT_TRUE(voice->playing());
    EXPECT_EQ(static_cast<ALuint>(sourceInt(voice->source(), AL_BUFFER)), sound->buffer);
    EXPECT_EQ(sourceInt(voice->source(), AL_BUFFERS_QUEUED), 1);
    EXPECT_GT(peak(render(4096)), 4000);
    EXPECT_NEAR(voice->getCurrentTime(), 4096.0 / kRate, 0.01);

    // The device's output volume is the listener gain.
    platform::SystemVolume::setOutputVolume(0);
    // The mixer fades a gain change in over its first updates.
    render(kRate / 10);
    EXPECT_LT(peak(render(4096)), 64);
    platform::SystemVolume::setOutputVolume(1);
    EXPECT_GT(peak(render(4096)), 4000);
}

TEST_F(AudioEngineTest, ALongSoundStreamsToItsEndWithATimeUpdateEveryThreeTenths)
{
    makeEngine();
    std::string file = wav("ten.wav", 10.0);
    Owner owner;
    AudioVoice* voice = load(owner, file);
    settle();
    DecodedSound* sound = voice->sound();
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->streamed());
    EXPECT_EQ(sound->framesPerChunk, 4410u);
    EXPECT_EQ(sound->buffer, DecodedSound::kNoBuffer);
    for (std::int64_t size : sound->chunkSizes)
        EXPECT_EQ(size, 4410 * 4);

    engine->startVoice(voice, false);
    ASSERT_TRUE(voice->playing());
    EXPECT_TRUE(voice->streaming());
    int loudest = 0;
    std::int64_t rendered = playStreamToEnd(voice, owner, loudest);
    EXPECT_EQ(owner.count(AudioVoice::End), 1);
    EXPECT_GT(loudest, 4000);
    // Every frame of the file was heard before the end was reported.
    EXPECT_GE(rendered, 10 * kRate);
    EXPECT_LE(rendered, 10 * kRate + 3 * 8820);
    int updates = owner.count(AudioVoice::TimeUpdate);
    EXPECT_GE(updates, 20);
    EXPECT_LE(updates, 34);
    EXPECT_EQ(voice->source(), 0u);
    EXPECT_FALSE(engine->isActive(voice));
}

// A stall longer than the queued audio stops the source; the stream goes on from its file
// instead of reporting the end of a sound that has seconds left.
TEST_F(AudioEngineTest, AStreamThatRunsDryPlaysOnToItsEnd)
{
    makeEngine();
    std::string file = wav("ten.wav", 10.0);
    Owner owner;
    AudioVoice* voice = load(owner, file);
    settle();
    engine->startVoice(voice, false);
    ASSERT_TRUE(voice->streaming());
    // A second of audio in one go: far past the three queued buffers.
    render(kRate);
    engine->update(0);
    EXPECT_EQ(owner.count(AudioVoice::End), 0);
    EXPECT_TRUE(engine->isActive(voice));
    int loudest = 0;
    std::int64_t rendered = kRate + playStreamToEnd(voice, owner, loudest);
    EXPECT_EQ(owner.count(AudioVoice::End), 1);
    EXPECT_GT(loudest, 4000);
    // What was queued while the source stood still may be skipped, never the rest.
    EXPECT_GE(rendered, 9 * kRate);
    EXPECT_FALSE(engine->isActive(voice));
}

TEST_F(AudioEngineTest, TwoOwnersOfOnePathShareOneDecode)
{
    makeEngine(false);
    std::string file = wav("shared.wav", 0.5);
    Owner first;
    Owner second;
    AudioVoice* a = load(first, file);
    AudioVoice* b = load(second, file);
    EXPECT_EQ(engine->soundCount(), 1u);
    EXPECT_EQ(a->sound(), b->sound());

    engine->update(0);
    EXPECT_TRUE(first.events.empty());
    EXPECT_TRUE(second.events.empty());
    // Decoded once: the file is no longer needed by anyone who joins later.
    std::filesystem::remove(file);
    engine->update(0);
    EXPECT_EQ(first.events, std::vector<std::int32_t> {AudioVoice::CanPlay});
    EXPECT_EQ(second.events, std::vector<std::int32_t> {AudioVoice::CanPlay});

    Owner late;
    load(late, file);
    engine->update(0);
    EXPECT_EQ(late.events, std::vector<std::int32_t> {AudioVoice::CanPlay});
    EXPECT_EQ(engine->soundCount(), 1u);
}

TEST_F(AudioEngineTest, AnUnreadableFileFailsItsListenersAndItsWaitingVoiceNeverPlays)
{
    makeEngine();
    std::string file = m_dir + "/broken.mp3";
    std::ofstream(file) << "no sound in here";
    Owner owner;
    AudioVoice* voice = load(owner, file);
    engine->startVoice(voice, false);
    ASSERT_NE(voice->source(), 0u);
    settle();
    EXPECT_EQ(owner.events, std::vector<std::int32_t> {AudioVoice::Error});
    EXPECT_EQ(voice->sound()->state, DecodedSound::StateFailed);
    EXPECT_TRUE(voice->finished());
    EXPECT_FALSE(voice->playing());
    render(4096);
    for (int i = 0; i < 5; ++i)
        engine->update(0);
    EXPECT_EQ(owner.events, std::vector<std::int32_t> {AudioVoice::Error});
    EXPECT_NE(sourceInt(voice->source(), AL_SOURCE_STATE), AL_PLAYING);

    // A later start of the failed sound does not play either.
    engine->startVoice(voice, false);
    engine->update(0);
    EXPECT_FALSE(voice->playing());
}

TEST_F(AudioEngineTest, DecodeFailuresTable)
{
    makeEngine(false);
    struct Case {
        const char* name;
        int rate;
        int channels;
    };
    // Five channels exceed stereo; 8 Hz gives no frame in a 0.1 s chunk.
    for (Case c : {Case {"surround.wav", 44100, 5}, Case {"slow.wav", 8, 1}}) {
        std::string file = m_dir + "/" + c.name;
        ASSERT_TRUE(test::writeSineWav(file, c.rate, c.channels, 400));
        Owner owner;
        load(owner, file);
        settle();
        EXPECT_EQ(owner.events, std::vector<std::int32_t> {AudioVoice::Error}) << c.name;
        EXPECT_EQ(engine->findSound(file)->state, DecodedSound::StateFailed) << c.name;
        m_voices.clear();
    }
}

TEST_F(AudioEngineTest, AFileShorterThanItDeclaresKeepsOnlyDecodedBytes)
{
    makeEngine();
    std::string file = m_dir + "/cut.mp3";
    ASSERT_EQ(test::encodeSine(file, test::EncodedKind::Mp3, kRate, 2, kRate).error, "");
    // The header still counts every frame; half the frames are gone.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    Owner owner;
    AudioVoice* voice = load(owner, file);
    settle();
    DecodedSound* sound = voice->sound();
    ASSERT_EQ(sound->state, DecodedSound::StateReady);
    EXPECT_GT(sound->pcmBytes, 0);
    EXPECT_LT(sound->pcmBytes, kRate * 4 * 3 / 4);
    EXPECT_EQ(sound->pcmBytes, sound->bytesRead);
    EXPECT_NEAR(sound->duration, static_cast<double>(sound->pcmBytes) / (4.0 * kRate), 1e-4);
    ALint size = 0;
    alGetBufferi(sound->buffer, AL_SIZE, &size);
    EXPECT_EQ(size, sound->pcmBytes);
}

// Every source playing, a further start goes unheard and ends at the next update, so that its
// owner is not left playing for good; once a source is free it plays.
TEST_F(AudioEngineTest, TheTwentyFifthVoiceGoesUnheardAndEndsUntilASourceIsFree)
{
    makeEngine();
    std::string file = wav("short.wav", 0.2);
    std::vector<Owner> owners(25);
    std::vector<AudioVoice*> voices;
    for (Owner& owner : owners)
        voices.push_back(load(owner, file));
    settle();
    for (AudioVoice* voice : voices)
        engine->startVoice(voice, false);
    EXPECT_EQ(engine->sourceCount(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(voices[static_cast<std::size_t>(i)]->playing()) << i;
    AudioVoice* last = voices.back();
    EXPECT_EQ(last->source(), 0u);
    EXPECT_FALSE(last->playing());

    render(kRate / 2);
    engine->update(0);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(owners[static_cast<std::size_t>(i)].count(AudioVoice::End), 1) << i;
    EXPECT_EQ(owners.back().events, (std::vector<std::int32_t> {AudioVoice::CanPlay, AudioVoice::End}));

    engine->startVoice(last, false);
    EXPECT_NE(last->source(), 0u);
    EXPECT_TRUE(last->playing());
    EXPECT_GT(peak(render(2048)), 4000);
}

TEST_F(AudioEngineTest, SeekingAStaticVoiceBeyondItsEndAnswersFalseAndEndsIt)
{
    makeEngine();
    Owner owner;
    AudioVoice* voice = load(owner, wav("two.wav", 2.0));
    settle();
    engine->startVoice(voice, false);
    render(1024);
    EXPECT_TRUE(voice->setCurrentTime(1.5f));
    EXPECT_NEAR(voice->getCurrentTime(), 1.5, 0.01);
    EXPECT_FALSE(voice->setCurrentTime(3.0f));
    render(1024);
    engine->update(0);
    EXPECT_EQ(owner.count(AudioVoice::End), 1);
}

TEST_F(AudioEngineTest, AStreamedStartWithinThreeFramesOfTheEndEndsAtOnce)
{
    makeEngine();
    Owner owner;
    AudioVoice* voice = load(owner, wav("seven.wav", 7.0));
    settle();
    ASSERT_TRUE(voice->sound()->streamed());
    EXPECT_FALSE(voice->setCurrentTime(7.0f - 2.0f / kRate));
    engine->startVoice(voice, false);
    EXPECT_TRUE(voice->playing());
    for (int i = 0; i < 2000 && voice->streamThreadRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine->update(0);
    EXPECT_EQ(owner.count(AudioVoice::End), 1);
    EXPECT_EQ(voice->getCurrentTime(), 0.0f);
}

TEST_F(AudioEngineTest, RunModeZeroPauseHoldsVoicesAndResumesAtTheirPosition)
{
    makeEngine();
    Owner owner;
    AudioVoice* voice = load(owner, wav("pause.wav", 3.0));
    settle();
    engine->startVoice(voice, false);
    render(kRate);
    engine->pauseAll();
    EXPECT_TRUE(engine->suspended());
    EXPECT_TRUE(voice->paused());
    EXPECT_EQ(voice->source(), 0u);
    EXPECT_NEAR(voice->getCurrentTime(), 1.0, 0.01);
    EXPECT_FALSE(platform::AudioSession::shared().isActive());
    EXPECT_TRUE(platform::AudioSession::shared().notifiedOthersOnDeactivation());
    // A held voice is neither ended nor reported while the runtime is paused.
    engine->update(0);
    EXPECT_TRUE(engine->isActive(voice));

    engine->resumeAll();
    EXPECT_FALSE(engine->suspended());
    EXPECT_TRUE(platform::AudioSession::shared().isActive());
    EXPECT_EQ(platform::AudioSession::shared().category(), platform::AudioSession::Category::Ambient);
    ASSERT_TRUE(voice->playing());
    EXPECT_NEAR(voice->getCurrentTime(), 1.0, 0.01);
    EXPECT_GT(peak(render(2048)), 4000);
    EXPECT_EQ(owner.events, std::vector<std::int32_t> {AudioVoice::CanPlay});
}

TEST_F(AudioEngineTest, AVoiceHeldWhileItsSoundLoadsStartsOnce)
{
    makeEngine();
    Owner owner;
    AudioVoice* voice = load(owner, wav("held.wav", 7.0));
    engine->startVoice(voice, false);
    engine->pauseAll();
    engine->resumeAll();
    settle();
    ASSERT_TRUE(voice->playing());
    ASSERT_TRUE(voice->streaming());
    for (int i = 0; i < 2000 && voice->streamThreadRunning() && sourceInt(voice->source(), AL_BUFFERS_QUEUED) < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sourceInt(voice->source(), AL_BUFFERS_QUEUED), 3);
    EXPECT_GT(peak(render(2048)), 4000);
}

// The page's runtime events go through the engine's native context's script object.
class AudioInterruptionTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        m_context = std::make_unique<NativeContext>();
        m_context->setCoreObject(std::make_shared<test::RecordingCore>(m_journal));
        pageContext = m_context.get();
        platform::Application::shared().resetForTesting();
    }
    void TearDown() override
    {
        AudioEngineTest::TearDown();
        m_context.reset();
        platform::Application::shared().resetForTesting();
    }

    std::vector<std::string> interruptionEvents() const
    {
        std::vector<std::string> names;
        for (const std::string& line : m_journal) {
            for (const char* name : {"AudioInterruptionBegin", "AudioInterruptionEnd"}) {
                if (line.find(name) != std::string::npos)
                    names.push_back(name);
            }
        }
        return names;
    }

    std::vector<std::string> m_journal;
    std::unique_ptr<NativeContext> m_context;
};

TEST_F(AudioInterruptionTest, RunModeOnePausesThroughOwnersAndReportsBeginThenEnd)
{
    makeEngine(true, 1);
    Owner owner;
    AudioVoice* voice = load(owner, wav("mode1.wav", 2.0));
    settle();
    engine->startVoice(voice, false);

    platform::AudioSession::shared().postInterruptionForTesting(true);
    EXPECT_TRUE(engine->interrupted());
    EXPECT_TRUE(engine->suspended());
    EXPECT_EQ(owner.pauses, 1);
    EXPECT_FALSE(engine->isActive(voice));
    EXPECT_EQ(interruptionEvents(), std::vector<std::string> {"AudioInterruptionBegin"});

    platform::AudioSession::shared().postInterruptionForTesting(false);
    EXPECT_FALSE(engine->suspended());
    EXPECT_FALSE(engine->ownersPaused());
    EXPECT_EQ(interruptionEvents(), (std::vector<std::string> {"AudioInterruptionBegin", "AudioInterruptionEnd"}));
    // Script resumes its own sounds in this mode.
    EXPECT_FALSE(voice->playing());
}

TEST_F(AudioInterruptionTest, AnInterruptionEndingInTheBackgroundResumesOnlyWhenActive)
{
    makeEngine(true, 1);
    platform::AudioSession::shared().postInterruptionForTesting(true);
    platform::Application::shared().setStateForTesting(platform::Application::State::Background);
    platform::AudioSession::shared().postInterruptionForTesting(false);
    EXPECT_TRUE(engine->suspended());
    EXPECT_EQ(interruptionEvents(), std::vector<std::string> {"AudioInterruptionBegin"});

    platform::Application::shared().setStateForTesting(platform::Application::State::Active);
    EXPECT_FALSE(engine->suspended());
    EXPECT_FALSE(engine->interrupted());
    EXPECT_EQ(interruptionEvents(), (std::vector<std::string> {"AudioInterruptionBegin", "AudioInterruptionEnd"}));

    // Becoming active again later resumes nothing more.
    platform::Application::shared().setStateForTesting(platform::Application::State::Background);
    platform::Application::shared().setStateForTesting(platform::Application::State::Active);
    EXPECT_EQ(interruptionEvents().size(), 2u);
}

TEST_F(AudioEngineTest, StreamedVoiceSurvivesManyStartsAndStops)
{
    makeEngine(false);
    std::string file = wav("stress.wav", 7.0);
    Owner owner;
    AudioVoice* voice = load(owner, file);
    settle();
    ASSERT_TRUE(voice->sound()->streamed());
    for (int i = 0; i < 200; ++i) {
        // Half the starts go through the thread's own seek, half through the cached chunks.
        if (i % 2)
            voice->setCurrentTime(static_cast<float>(i % 7));
        engine->startVoice(voice, false);
        ASSERT_TRUE(voice->playing()) << i;
        if (i % 3 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 11)));
        voice->stop();
        EXPECT_FALSE(voice->streamThreadRunning());
        EXPECT_FALSE(voice->playing());
    }
}

TEST_F(AudioEngineTest, MemorySizeCountsVoices)
{
    makeEngine(false);
    EXPECT_EQ(engine->memorySize(), 384);
    Owner owner;
    auto voice = engine->createVoice(&owner);
    EXPECT_EQ(engine->memorySize(), 384 + 248);
    voice.reset();
    EXPECT_EQ(engine->memorySize(), 384);
}

TEST_F(AudioEngineTest, AVoiceDeletedWhileItsSoundLoadsHearsNothing)
{
    makeEngine(false);
    std::string file = wav("gone.wav", 0.2);
    Owner kept;
    Owner dropped;
    load(kept, file);
    load(dropped, file);
    m_voices.pop_back();
    settle();
    EXPECT_EQ(kept.events, std::vector<std::int32_t> {AudioVoice::CanPlay});
    EXPECT_TRUE(dropped.events.empty());
}

// A game that plays ever new sounds (a voice line, a URL a play) and drops each element: a
// decoded sound goes once no voice holds it and the cache of recent ones is past its bounds,
// whether its voice went before or after the decode. A sound still held stays, also by a
// stopped voice, which starts it again; the most recent unheld ones are found decoded.
TEST_F(AudioEngineTest, SoundsNoVoiceHoldsGoPastASmallCacheOfRecentOnes)
{
    struct Case {
        const char* name;
        double seconds;
        std::size_t expectedUnheld;
    };
    // Short sounds fill the count; sounds of 5 s (0.84 MiB of PCM each) the bytes.
    const Case cases[] = {
        {"short", 0.05, AudioEngineImpl::kUnheldSoundCount},
        {"five seconds", 5, std::size_t(AudioEngineImpl::kUnheldSoundBytes / (5 * kRate * 4))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_voices.clear();
        engine.reset();
        makeEngine();
        std::string keptFile = wav(std::string("kept-") + c.name + ".wav", 0.3);
        Owner keeper;
        AudioVoice* kept = load(keeper, keptFile);
        settle();
        engine->startVoice(kept, false);
        kept->stop();
        ASSERT_EQ(kept->sound(), nullptr);

        std::vector<std::string> files;
        for (std::size_t i = 0; i < AudioEngineImpl::kUnheldSoundCount + 8; ++i) {
            files.push_back(wav(std::string(c.name).substr(0, 1) + std::to_string(i) + ".wav", c.seconds));
            Owner owner;
            std::unique_ptr<AudioVoice> voice = engine->createVoice(&owner);
            owner.voice = voice.get();
            voice->setPath(files.back());
            ASSERT_NE(engine->loadSound(files.back(), voice.get()), nullptr);
            // Every other one is dropped before its decode has run.
            if (i % 2)
                voice.reset();
            settle();
            voice.reset();
            engine->update(0);
            EXPECT_LE(engine->unheldSoundCount(), c.expectedUnheld);
        }
        EXPECT_EQ(engine->unheldSoundCount(), c.expectedUnheld);
        EXPECT_EQ(engine->soundCount(), c.expectedUnheld + 1);
        EXPECT_EQ(engine->findSound(files.front()), nullptr);
        // The latest is still decoded: its file is no longer needed.
        std::filesystem::remove(files.back());
        Owner again;
        load(again, files.back());
        engine->update(0);
        EXPECT_EQ(again.events, std::vector<std::int32_t> {AudioVoice::CanPlay});

        // The stopped voice still holds its sound and plays it again.
        ASSERT_NE(engine->findSound(keptFile), nullptr);
        engine->startVoice(kept, false);
        EXPECT_TRUE(kept->playing());
        EXPECT_EQ(kept->sound(), engine->findSound(keptFile));
    }
}

TEST(MediaSystemTest, MakesTheEngineAtStartAndForwardsPause)
{
    NativeContext context;
    MediaSystem media(context, [] { return platform::AudioDevice::openLoopback(kRate); });
    EXPECT_EQ(media.engine(), nullptr);
    EXPECT_TRUE(media.start());
    AudioEngineImpl* engine = media.engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->hasDevice());
    EXPECT_TRUE(media.start());
    EXPECT_EQ(media.engine(), engine);
    media.pause();
    EXPECT_TRUE(engine->suspended());
    media.resume();
    EXPECT_FALSE(engine->suspended());
    media.update(0.016f);
}

TEST_F(AudioEngineTest, AnEngineMadeWellAfterItsSilentDeviceOpenedPlaysASoundToItsEnd)
{
    // On a host without sound the device opens before the engine makes its context; a busy
    // host may take a while in between. Each round a short sound plays to its end.
    std::string file = wav("tenth.wav", 0.1);
    for (int wait : {0, 30, 60}) {
        NativeContext context;
        MediaSystem media(context, [wait] {
            std::unique_ptr<platform::AudioDevice> device = platform::AudioDevice::openSilent(kRate);
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            return device;
        });
        ASSERT_TRUE(media.start());
        AudioEngineImpl* silent = media.engine();
        ASSERT_TRUE(silent->hasDevice()) << wait;
        ASSERT_TRUE(silent->device()->isSilent());
        Owner owner;
        std::unique_ptr<AudioVoice> voice = silent->createVoice(&owner);
        owner.voice = voice.get();
        voice->setPath(file);
        ASSERT_NE(silent->loadSound(file, voice.get()), nullptr);
        voice->clearStopRequested();
        media.update(0);
        media.update(0);
        silent->startVoice(voice.get(), false);
        EXPECT_TRUE(voice->playing()) << wait;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (owner.count(AudioVoice::End) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            media.update(0);
        }
        EXPECT_EQ(owner.count(AudioVoice::End), 1) << "after " << wait << " ms";
        EXPECT_EQ(owner.count(AudioVoice::Error), 0) << wait;
        voice.reset();
    }
}

} // namespace
