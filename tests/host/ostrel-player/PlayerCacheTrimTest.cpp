// ostrel-player under a small HTTP disk cache (16 MiB) fetching answers as large as a good part
// of it: one after another, one larger than the whole cache, and six at once. Storing each answer
// trims the cache, but never an answer its page has not read yet: every answer arrives whole,
// byte for byte, and the cache is back within its size once all are read.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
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
    // the last step end together: each holds its last bytes until all six have sent the rest,
    // so the player stores them one right after another.
    void serveBodies()
    {
        m_server.server().set_keep_alive_max_count(1);
        m_server.server().Get(
            R"(/body/(\d+)/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
                std::size_t size = std::stoul(request.matches[1]);
                int seed = std::stoi(request.matches[2]);
                auto body = std::make_shared<std::string>(size, '\0');
                for (std::size_t i = 0; i < size; ++i)
                    (*body)[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) & 255);
                response.set_header("Cache-Control", "max-age=600");
                bool together = seed >= 10;
                response.set_content_provider(
                    size, "application/octet-stream",
                    [this, body, together](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        std::size_t last = body->size() - 1;
                        if (together && offset + length > last && offset <= last) {
                            if (offset < last && !sink.write(body->data() + offset, last - offset))
                                return false;
                            std::unique_lock lock(m_gateMutex);
                            ++m_waiting;
                            m_gate.notify_all();
                            // A bound for a player that never asks for all six; what it gets is
                            // still checked.
                            m_gate.wait_for(lock, std::chrono::seconds(60), [this] { return m_waiting >= 6; });
                            lock.unlock();
                            return sink.write(body->data() + last, 1);
                        }
                        return sink.write(body->data() + offset, std::min<std::size_t>(length, 1 << 20));
                    });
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
    int m_waiting = 0;
};

TEST_F(PlayerCacheTrimTest, EveryAnswerArrivesWholeThoughStoringItTrimsTheCache)
{
    serveBodies();
    servePage("/index.html", playingPage(kFetchScript));
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", "--option httpCache.sizeMB=16 " + shellQuoted(m_server.url("/index.html")),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or("(no report)"),
              "10 MiB 200 10485760 whole\n"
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
