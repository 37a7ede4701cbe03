// ostrel-player on pages that take the HTTP cache's memory and folder to their edge: a thousand
// pictures of 1 MiB asked for at once, served "no-store" (never kept), and a run killed while the
// cache downloads, whose leftovers the next start clears.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;

// Every picture is asked for at once; each one that arrives is drawn, its first pixel read back,
// and let go, as a game shows a gallery it does not keep. A picture the graphics budget has no
// room for yet is drawn again the next frame, as a game draws every frame.
constexpr char kPicturesScript[] = R"(
var total = PICTURES, left = total, shown = 0, wrong = 0, failed = 0, waiting = [];
var probe = document.createElement('canvas'); probe.width = 1; probe.height = 1;
var probeContext = probe.getContext('2d');
function settled() {
  if (--left === 0) report('shown ' + shown + ' wrong ' + wrong + ' failed ' + failed);
}
function near(a, b) { return Math.abs(a - b) <= 2; }
function show(picture) {
  probeContext.clearRect(0, 0, 1, 1);
  probeContext.drawImage(picture, 0, 0, 1, 1, 0, 0, 1, 1);
  var p = probeContext.getImageData(0, 0, 1, 1).data;
  return picture.width === 512 && near(p[0], 200) && near(p[1], 40) && near(p[2], 90) && p[3] === 255;
}
function tryWaiting() {
  var still = [];
  waiting.forEach(function (entry) {
    if (show(entry.picture)) { ++shown; settled(); }
    else if (++entry.tries > 300) { ++wrong; settled(); }
    else still.push(entry);
  });
  waiting = still;
  requestAnimationFrame(tryWaiting);
}
requestAnimationFrame(tryWaiting);
for (var i = 0; i < total; ++i) {
  (function (i) {
    var picture = new Image();
    picture.onload = function () { waiting.push({picture: picture, tries: 0}); };
    picture.onerror = function () { ++failed; settled(); };
    picture.src = '/picture.png?' + i;
  })(i);
}
)";

class PlayerUnstoredPicturesTest : public PlayerFixture {
protected:
    // The test server listens with a backlog of 5, where a site's server has thousands: a
    // thousand connections at once overflow it, and on a busy machine some are refused before
    // the server takes them. Its listening socket gets the backlog the system allows.
    void widenServerBacklog()
    {
        DIR* fds = ::opendir("/proc/self/fd");
        ASSERT_NE(fds, nullptr);
        bool widened = false;
        while (dirent* entry = ::readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            sockaddr_in address {};
            socklen_t length = sizeof address;
            int accepting = 0;
            socklen_t flagLength = sizeof accepting;
            if (fd > 2 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0
                && address.sin_family == AF_INET && ntohs(address.sin_port) == m_server.port()
                && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &flagLength) == 0 && accepting)
                widened = ::listen(fd, 4096) == 0;
        }
        ::closedir(fds);
        ASSERT_TRUE(widened);
    }

    // A picture of 512 x 512 of noise, which PNG cannot make smaller than its 1 MiB of pixels,
    // with an opaque first pixel the page knows.
    std::string noisePicture()
    {
        std::vector<std::uint8_t> pixels(512 * 512 * 4);
        std::uint32_t state = 12345;
        for (std::size_t at = 0; at < pixels.size(); ++at) {
            state = state * 1664525u + 1013904223u;
            pixels[at] = static_cast<std::uint8_t>(state >> 24);
        }
        pixels[0] = 200;
        pixels[1] = 40;
        pixels[2] = 90;
        pixels[3] = 255;
        const std::string path = m_dir + "/picture.png";
        if (!ostrel::platform::ScreenImage(512, 512, std::move(pixels)).writePng(path))
            return {};
        return fileBytes(path);
    }

    // The files of the player's home whose names carry the mark of a temporary file.
    std::vector<std::string> temporaryFiles() const
    {
        std::vector<std::string> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_dir + "/home", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file() && it->path().filename().string().find("#temp") != std::string::npos)
                found.push_back(it->path().string());
        }
        return found;
    }
};

// Served "no-store", the pictures may take little more memory than a page that asks for nothing:
// those memory has no room for go through temporary files. A graphics budget of 64 MiB bounds
// what the drawn pictures hold until the collector finds them, so the figure is the network's.
TEST_F(PlayerUnstoredPicturesTest, AThousandUnstoredPicturesAskedAtOnceAreAllShownWithinBoundedMemory)
{
    const std::string picture = noisePicture();
    ASSERT_GE(picture.size(), std::size_t {1} << 20);
    std::string script = kPicturesScript;
    script.replace(script.find("PICTURES"), 8, "1000");
    servePage("/pictures.html", playingPage(script));
    servePage("/plain.html", playingPage("requestAnimationFrame(function () { report('plain'); });"));
    // A connection answers one request and closes: a thousand asked at once would otherwise each
    // hold one of the server's few threads while it waits for a next request.
    m_server.server().set_keep_alive_max_count(1);
    // The server waits for a request as long as a site's server does (a minute), not the test
    // server's 5 s: with a thousand connections open the player reaches each one's request in
    // turn, and on a loaded machine, with the bodies already in going to disk, a connection the
    // server took early can wait longer than 5 s for it.
    m_server.server().set_keep_alive_timeout(60);
    m_server.server().set_read_timeout(60, 0);
    m_server.server().set_write_timeout(60, 0);
    widenServerBacklog();
    m_server.server().Get("/picture.png", [&picture](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(picture, "image/png");
    });
    const std::string options = "--option graphics.memoryBudgetMB=64";
    ProgramRun plain = playPage("/plain.html", options);
    ASSERT_FALSE(plain.timedOut) << plain.output;
    ASSERT_EQ(plain.status, 0) << plain.output;

    ProgramRun run = playPage("/pictures.html", options);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(report().value_or("(no report)"), "shown 1000 wrong 0 failed 0") << run.output;
    std::printf("peak %ld MiB, a page asking for nothing %ld MiB\n", run.peakResidentKiB / 1024,
                plain.peakResidentKiB / 1024);
    // A sanitized player keeps up to 256 MiB of freed blocks in quarantine before it reuses any
    // (the sanitizer's default), which a page asking for nothing never frees.
    const long allowedKiB = (kSanitized ? 300 + 256 : 300) * 1024;
    EXPECT_LE(run.peakResidentKiB, plain.peakResidentKiB + allowedKiB)
        << "peak " << run.peakResidentKiB / 1024 << " MiB against " << plain.peakResidentKiB / 1024 << " MiB";
    // Nothing of the pictures is left: never stored, and each temporary file went with its
    // picture or at the player's stop.
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>());
}

// A run killed while the cache takes a body in leaves its temporary file: the next start clears
// it, whether the body was on its way into the cache or a picture no cache keeps that memory had
// no room for.
TEST_F(PlayerUnstoredPicturesTest, AKilledDownloadsTemporaryFileIsClearedAtTheNextStart)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::string header;
    m_server.server().Get("/large.bin", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", header);
        const std::size_t size = std::size_t {256} << 20;
        response.set_content_provider(size, "image/png", [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // A first part, then nothing until the player is gone.
            if (offset >= (std::size_t {1} << 20)) {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return release; });
                return false;
            }
            std::string part(64 * 1024, 'x');
            return sink.write(part.data(), part.size());
        });
    });
    servePage("/picture.html", playingPage("var big = new Image(); big.src = '/large.bin';"));
    servePage("/fetch.html",
              playingPage("var xhr = new XMLHttpRequest(); xhr.open('GET', '/large.bin'); "
                          "xhr.responseType = 'arraybuffer'; xhr.send();"));
    servePage("/again.html", playingPage("requestAnimationFrame(function () { report('again'); });"));
    struct Row {
        const char* name;
        const char* page;
        const char* cacheControl;
    };
    for (const Row& row : {Row {"into the cache", "/fetch.html", "max-age=600"},
                           Row {"a picture no cache keeps", "/picture.html", "no-store"}}) {
        SCOPED_TRACE(row.name);
        header = row.cacheControl;
        {
            std::lock_guard lock(mutex);
            release = false;
        }
        std::filesystem::remove_all(m_dir + "/home");
        ProgramRun killed = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home", ostrel::test::shellQuoted(m_server.url(row.page)),
            [this] { return !temporaryFiles().empty(); }, kPageRunLimit, nullptr, SIGKILL);
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        ASSERT_FALSE(killed.timedOut) << killed.output;
        EXPECT_EQ(killed.signal, SIGKILL);
        ASSERT_FALSE(temporaryFiles().empty()) << "the kill left the download's file";

        ProgramRun again = playPage("/again.html", "");
        ASSERT_FALSE(again.timedOut) << again.output;
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_EQ(report().value_or("(no report)"), "again");
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>());
    }
}

} // namespace
