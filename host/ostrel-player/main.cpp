// ostrel-player: embeds the runtime the way the application shell does, headless.
//
//   ostrel-player [--frames N] [--screenshot out.png] [--option KEY=VALUE]... [--fail-on-error] URL
//
// --option sets a runtime option before the start (runtime.mode=1 runs URL as a
// mini-game package: a zip file, made absolute here when it names a local file).
// Starts the runtime on URL, runs N display refreshes stepped by hand, one display
// interval apart, the first once the page's document and scripts are in (or real time without --frames; SIGINT/SIGTERM
// ends either early, the normal way, and a page still holding the main thread in script 3 s after the signal from the
// signal thread), prints the bridge's messages and the log, and saves the last presented frame as PNG. Exits with 3
// when the page or package does not load (at once) or the runtime is not running after the N frames, with
// --fail-on-error with 4 after an uncaught script error, and with 5 (at once) when the page passed its script memory
// limit
// ("script.memoryLimitMB") and was ended.

#include "platform/app/NotificationCenter.h"
#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/Log.h"
#include "runtime/core/Options.h"
#include "runtime/core/SystemLog.h"
#include "runtime/ios/HostConsole.h"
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
    bool failOnError = false;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: ostrel-player [--version] [--frames N] [--screenshot out.png] [--option KEY=VALUE]... "
                 "[--fail-on-error] URL\n");
    return 2;
}

std::optional<Arguments> parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            if (!host::parseFrames(argv[++i], arguments.frames))
                return std::nullopt;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            arguments.screenshot = argv[++i];
        } else if (arg == "--option" && i + 1 < argc) {
            if (!host::parseKeyValue(argv[++i], arguments.options))
                return std::nullopt;
        } else if (arg == "--fail-on-error") {
            arguments.failOnError = true;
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

} // namespace

int main(int argc, char** argv)
{
    host::failWritesPastTheSizeLimit();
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
    setSystemLogSink(&host::printLine);
    host::logSuiteProblems(true);
    if (arguments->frames)
        platform::DisplayLink::setStepped(true);
    host::stopOnSignals();

    auto bridgeObserver = host::printBridgeMessages();
    std::shared_ptr<OstrelNativePlayer_ios> player;
    // From before the start: the launch's own scripts may already throw.
    host::StartWatch watch("ostrel-player", [&player] { return player.get(); });

    // Making the facade makes the player and its screen GL context, and the GL driver reads where
    // it keeps compiled shaders when that comes up: the runtime's folder is known by then.
    for (const auto& [key, value] : arguments->options) {
        if (key == "cachePath")
            setOptionValue(key, value);
    }
    std::shared_ptr<OstrelNativeIOS> facade = OstrelNativeIOS::create();
    facade->config().setShowFPS(false);
    std::shared_ptr<platform::View> gameView = facade->createEAGLView();
    auto controller = std::make_shared<platform::ViewController>();
    controller->view()->addSubview(gameView);
    facade->initWithViewController(controller);
    for (const char* handler : {ExternalInterface::kOnState, ExternalInterface::kOnError, ExternalInterface::kOnJSError,
                                ExternalInterface::kGameStarted}) {
        std::string name = handler;
        facade->setExternalInterface(name, [name](const std::string& value) {
            host::printLine("host: " + name + " " + value);
        });
    }
    // The page's general channel to the shell; its values may carry tokens, so only their size shows.
    facade->setExternalInterface("sendToNative", [](const std::string& value) {
        host::printLine("host: sendToNative (" + std::to_string(value.size()) + " bytes)");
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

    player = facade->player();
    auto finish = [&](bool offMainThread) {
        int status = watch.exitStatus(url, arguments->frames, arguments->failOnError);
        return host::endOfRun(player.get(), status, arguments->screenshot, "ostrel-player", offMainThread);
    };
    // A page looping in script without end keeps the main thread: the signal thread ends the run.
    host::setStuckScriptEnd([&finish] { return finish(true); });
    if (arguments->frames) {
        // N frames are meant to show what a page does in N sixtieths of a second, not how fast
        // the loop can spin. A page that failed to load has nothing more to show.
        // The page has started once its document and scripts are in: the state leaves "made".
        host::runSteppedFrames(
            *arguments->frames, [&watch] { return watch.failed(); },
            [&player] {
                iOSNativeContext* context = player ? player->getContext() : nullptr;
                return !context || context->state() != NativeContext::StateMade;
            });
    } else {
        auto progress = platform::RunLoopTimer::schedule(std::chrono::seconds(1), true, [&](platform::RunLoopTimer&) {
            host::printLine(host::frameReport(player.get()));
        });
        watch.stopLoopOnFailure();
        platform::RunLoop::main().run();
        progress->invalidate();
    }
    host::setStuckScriptEnd(nullptr);
    int status = finish(false);
    player.reset();
    facade->destroy();
    platform::NotificationCenter::defaultCenter().removeObserver(bridgeObserver);
    platform::RunLoop::main().shutdown();
    host::logSuiteProblems(false);
    setSystemLogSink(nullptr);
    return status;
}
