// ostrel-player: embeds the runtime the way the application shell does, headless.
//
//   ostrel-player [--frames N] [--screenshot out.png] [--option KEY=VALUE]... URL
//
// --option sets a runtime option before the start (runtime.mode=1 runs URL as a
// mini-game package: a zip file, made absolute here when it names a local file).
// Starts the runtime on URL, runs N display refreshes stepped by hand, one display
// interval apart (or real time until SIGINT/SIGTERM without --frames), prints the
// bridge's messages and the log, and saves the last presented frame as PNG.

#include "platform/app/NotificationCenter.h"
#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/Log.h"
#include "runtime/core/SystemLog.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelNativeIOS.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSNativeContext.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <unistd.h>

using namespace ostrel;

namespace {

struct Arguments {
    std::optional<int> frames;
    std::string screenshot;
    std::string url;
    std::vector<std::pair<std::string, std::string>> options;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: ostrel-player [--version] [--frames N] [--screenshot out.png] [--option KEY=VALUE]... URL\n");
    return 2;
}

std::optional<Arguments> parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            char* end = nullptr;
            long frames = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || frames < 0 || frames > 1000000)
                return std::nullopt;
            arguments.frames = static_cast<int>(frames);
        } else if (arg == "--screenshot" && i + 1 < argc) {
            arguments.screenshot = argv[++i];
        } else if (arg == "--option" && i + 1 < argc) {
            std::string option = argv[++i];
            std::size_t equals = option.find('=');
            if (equals == std::string::npos || equals == 0)
                return std::nullopt;
            arguments.options.emplace_back(option.substr(0, equals), option.substr(equals + 1));
        } else if (!arg.empty() && arg[0] != '-' && arguments.url.empty()) {
            arguments.url = arg;
        } else {
            return std::nullopt;
        }
    }
    if (arguments.url.empty())
        return std::nullopt;
    return arguments;
}

// The log and the bridge share stdout, one write per line.
void printLine(std::string_view line)
{
    std::string whole(line);
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

// Values of the page's own handlers may carry tokens: only the runtime's reserved
// handlers ("@...") are printed whole.
std::string shownValue(const std::string& name, const std::string& value)
{
    if (!name.empty() && name[0] == '@')
        return value;
    std::string shown = "(";
    shown += std::to_string(value.size());
    shown += " bytes)";
    return shown;
}

// SIGINT and SIGTERM end the real-time run: a thread waits for them, so the loop is
// stopped outside any signal handler.
void stopOnSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        platform::RunLoop::main().stop();
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("ostrel-player %s\n", OSTREL_VERSION);
            return 0;
        }
    }
    std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments)
        return usage();

    platform::RunLoop::main().bindToCurrentThread();
    setSystemLogSink(&printLine);
    if (arguments->frames)
        platform::DisplayLink::setStepped(true);
    else
        stopOnSignals();

    auto bridgeObserver = platform::NotificationCenter::defaultCenter().addObserver(
        ExternalInterface::kNotificationName, nullptr, [](const platform::Notification& note) {
            auto field = [&note](const char* key) {
                auto found = note.userInfo.find(key);
                return found == note.userInfo.end() ? std::string() : found->second;
            };
            std::string name = field("name");
            std::string line = "bridge: ";
            line += field("op");
            line += ' ';
            line += name;
            line += ' ';
            line += shownValue(name, field("value"));
            printLine(line);
        });

    std::shared_ptr<OstrelNativeIOS> facade = OstrelNativeIOS::create();
    facade->config().setShowFPS(false);
    std::shared_ptr<platform::View> gameView = facade->createEAGLView();
    auto controller = std::make_shared<platform::ViewController>();
    controller->view()->addSubview(gameView);
    facade->initWithViewController(controller);
    for (const char* handler : {ExternalInterface::kOnState, ExternalInterface::kOnError, ExternalInterface::kOnJSError,
                                ExternalInterface::kGameStarted}) {
        std::string name = handler;
        facade->setExternalInterface(name,
                                     [name](const std::string& value) { printLine("host: " + name + " " + value); });
    }
    // The page's general channel to the shell; its values may carry tokens, so only their size shows.
    facade->setExternalInterface("sendToNative", [](const std::string& value) {
        printLine("host: sendToNative (" + std::to_string(value.size()) + " bytes)");
    });
    std::string mode;
    for (const auto& [key, value] : arguments->options) {
        facade->setOption(value, key);
        if (key == "runtime.mode")
            mode = value;
    }
    // A mini-game package is a file the runtime opens from its own working directory.
    std::string url = arguments->url;
    if (!mode.empty() && mode != "0") {
        char resolved[PATH_MAX];
        if (realpath(url.c_str(), resolved))
            url = resolved;
    }
    // The runtime's own progress lines sit at INFO, under the default threshold.
    setLogLevel(static_cast<std::int32_t>(LogLevel::Info));
    facade->startGame(url);

    std::shared_ptr<OstrelNativePlayer_ios> player = facade->player();
    auto frameCount = [&player] {
        iOSNativeContext* context = player ? player->getContext() : nullptr;
        return context ? context->frameCount() : 0u;
    };
    auto presentCount = [&player] {
        return player && player->eaglView() ? player->eaglView()->layer()->presentCount() : 0u;
    };

    if (arguments->frames) {
        // Each refresh gets a display interval of real time: downloads and the host's handler
        // calls arrive from other threads and queues, and N frames are meant to show what a
        // page does in N sixtieths of a second, not how fast the loop can spin.
        for (int i = 0; i < *arguments->frames; ++i) {
            platform::DisplayLink::stepRefreshes(1);
            platform::RunLoop::main().runFor(std::chrono::milliseconds(16));
        }
    } else {
        auto progress = platform::RunLoopTimer::schedule(std::chrono::seconds(1), true, [&](platform::RunLoopTimer&) {
            printLine("frames: " + std::to_string(frameCount()) + " run, " + std::to_string(presentCount())
                      + " presented");
        });
        platform::RunLoop::main().run();
        progress->invalidate();
    }
    printLine("frames: " + std::to_string(frameCount()) + " run, " + std::to_string(presentCount()) + " presented");

    int status = 0;
    if (!arguments->screenshot.empty()) {
        const platform::ScreenImage& image = player->eaglView()->layer()->screenImage();
        if (image.isEmpty() || !image.writePng(arguments->screenshot)) {
            std::fprintf(stderr, "ostrel-player: no presented frame to save as %s\n", arguments->screenshot.c_str());
            status = 1;
        } else {
            printLine("screenshot: " + arguments->screenshot + " (" + std::to_string(image.width()) + "x"
                      + std::to_string(image.height()) + ")");
        }
    }
    player.reset();
    facade->destroy();
    platform::NotificationCenter::defaultCenter().removeObserver(bridgeObserver);
    platform::RunLoop::main().shutdown();
    setSystemLogSink(nullptr);
    return status;
}
