// A page that plays a sound on a host without a sound device: the runtime plays it
// silently, one log line says so, and the Audio element ends as it would aloud. The
// player runs with OpenAL's driver choice left alone, or pointed at a driver that does
// not exist, so the default device cannot open; the null driver the other tests force
// would hide the fault.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::ScopedEnvironment;
using ostrel::test::shellQuoted;

constexpr const char* kSoundPage = R"(<!DOCTYPE html><html><body><canvas id="c" width="64" height="64"></canvas><script>
var ctx = document.getElementById('c').getContext('2d');
function frame() { ctx.fillStyle = '#204060'; ctx.fillRect(0, 0, 64, 64); requestAnimationFrame(frame); }
frame();
var a = new Audio();
a.addEventListener('playing', function () { console.log('audio: playing'); });
a.addEventListener('ended', function () { console.log('audio: ended'); });
a.addEventListener('error', function () { console.log('audio: error'); });
a.src = 'tone.wav';
a.play();
</script></body></html>)";

class SoundWithoutDeviceTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        // A twentieth of a second of tone.
        ASSERT_TRUE(ostrel::test::writeSineWav(m_dir + "/tone.wav", 44100, 1, 2205));
        std::FILE* page = std::fopen((m_dir + "/index.html").c_str(), "w");
        ASSERT_TRUE(page);
        std::fputs(kSoundPage, page);
        std::fclose(page);
        ASSERT_TRUE(m_server.server().set_mount_point("/", m_dir));
    }
};

TEST_F(SoundWithoutDeviceTest, AnAudioElementPlaysToItsEndWithNoDriverForced)
{
    struct Case {
        const char* name;
        std::optional<std::string> drivers;
        // Whether the host certainly has no device: then the silent device says so.
        bool noDevice;
    };
    for (const Case& c : {Case {"no driver chosen", std::nullopt, false},
                          Case {"a driver that does not exist", "no-such-driver", true}}) {
        ScopedEnvironment drivers("ALSOFT_DRIVERS", c.drivers);
        ProgramRun run = ostrel::test::runProgram(OSTREL_PLAYER_PATH, m_dir + "/home-" + std::to_string(c.noDevice),
                                                  "--frames 600 " + shellQuoted(m_server.url("/index.html")));
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("audio: ended"), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output.find("audio: error"), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output.find("a004"), std::string::npos) << c.name << "\n" << run.output;
        if (c.noDevice) {
            const std::string line = "no sound device: sound plays silently";
            auto first = run.output.find(line);
            EXPECT_NE(first, std::string::npos) << run.output;
            EXPECT_EQ(run.output.find(line, first + 1), std::string::npos) << "one line, however many sounds";
        }
    }
}

} // namespace
