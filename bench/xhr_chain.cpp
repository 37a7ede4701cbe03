// A chain of 1,000 sequential XMLHttpRequests, each sent from the previous one's load
// handler, by a page running in the player on the real clock (frames from the display link
// at 60 Hz), to a loopback server whose answers are "no-store"; against 1,000 libcurl easy
// requests made one after another in this process to the same server. Prints milliseconds
// per request of both and their ratio. The server closes every connection, so both sides
// connect once per request. The two sides take turns, three rounds each, and the best round
// of each side is compared: on a machine shared with other work, the best round is the one
// least disturbed by it.

#include "platform/app/Container.h"
#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "runtime/core/SystemLog.h"
#include "runtime/ios/OstrelNativeIOS.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSNativeContext.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

constexpr int kRequests = 1000;

const char* kPage = R"(<!DOCTYPE html><html><body><script>
var chain = { done: 0, failed: 0, ms: 0 };
var started = Date.now();
function next() {
    var x = new XMLHttpRequest();
    x.open('GET', 'data.txt?n=' + chain.done);
    x.onload = function () {
        if (x.responseText !== 'fresh') ++chain.failed;
        if (++chain.done < 1000) next(); else chain.ms = Date.now() - started;
    };
    x.send();
}
next();
</script></body></html>)";

// One thread, one connection at a time, closed after each answer: both clients pay the same.
class ChainServer {
public:
    ChainServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 64);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~ChainServer()
    {
        m_stopping = true;
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    void serve()
    {
        while (!m_stopping) {
            int client = accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            bool page = request.compare(0, 16, "GET /index.html ") == 0;
            std::string body = page ? kPage : "fresh";
            std::string answer = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + (page ? "text/html" : "text/plain")
                + "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size())
                + "\r\n\r\n" + body;
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(client);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};

void quietLog(std::string_view)
{
}

double evaluateNumber(OstrelNativePlayer_ios& player, const char* expression)
{
    iOSNativeContext* context = player.getContext();
    auto* engine = context ? static_cast<ScriptEngine*>(context->scriptEngine()) : nullptr;
    if (!engine || !engine->globalContext())
        return -1;
    JSGlobalContextRef ctx = engine->globalContext();
    JSStringRef source = JSStringCreateWithUTF8CString(expression);
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
    JSStringRelease(source);
    if (!value || exception)
        return -1;
    return JSValueToNumber(ctx, value, nullptr);
}

double chainInLibcurl(const ChainServer& server);

constexpr int kRounds = 3;

struct Rounds {
    std::vector<double> player;
    std::vector<double> libcurl;
};

// Milliseconds per request of the page's chain in each round, with a round of libcurl after
// each; empty on failure.
Rounds chainsInPlayer(const ChainServer& server)
{
    std::shared_ptr<OstrelNativeIOS> facade = OstrelNativeIOS::create();
    facade->config().setShowFPS(false);
    std::shared_ptr<platform::View> gameView = facade->createEAGLView();
    auto controller = std::make_shared<platform::ViewController>();
    controller->view()->addSubview(gameView);
    facade->initWithViewController(controller);
    facade->startGame(server.url("/index.html"));
    std::shared_ptr<OstrelNativePlayer_ios> player = facade->player();

    Rounds rounds;
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0)
            evaluateNumber(*player, "chain = { done: 0, failed: 0, ms: 0 }; started = Date.now(); next(); 0");
        bool done = platform::RunLoop::main().runUntil(
            [&player] { return player && evaluateNumber(*player, "typeof chain === 'object' && chain.ms > 0") > 0; },
            std::chrono::minutes(5));
        if (!done || evaluateNumber(*player, "chain.failed") != 0) {
            rounds = {};
            break;
        }
        rounds.player.push_back(evaluateNumber(*player, "chain.ms") / kRequests);
        rounds.libcurl.push_back(chainInLibcurl(server));
    }
    facade->destroy();
    return rounds;
}

// Milliseconds per request of libcurl's easy interface, one request after another.
double chainInLibcurl(const ChainServer& server)
{
    CURL* easy = curl_easy_init();
    if (!easy)
        return -1;
    std::string body;
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    int failed = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
        body.clear();
        std::string url = server.url("/data.txt?n=" + std::to_string(i));
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        if (curl_easy_perform(easy) != CURLE_OK || body != "fresh")
            ++failed;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    curl_easy_cleanup(easy);
    return failed ? -1 : ms / kRequests;
}

} // namespace

int main()
{
    char home[] = "/tmp/ostrel-bench-xhr-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    platform::Container::setRootForTesting(home);
    platform::RunLoop::main().bindToCurrentThread();
    SystemLogSink previous = setSystemLogSink(&quietLog);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    ChainServer server;
    Rounds rounds = chainsInPlayer(server);
    double ours = rounds.player.empty() ? -1 : *std::min_element(rounds.player.begin(), rounds.player.end());
    double theirs = rounds.libcurl.empty() ? -1 : *std::min_element(rounds.libcurl.begin(), rounds.libcurl.end());

    curl_global_cleanup();
    setSystemLogSink(previous);
    std::error_code error;
    std::filesystem::remove_all(home, error);

    std::printf("%-40s %12s   %s\n", "1,000 sequential requests", "ms/request", "(each round)");
    auto row = [](const char* name, double best, const std::vector<double>& each) {
        std::printf("%-40s %12.3f  ", name, best);
        for (double value : each)
            std::printf(" %.3f", value);
        std::printf("\n");
    };
    row("XMLHttpRequest chain in the player", ours, rounds.player);
    row("libcurl easy, one after another", theirs, rounds.libcurl);
    if (ours <= 0 || theirs <= 0) {
        std::printf("a side failed\n");
        return 1;
    }
    std::printf("ratio (player / libcurl): %.3f\n", ours / theirs);
    return 0;
}
