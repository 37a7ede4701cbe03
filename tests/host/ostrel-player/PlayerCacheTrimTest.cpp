// ostrel-player under a small HTTP disk cache (16 MiB) fetching answers as large as a good part
// of it: one after another, one larger than the whole cache, and six at once. Storing each answer
// trims the cache, but never an answer its page has not read yet: every answer arrives whole,
// byte for byte, and the cache is back within its size once all are read.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// Each answer is checked against the bytes the server made for it: length and every byte.
constexpr char kFetchScript[] = R"(
function fetch(name, size, seed, done) {
  var xhr = new XMLHttpRequest();
  xhr.open('GET', '/body/' + size + '/' + seed);
  xhr.responseType = 'arraybuffer';
  xhr.onload = function () {
    var view = new Uint8Array(xhr.response || new ArrayBuffer(0));
    var whole = view.length === size;
    for (var i = 0; whole && i < view.length; ++i)
      if (view[i] !== ((i * 31 + seed) & 255)) whole = false;
    done(name + ' ' + xhr.status + ' ' + view.length + ' ' + (whole ? 'whole' : 'damaged'));
  };
  xhr.onerror = function () { done(name + ' failed'); };
  xhr.send();
}
var MiB = 1024 * 1024, lines = [];
fetch('10 MiB', 10 * MiB, 1, function (line) {
  lines.push(line);
  fetch('13 MiB', 13 * MiB, 2, function (line) {
    lines.push(line);
    fetch('20 MiB', 20 * MiB, 3, function (line) {
      lines.push(line);
      var together = [], left = 6;
      for (var k = 0; k < 6; ++k) {
        (function (k) {
          fetch('5 MiB #' + k, 5 * MiB, 10 + k, function (line) {
            together[k] = line;
            if (--left === 0) report(lines.concat(together).join('\n'));
          });
        })(k);
      }
    });
  });
});
)";

class PlayerCacheTrimTest : public PlayerFixture {
protected:
    // The answers of one size and seed: byte i is (i * 31 + seed) mod 256. The six answers of
    // the last step are held until all six have been asked for, so they arrive together.
    void serveBodies()
    {
        m_server.server().set_keep_alive_max_count(1);
        m_server.server().Get(R"(/body/(\d+)/(\d+))", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
            std::size_t size = std::stoul(request.matches[1]);
            int seed = std::stoi(request.matches[2]);
            if (seed >= 10) {
                std::unique_lock lock(m_gateMutex);
                ++m_asked;
                m_gate.notify_all();
                // A bound for a player that never asks for all six; what it gets is still checked.
                m_gate.wait_for(lock, std::chrono::seconds(60), [this] { return m_asked >= 6; });
            }
            std::string body(size, '\0');
            for (std::size_t i = 0; i < size; ++i)
                body[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) & 255);
            response.set_header("Cache-Control", "max-age=600");
            response.set_content(body, "application/octet-stream");
        });
    }

    // What the cache's files under the player's home take on disk.
    std::uintmax_t cacheBytes() const
    {
        std::uintmax_t bytes = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_dir + "/home", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            struct stat info;
            if (it->path().string().find("/http/") != std::string::npos && it->is_regular_file()
                && ::stat(it->path().c_str(), &info) == 0)
                bytes += static_cast<std::uintmax_t>(info.st_blocks) * 512;
        }
        return bytes;
    }

    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    int m_asked = 0;
};

TEST_F(PlayerCacheTrimTest, EveryAnswerArrivesWholeThoughStoringItTrimsTheCache)
{
    serveBodies();
    servePage("/index.html", playingPage(kFetchScript));
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home",
        "--option httpCache.sizeMB=16 " + shellQuoted(m_server.url("/index.html")),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or("(no report)"), "10 MiB 200 10485760 whole\n"
                                                "13 MiB 200 13631488 whole\n"
                                                "20 MiB 200 20971520 whole\n"
                                                "5 MiB #0 200 5242880 whole\n"
                                                "5 MiB #1 200 5242880 whole\n"
                                                "5 MiB #2 200 5242880 whole\n"
                                                "5 MiB #3 200 5242880 whole\n"
                                                "5 MiB #4 200 5242880 whole\n"
                                                "5 MiB #5 200 5242880 whole")
        << run.output;
    EXPECT_LE(cacheBytes(), std::uintmax_t {16} << 20);
}

} // namespace
