// Downloading a 100 MB body over loopback into the disk cache through the
// network component (a cacheable GET: body streamed to "#temp", renamed into
// the cache, sidecar written, answer delivered on the main-thread queue),
// against libcurl's easy interface in this process writing the same URL to a
// file (the transfer without the runtime around it, and without the start of
// a new process that a command-line tool would add to each transfer).
// Prints MB/s of both and the ratio of ours to libcurl's.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

namespace {

// One loopback server, running on its own thread, feeds two clients that take turns in the
// benchmark loop. In each iteration a request goes to the network component and the loop pumps the
// task system until a callback stores a verdict in an atomic. The same URL is then fetched through
// one reused libcurl handle. Only the first span is reported as the iteration's time, while both
// are summed for the closing counters. The task system and the network are started before the
// first request, and the server, declared before them, outlives both.
constexpr std::size_t kBodySize = 100u * 1000 * 1000;

// A minimal loopback HTTP/1.1 server: every request gets the same body, then
// the connection closes. Kept bare so that the server costs both clients alike.
class BodyServer {
public:
    BodyServer()
        : m_body(kBodySize)
    {
        // The bytes cycle through the alphabet: offset 0 holds 'a', offset 27 holds 'b' because 27
        // % 26 is 1.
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
        // The port was left at zero, so the kernel chose a free one during bind. getsockname reads
        // it back, and url() needs it in host byte order.
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because serve() uses the listening socket and the filled body at once.
        m_thread = std::thread([this] { serve(); });
    }

    ~BodyServer()
    {
        // The order matters: the flag ends the loop if the thread is between connections, and
        // shutdown wakes it if it is blocked in accept, which then fails. Without that wake-up the
        // join could wait forever.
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
            // A request may arrive in pieces, so the whole text gathered so far is searched; a
            // blank line split over two recv calls is still found.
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

    // send may accept only part of the range, so the pointer and the remaining length advance by
    // what was taken. MSG_NOSIGNAL turns a peer that has gone away into an error return instead of
    // a SIGPIPE that would end the process.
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

// Reduces each outcome to a number the benchmark loop can poll: 0 is still pending, 1 is a
// complete file, -1 is a failure. The atomic is borrowed and must outlive the request.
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
    // The benchmark expects a file path, so an answer delivered as memory counts as a failure.
    void onData(const ostrel::RequestInfo&, const void*, std::size_t, std::int32_t) override { m_done->store(-1); }
    void onError(const ostrel::RequestError&) override { m_done->store(-1); }
    void onTimeout(const ostrel::RequestError&) override { m_done->store(-1); }
    void onHeader(const std::string&, std::int32_t) override { }
    void onProgress(std::int64_t, std::int64_t) override { }
    void onAbort() override { m_done->store(-1); }

private:
    std::atomic<int>* m_done;
};

// Returns the elapsed seconds, or -1 if the file can't be opened, the transfer fails or the size
// is wrong. Opening the file and setting the options stay outside the timed span.
double curlSeconds(CURL* easy, const std::string& url, const std::string& out)
{
    FILE* file = std::fopen(out.c_str(), "wb");
    if (!file)
        return -1;
    // libcurl's default write function is fwrite to the FILE* given as write data.
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    auto start = std::chrono::steady_clock::now();
    CURLcode code = curl_easy_perform(easy);
    // Closed before the clock is read, so flushing stdio's buffer counts as part of the transfer.
    std::fclose(file);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != CURLE_OK || std::filesystem::file_size(out) != kBodySize)
        return -1;
    return seconds;
}

void BM_DownloadIntoCache(benchmark::State& state)
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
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

    CURL* easy = curl_easy_init();
    double oursTotal = 0;
    double curlTotal = 0;
    for (auto _ : state) {
        std::atomic<int> done {0};
        auto info = std::make_unique<ostrel::RequestInfo>();
        info->url = server.url();
        auto start = std::chrono::steady_clock::now();
        network.requestAsync(std::move(info), std::make_unique<DoneCallback>(&done));
        // The callback arrives through the queue that update() runs on this thread, so sleeping
        // without pumping would never finish. The short sleep adds roughly 200 microseconds at
        // most to detection, plus scheduling delay.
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

        double theirs = easy ? curlSeconds(easy, server.url(), root + "/curl.bin") : -1;
        if (theirs < 0) {
            state.SkipWithError("the libcurl transfer failed");
            break;
        }
        curlTotal += theirs;
    }
    if (easy)
        curl_easy_cleanup(easy);
    network.stop();
    std::filesystem::remove_all(root);
    if (oursTotal <= 0 || curlTotal <= 0)
        return;
    // For example, 5 iterations make 500 MB; with totals of 0.25 s and 0.2 s the rates are 2000
    // and 2500 MB/s and the ratio is 0.8.
    double megabytes = static_cast<double>(kBodySize) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ostrel_MBps"] = megabytes / oursTotal;
    state.counters["libcurl_MBps"] = megabytes / curlTotal;
    state.counters["ratio_to_curl"] = (megabytes / oursTotal) / (megabytes / curlTotal);
    state.SetBytesProcessed(static_cast<std::int64_t>(kBodySize) * state.iterations());
}

// Manual time keeps the libcurl transfer, which runs inside the same iteration, out of the
// reported time.
BENCHMARK(BM_DownloadIntoCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
