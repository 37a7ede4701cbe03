// Downloading a 100 MB body over loopback into the disk cache through the
// network component (a cacheable GET: body streamed to "#temp", renamed into
// the cache, sidecar written, answer delivered on the main-thread queue),
// against the curl command-line tool writing the same URL to a file.
// Prints MB/s of both and the ratio of ours to curl's.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/IRequestCallback.h"
#include "runtime/core/Options.h"
#include "runtime/web/loader/Network.h"

extern char** environ;

namespace {

constexpr std::size_t kBodySize = 100u * 1000 * 1000;

// A minimal loopback HTTP/1.1 server: every request gets the same body, then
// the connection closes. Kept bare so that the server costs both clients alike.
class BodyServer {
public:
    BodyServer()
        : m_body(kBodySize)
    {
        for (std::size_t i = 0; i < m_body.size(); ++i)
            m_body[i] = static_cast<char>('a' + i % 26);
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 8);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~BodyServer()
    {
        m_stopping = true;
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/game/big.bin"; }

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
            std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nCache-Control: no-store\r\n"
                "Connection: close\r\nContent-Length: "
                + std::to_string(m_body.size()) + "\r\n\r\n";
            sendAll(client, head.data(), head.size());
            sendAll(client, m_body.data(), m_body.size());
            close(client);
        }
    }

    static void sendAll(int socket, const char* bytes, std::size_t length)
    {
        while (length > 0) {
            ssize_t sent = send(socket, bytes, length, MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            bytes += sent;
            length -= static_cast<std::size_t>(sent);
        }
    }

    std::vector<char> m_body;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};

class DoneCallback : public ostrel::IRequestCallback {
public:
    explicit DoneCallback(std::atomic<int>* done)
        : m_done(done)
    {
    }
    void onSuccess(const ostrel::RequestInfo&, const std::string& path) override
    {
        m_done->store(std::filesystem::file_size(path) == kBodySize ? 1 : -1);
    }
    void onData(const ostrel::RequestInfo&, const void*, std::size_t, std::int32_t) override { m_done->store(-1); }
    void onError(const ostrel::RequestError&) override { m_done->store(-1); }
    void onTimeout(const ostrel::RequestError&) override { m_done->store(-1); }
    void onHeader(const std::string&, std::int32_t) override { }
    void onProgress(std::int64_t, std::int64_t) override { }
    void onAbort() override { m_done->store(-1); }

private:
    std::atomic<int>* m_done;
};

double curlSeconds(const std::string& url, const std::string& out)
{
    std::vector<std::string> args {"curl", "-s", "-o", out, url};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::filesystem::file_size(out) != kBodySize)
        return -1;
    return seconds;
}

void BM_DownloadIntoCache(benchmark::State& state)
{
    char pattern[] = "/tmp/ostrel-bench-http-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::string root = pattern;
    ostrel::FileUtils::setWorkDirectory(root + "/work/");
    ostrel::clearOptions();
    BodyServer server;
    ostrel::AsyncTaskSystem tasks;
    tasks.start();
    ostrel::Network network(nullptr);
    network.start();

    double oursTotal = 0;
    double curlTotal = 0;
    for (auto _ : state) {
        std::atomic<int> done {0};
        auto info = std::make_unique<ostrel::RequestInfo>();
        info->url = server.url();
        auto start = std::chrono::steady_clock::now();
        network.requestAsync(std::move(info), std::make_unique<DoneCallback>(&done));
        while (done.load() == 0) {
            tasks.update(0.016f);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done.load() < 0) {
            state.SkipWithError("download failed");
            break;
        }
        state.SetIterationTime(ours);
        oursTotal += ours;

        double theirs = curlSeconds(server.url(), root + "/curl.bin");
        if (theirs < 0) {
            state.SkipWithError("curl failed (is the curl tool installed?)");
            break;
        }
        curlTotal += theirs;
    }
    network.stop();
    std::filesystem::remove_all(root);
    if (oursTotal <= 0 || curlTotal <= 0)
        return;
    double megabytes = static_cast<double>(kBodySize) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ostrel_MBps"] = megabytes / oursTotal;
    state.counters["curl_MBps"] = megabytes / curlTotal;
    state.counters["ratio_to_curl"] = (megabytes / oursTotal) / (megabytes / curlTotal);
    state.SetBytesProcessed(static_cast<std::int64_t>(kBodySize) * state.iterations());
}

BENCHMARK(BM_DownloadIntoCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
