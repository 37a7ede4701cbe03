// ostrel-player started on a URL with a fragment, as a game configured by its fragment is
// started: the page's location keeps the fragment in href and hash, and the server is never
// sent it. After a redirect whose target names no fragment, the start URL's stays, as in a
// browser.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

class LocationFragmentPageTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        const std::string page = playingPage(
            "report([location.href, location.hash, location.search, location.pathname].join(' '));");
        m_server.server().Get("/index.html",
                              [this, page](const httplib::Request& request, httplib::Response& response) {
                                  record(request);
                                  response.set_content(page, "text/html");
                              });
        m_server.server().Get("/old.html", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_redirect("/index.html?b=2");
        });
    }
    // The request targets as the server read them: path and query, never a fragment.
    std::vector<std::string> targets()
    {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

private:
    void record(const httplib::Request& request)
    {
        std::string target = request.path;
        std::string query;
        for (const auto& [name, value] : request.params)
            query += (query.empty() ? "?" : "&") + name + "=" + value;
        std::lock_guard lock(m_mutex);
        m_targets.push_back(target + query);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_targets;
};

TEST_F(LocationFragmentPageTest, TheStartUrlsFragmentStaysInLocationAndNeverReachesTheServer)
{
    struct Case {
        const char* name;
        std::string start;
        std::string reported;
        std::vector<std::string> requested;
    };
    const std::string origin = m_server.url("");
    const std::vector<Case> cases = {
        {"a fragment after a query",
         "/index.html?a=1#lvl3",
         origin + "/index.html?a=1#lvl3 #lvl3 ?a=1 /index.html",
         {"/index.html?a=1"}},
        {"a redirect that names no fragment",
         "/old.html#lvl3",
         origin + "/index.html?b=2#lvl3 #lvl3 ?b=2 /index.html",
         {"/old.html", "/index.html?b=2"}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetReport();
        std::size_t before = targets().size();
        // A home of its own each time: the disk cache of a former run would answer the page.
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home" + std::to_string(round++), shellQuoted(origin + c.start),
            [this] { return report().has_value(); }, kPageRunLimit);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), c.reported) << run.output;
        std::vector<std::string> requested = targets();
        requested.erase(requested.begin(), requested.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(requested, c.requested) << run.output;
    }
}

} // namespace
