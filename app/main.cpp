// ostrel-app: the application, headless.
//
//   ostrel-app [--frames N] [--screenshot out.png] [--set KEY=VALUE]... [--fail-on-error]
//
// Besides the keys of AppSettings.plist, --set takes "GameInfo.KEY" and "CV.KEY" (the
// bundle's GameInfo.plist and the channel SDK's CV.plist) and "Demo.Script" (a script of
// the person at the SDKs' screens).
//
// Runs the application loop with the shell's delegate: the deployment values come from
// the bundle's AppSettings.plist, each --set replaces one of them ("EntryPage",
// "ProbeHost", "AccountSettings.APIBase", ...). With --frames it runs N display
// refreshes, one display interval apart; otherwise real time. SIGINT or SIGTERM ends
// either early, the normal way; a page still holding the main thread in script 3 s after
// the signal is ended from the signal thread, with the same frame report, screenshot and
// status.
// Prints the log, the page's console and the bridge's messages; the values of the
// page's own handlers show as byte counts. "exitApp" ends it with status 0. A game page
// that does not load ends it at once with status 3, as does a game not running after the
// N frames; --fail-on-error makes an uncaught script error status 4. A page that passes
// its script memory limit is ended at once with status 5.

#include "app/AccountSdk.h"
#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/BundlePlistFile.h"
#include "app/GameRuntime.h"
#include "app/ScriptedPerson.h"
#include "app/VIZeriVURAccountSdk.h"
#include "platform/app/Application.h"
#include "platform/app/NotificationCenter.h"
#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "platform/net/UrlSessionQueue.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/vendor/ChannelAdapterRegistry.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/Log.h"
#include "runtime/core/SystemLog.h"
#include "runtime/ios/HostConsole.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelNativeIOS.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSNativeContext.h"
#include "sdk/channel/adapter/LoginDisablePrompt.h"
#include "sdk/channel/adapter/RelvoChannel.h"
#include "sdk/channel/core/state/ChannelSettings.h"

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
    bool failOnError = false;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: ostrel-app [--version] [--frames N] [--screenshot out.png] [--set KEY=VALUE]... "
                 "[--fail-on-error]\n");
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
        } else if (arg == "--set" && i + 1 < argc) {
            if (!host::parseKeyValue(argv[++i], arguments.settings))
                return std::nullopt;
        } else if (arg == "--fail-on-error") {
            arguments.failOnError = true;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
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
    host::failWritesPastTheSizeLimit();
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
    app::BundlePlistFile bundleFiles[] = {app::BundlePlistFile::gameInfo(), app::BundlePlistFile::channelConfig()};
    std::string personScript;
    for (const auto& [key, value] : arguments->settings) {
        app::BundlePlistFile* file = nullptr;
        for (auto& candidate : bundleFiles) {
            if (candidate.isKeyOf(key))
                file = &candidate;
        }
        if (key == "Demo.Script") {
            personScript = value;
        } else if (file) {
            if (!file->set(key, value)) {
                std::fprintf(stderr, "ostrel-app: the bundle has no setting %s\n", key.c_str());
                return 2;
            }
        } else if (!settings->set(key, value)) {
            std::fprintf(stderr, "ostrel-app: AppSettings.plist has no setting %s\n", key.c_str());
            return 2;
        }
    }
    // Read before a --set replaces the file; said once the log is the program's.
    std::vector<std::string> bundleProblems;
    for (const auto& file : bundleFiles) {
        if (std::string problem = file.problem(); !problem.empty())
            bundleProblems.push_back(std::move(problem));
    }
    for (const auto& file : bundleFiles) {
        if (!file.install()) {
            std::fprintf(stderr, "ostrel-app: a replaced bundle file could not be written\n");
            return 1;
        }
    }

    std::optional<std::vector<app::ScriptedPerson::Step>> personSteps;
    if (!personScript.empty() && !(personSteps = app::ScriptedPerson::readScript(personScript)))
        return 2;
    if (!settings->channelApiBase.empty())
        channel::ChannelSettings::shared().apiBaseUrl = settings->channelApiBase;
    if (!settings->trustedCertificates.empty())
        platform::UrlSessionQueue::setTrustedCertificates(settings->trustedCertificates);

    platform::RunLoop::main().bindToCurrentThread();
    // The aggregation SDK finds this channel's adapter by its class name.
    platform::ChannelAdapterRegistry::registerClass("RelvoChannel", []() -> platform::ChannelAdapterInterface& {
        return channel::RelvoChannel::defaultChannel();
    });
    // ... and the plugins its plugin list names by theirs.
    channel::LoginDisablePrompt::registerPluginClass();
    setSystemLogSink(&host::printLine);
    host::logSuiteProblems(true);
    // The shell's and the runtime's progress lines sit at INFO, under the default threshold.
    setLogLevel(static_cast<std::int32_t>(LogLevel::Info));
    // The SDKs that read these files go without their values and say nothing of it.
    for (const std::string& problem : bundleProblems)
        nativeLog(LogLevel::Warning, "%s", problem.c_str());
    if (arguments->frames)
        platform::DisplayLink::setStepped(true);
    host::stopOnSignals();

    auto bridgeObserver = host::printBridgeMessages();

    platform::Application& application = platform::Application::shared();
    // The runtime exists once the probe host was first reachable.
    host::StartWatch watch("ostrel-app", [&application] { return playerOf(application).get(); });
    std::optional<int> exitStatus;
    // "exitApp" ends the loop; main then finishes the normal way and returns the status.
    application.setExitFunction([&exitStatus](int status) {
        exitStatus = status;
        platform::RunLoop::main().stop();
    });
    application.setDelegate(std::make_shared<app::AppDelegate>(
        *settings, [] { return std::make_unique<app::OstrelGameRuntime>(); },
        std::make_shared<app::VIZeriVURAccountSdk>(settings->account)));

    // The person at the screens, when the run has one.
    std::unique_ptr<app::ScriptedPerson> person;
    if (personSteps) {
        person = std::make_unique<app::ScriptedPerson>(std::move(*personSteps));
        person->start();
    }

    // After the loop, or from the signal thread while the page holds the main thread in script.
    auto finish = [&](bool offMainThread) {
        std::shared_ptr<OstrelNativePlayer_ios> player = playerOf(application);
        // The page's own "exitApp" says how the run ended, whatever there is to show.
        if (exitStatus) {
            if (player)
                host::endOfRun(player.get(), *exitStatus, arguments->screenshot, "ostrel-app", offMainThread);
            return *exitStatus;
        }
        int status = watch.exitStatus(settings->entryPage, arguments->frames, arguments->failOnError);
        return host::endOfRun(player.get(), status, arguments->screenshot, "ostrel-app", offMainThread);
    };

    int status = 0;
    bool launched = application.finishLaunching();
    if (!launched) {
        std::fprintf(stderr, "ostrel-app: the application did not finish launching\n");
        status = 1;
    } else {
        // A page looping in script without end keeps the main thread: the signal thread ends the run.
        host::setStuckScriptEnd([&finish] { return finish(true); });
        if (arguments->frames) {
            // The network, the monitor and the bridge answer from other threads and queues.
            host::runSteppedFrames(*arguments->frames,
                                   [&exitStatus, &watch] { return exitStatus.has_value() || watch.failed(); });
        } else {
            watch.stopLoopOnFailure();
            platform::RunLoop::main().run();
        }
        host::setStuckScriptEnd(nullptr);
        status = finish(false);
    }

    person.reset();
    // The delegate's teardown stops the runtime, which writes what it keeps.
    application.setDelegate(nullptr);
    // A screen still open at the end (an SDK's login window waiting for a person) keeps
    // itself through its window until it closes; letting go of the windows' controllers
    // ends it with the run.
    for (const auto& window : application.windows())
        window->setRootViewController(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(bridgeObserver);
    platform::RunLoop::main().shutdown();
    host::logSuiteProblems(false);
    setSystemLogSink(nullptr);
    return status;
}
