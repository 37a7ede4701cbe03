// A game's saves in localStorage as an operator meets them with ostrel-player: a write the
// page was told is done survives the process being killed right after it, and two players on
// one home keep every key either of them wrote.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

class PlayerLocalStorageTest : public PlayerFixture {
protected:
    ProgramRun playUntilReport(const std::string& path)
    {
        forgetReport();
        return ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, home(), shellQuoted(m_server.url(path)), [this] { return report().has_value(); },
            kPageRunLimit);
    }
    std::string home() const { return m_dir + "/home"; }
};

// The page saves, hears the write returned, then spends a long time in script (a level built
// in one go). The process is killed during that script, as an out-of-memory kill or kill -9
// would: the next start on the same home reads every save that had returned.
TEST_F(PlayerLocalStorageTest, AReturnedWriteSurvivesAKillInTheSameFrame)
{
    servePage("/save.html", playingPage(R"(
        localStorage.setItem('progress', 'level-1');
        setTimeout(function () {
            localStorage.setItem('progress', 'level-2');
            for (var i = 0; i < 5; ++i) localStorage.setItem('slot' + i, 'saved ' + i);
            console.log('saves returned');
            // Script that runs on well past the kill; bounded only so a broken test ends.
            var until = Date.now() + 60000;
            while (Date.now() < until) {}
        }, 100);
    )"));
    servePage("/load.html", playingPage(R"(
        var slots = [];
        for (var i = 0; i < 5; ++i) slots.push(localStorage.getItem('slot' + i));
        report(localStorage.getItem('progress') + ' ' + slots.join(','));
    )"));

    std::string printed;
    ProgramRun killed = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, home(), shellQuoted(m_server.url("/save.html")),
        [&printed] { return printed.find("saves returned") != std::string::npos; }, kPageRunLimit, &printed, SIGKILL);
    ASSERT_FALSE(killed.timedOut) << killed.output;
    // Killed, not ended: it never got to a frame's end or its stop.
    EXPECT_EQ(killed.status, -1) << killed.output;

    ProgramRun again = playUntilReport("/load.html");
    EXPECT_FALSE(again.timedOut) << again.output;
    EXPECT_EQ(report().value_or("(no report)"), "level-2 saved 0,saved 1,saved 2,saved 3,saved 4");
}

// Two players on one home (one game started twice, or the app beside the player) write
// disjoint keys at the same time: afterwards every key of both is there, and each player saw
// the other's keys while it ran, as a browser's other tab does.
TEST_F(PlayerLocalStorageTest, TwoPlayersOnOneHomeKeepEveryKey)
{
    constexpr int kKeys = 300;
    std::mutex mutex;
    std::condition_variable arrived;
    // The pages met at each barrier: "open" once each has opened its store, "written" once
    // each has written all its keys.
    std::map<std::string, std::set<std::string>> atBarrier;
    std::set<std::string> done;
    std::string seen[2];
    // Each page opens its store before the first barrier, and both write only once both are
    // past it, so neither store was read after the other's writes; each counts the other's keys
    // only once both are past the second, when every write of both has returned.
    m_server.server().Get("/barrier", [&](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex);
        std::set<std::string>& here = atBarrier[request.get_param_value("at")];
        here.insert(request.get_param_value("p"));
        arrived.notify_all();
        // The bound only keeps a player that died from holding the other for ever.
        bool both = arrived.wait_for(lock, kPageRunLimit, [&] { return here.size() == 2; });
        response.set_content(both ? "go" : "alone", "text/plain");
    });
    m_server.server().Post("/done", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        std::string who = request.get_param_value("p");
        done.insert(who);
        seen[who == "a" ? 0 : 1] = request.body;
        response.set_content("ok", "text/plain");
    });
    servePage("/write.html",
              playingPage(R"(
        var me = location.search.substring(3), other = me === 'a' ? 'b' : 'a', total = )"
                          + std::to_string(kKeys) + R"(;
        function finish(text) {
            var post = new XMLHttpRequest(); post.open('POST', '/done?p=' + me);
            post.send(text);
        }
        function barrier(at, then) {
            var request = new XMLHttpRequest();
            request.open('GET', '/barrier?at=' + at + '&p=' + me);
            request.onload = function () {
                if (request.responseText === 'go') then();
                else finish('alone at ' + at);
            };
            request.send();
        }
        localStorage.getItem('warm-up');
        barrier('open', function () {
            var i = 0;
            // A few keys a frame, so the two players' writes interleave.
            function some() {
                for (var n = 0; n < 10 && i < total; ++n, ++i) localStorage.setItem(me + i, me + '-' + i);
                if (i < total) { setTimeout(some, 0); return; }
                // Once the other player's writes have all returned too, count what of it this
                // one sees.
                barrier('written', function () {
                    var mine = 0, theirs = 0;
                    for (var k = 0; k < total; ++k) {
                        if (localStorage.getItem(me + k) === me + '-' + k) ++mine;
                        if (localStorage.getItem(other + k) === other + '-' + k) ++theirs;
                    }
                    finish(mine + ' ' + theirs);
                });
            }
            some();
        });
    )"));

    auto play = [&](const std::string& who, ProgramRun& run) {
        run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, home(), shellQuoted(m_server.url("/write.html?p=" + who)),
            [&] {
                std::lock_guard lock(mutex);
                return done.size() == 2;
            },
            kPageRunLimit);
    };
    ProgramRun runA, runB;
    std::thread a(play, "a", std::ref(runA));
    std::thread b(play, "b", std::ref(runB));
    a.join();
    b.join();
    EXPECT_FALSE(runA.timedOut) << runA.output;
    EXPECT_FALSE(runB.timedOut) << runB.output;
    EXPECT_EQ(runA.status, 0) << runA.output;
    EXPECT_EQ(runB.status, 0) << runB.output;
    std::string total = std::to_string(kKeys);
    EXPECT_EQ(seen[0], total + " " + total);
    EXPECT_EQ(seen[1], total + " " + total);

    // A third start on the home finds both players' keys.
    servePage("/count.html", playingPage(R"(
        var found = { a: 0, b: 0 };
        for (var k = 0; k < )" + total + R"(; ++k) {
            if (localStorage.getItem('a' + k) === 'a-' + k) ++found.a;
            if (localStorage.getItem('b' + k) === 'b-' + k) ++found.b;
        }
        report(found.a + ' ' + found.b);
    )"));
    ProgramRun after = playUntilReport("/count.html");
    EXPECT_FALSE(after.timedOut) << after.output;
    EXPECT_EQ(report().value_or("(no report)"), total + " " + total);
}

} // namespace
