// A sound of a mounted game package in run mode 2: NativeAudio plays the disk
// copy the file system makes of it, which lies inside the work directory.

#include "platform/media/AudioDevice.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/web/loader/ResourceLocator.h"
#include "runtime/web/media/AudioEngineImpl.h"
#include "runtime/web/media/AudioVoice.h"
#include "runtime/web/media/NativeAudio.h"
#include "tests/core/fixtures/ZipBuilder.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ostrel;

// Mounts a zip holding a generated tone, then loads the same URL through two NativeAudio objects
// that share one engine and one locator and differ in run mode. The pass in mode 2 must become
// playable from a path under the work directory, while the pass in mode 0 must stay at
// LoadUnknown. FileUtils and FileSystem are set up through static calls, so the end of the test
// undoes that state for later tests.
TEST(NativeAudioPackageTest, RunModeTwoPlaysTheDiskCopyOfAPackagedSound)
{
    test::TempContainer container;
    std::string root = container.path() + "/work/";
    FileUtils::reset();
    FileUtils::setWorkDirectory(root);
    FileSystem::init();
    std::string wav = container.path() + "/tone.wav";
    // 2205 mono frames at 22050 Hz last 0.1 s, the duration expected below.
    ASSERT_TRUE(test::writeSineWav(wav, 22050, 1, 2205));
    std::ifstream in(wav, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The temporary stream closes at the end of this statement, so the archive is completely
    // written before it is mounted.
    std::ofstream(root + "game.zip", std::ios::binary)
        << test::ZipBuilder().add("sounds/tone.wav", bytes.str()).buildString();
    ASSERT_TRUE(FileUtils::mountPackage(root + "game.zip"));

    ResourceLocator locator(2);
    // Relative to this page's directory the sound's URL is sounds/tone.wav, the name of the zip
    // entry.
    locator.setGameUrl("https://game.test/index.html");
    auto engine = std::make_unique<AudioEngineImpl>(2, platform::AudioDevice::openLoopback(22050));
    struct Case {
        std::int32_t runMode;
        std::int32_t loadState;
    };
    // Outside run mode 2 the URL is no file of the game and is not opened.
    for (const Case& c : {Case {2, NativeAudio::LoadCanPlay}, Case {0, NativeAudio::LoadUnknown}}) {
        SCOPED_TRACE(c.runMode);
        auto* audio = new NativeAudio({engine.get(), c.runMode, &locator});
        audio->load("https://game.test/sounds/tone.wav");
        // The first update decodes and the second delivers the completion, so the load state is
        // checked after both.
        engine->update(0);
        engine->update(0);
        EXPECT_EQ(audio->loadState(), c.loadState);
        if (c.runMode == 2) {
            // rfind from position 0 can match only at the start, which makes this a prefix test;
            // canonical resolves symbolic links in the temporary path.
            EXPECT_EQ(audio->voice()->path().rfind(std::filesystem::canonical(root).string(), 0), 0u)
                << audio->voice()->path();
            EXPECT_NEAR(audio->duration(), 0.1, 0.001);
        }
        audio->release();
    }
    engine.reset();
    FileUtils::unmountAll();
    FileUtils::reset();
    FileSystem::resetForTesting();
}
