// ostrel-app: the application, headless.
//
//   ostrel-app [--frames N] [--screenshot out.png] [--set KEY=VALUE]...
//
// Runs the application loop with the shell's delegate: the deployment values come from
// the bundle's AppSettings.plist, each --set replaces one of them ("EntryPage",
// "ProbeHost", "AccountSettings.APIBase", ...). With --frames it runs N display
// refreshes, one display interval apart; otherwise real time until SIGINT or SIGTERM.
// Prints the log, the page's console and the bridge's messages; the values of the
// page's own handlers show as byte counts. "exitApp" ends it with status 0.

#include "app/AccountSdk.h"
#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/GameRuntime.h"
#include "platform/app/Application.h"
#include "platform/app/NotificationCenter.h"
#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/Log.h"
#include "runtime/core/SystemLog.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelNativeIOS.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSNativeContext.h"

#include <chrono>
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

using namespace ostrel;

namespace {

struct Arguments {
    std::optional<int> frames;
    std::string screenshot;
    std::vector<std::pair<std::string, std::string>> settings;
};

int usage()
{
    std::fprintf(stderr, "usage: ostrel-app [--version] [--frames N] [--screenshot out.png] [--set KEY=VALUE]...\n");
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
        } else if (arg == "--set" && i + 1 < argc) {
            std::string setting = argv[++i];
            std::size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                return std::nullopt;
            arguments.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else {
            return std::nullopt;
        }
    }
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
    return "(" + std::to_string(value.size()) + " bytes)";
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

// The player behind the delegate's runtime, while there is one.
std::shared_ptr<OstrelNativePlayer_ios> playerOf(platform::Application& application)
{
    auto delegate = std::dynamic_pointer_cast<app::AppDelegate>(application.delegate());
    auto* runtime = delegate ? dynamic_cast<app::OstrelGameRuntime*>(delegate->native()) : nullptr;
    return runtime && runtime->facade() ? runtime->facade()->player() : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("ostrel-app %s\n", OSTREL_VERSION);
            return 0;
        }
    }
    std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments)
        return usage();

    std::optional<app::AppSettings> settings = app::AppSettings::loadFromMainBundle();
    if (!settings) {
        std::fprintf(stderr, "ostrel-app: the bundle has no readable AppSettings.plist\n");
        return 1;
    }
    for (const auto& [key, value] : arguments->settings) {
        if (!settings->set(key, value)) {
            std::fprintf(stderr, "ostrel-app: AppSettings.plist has no setting %s\n", key.c_str());
            return 2;
        }
    }

    platform::RunLoop::main().bindToCurrentThread();
    setSystemLogSink(&printLine);
    // The shell's and the runtime's progress lines sit at INFO, under the default threshold.
    setLogLevel(static_cast<std::int32_t>(LogLevel::Info));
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
            printLine("bridge: " + field("op") + " " + name + " " + shownValue(name, field("value")));
        });

    platform::Application& application = platform::Application::shared();
    std::optional<int> exitStatus;
    // "exitApp" ends the loop; main then finishes the normal way and returns the status.
    application.setExitFunction([&exitStatus](int status) {
        exitStatus = status;
        platform::RunLoop::main().stop();
    });
    application.setDelegate(std::make_shared<app::AppDelegate>(
        *settings, [] { return std::make_unique<app::OstrelGameRuntime>(); },
        std::make_shared<app::LoggingAccountSdk>()));

    int status = 0;
    if (!application.finishLaunching()) {
        std::fprintf(stderr, "ostrel-app: the application did not finish launching\n");
        status = 1;
    } else if (arguments->frames) {
        // Each refresh gets a display interval of real time: the network, the monitor and
        // the bridge answer from other threads and queues.
        for (int i = 0; i < *arguments->frames && !exitStatus; ++i) {
            platform::DisplayLink::stepRefreshes(1);
            platform::RunLoop::main().runFor(std::chrono::milliseconds(16));
        }
    } else {
        platform::RunLoop::main().run();
    }

    if (std::shared_ptr<OstrelNativePlayer_ios> player = playerOf(application)) {
        iOSNativeContext* context = player->getContext();
        unsigned presented = player->eaglView() ? player->eaglView()->layer()->presentCount() : 0u;
        printLine("frames: " + std::to_string(context ? context->frameCount() : 0u) + " run, "
                  + std::to_string(presented) + " presented");
        if (!arguments->screenshot.empty()) {
            const platform::ScreenImage& image = player->eaglView()->layer()->screenImage();
            if (image.isEmpty() || !image.writePng(arguments->screenshot)) {
                std::fprintf(stderr, "ostrel-app: no presented frame to save as %s\n", arguments->screenshot.c_str());
                status = 1;
            } else {
                printLine("screenshot: " + arguments->screenshot);
            }
        }
    } else if (!arguments->screenshot.empty() && !exitStatus) {
        std::fprintf(stderr, "ostrel-app: the game never started; no frame to save\n");
        status = 1;
    }

    // The delegate's teardown stops the runtime, which writes what it keeps.
    application.setDelegate(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(bridgeObserver);
    platform::RunLoop::main().shutdown();
    setSystemLogSink(nullptr);
    return exitStatus.value_or(status);
}
