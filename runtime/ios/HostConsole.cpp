#include "runtime/ios/HostConsole.h"

#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSNativeContext.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <pthread.h>

namespace ostrel::host {

bool parseFrames(const char* text, std::optional<int>& frames)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 1000000)
        return false;
    frames = static_cast<int>(value);
    return true;
}

bool parseKeyValue(const std::string& text, std::vector<std::pair<std::string, std::string>>& into)
{
    std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    into.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    return true;
}

void printLine(std::string_view line)
{
    std::string whole(line);
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

std::string shownValue(const std::string& name, const std::string& value)
{
    if (!name.empty() && name[0] == '@')
        return value;
    return "(" + std::to_string(value.size()) + " bytes)";
}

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

platform::NotificationCenter::Token printBridgeMessages()
{
    return platform::NotificationCenter::defaultCenter().addObserver(
        ExternalInterface::kNotificationName, nullptr, [](const platform::Notification& note) {
            auto field = [&note](const char* key) {
                auto found = note.userInfo.find(key);
                return found == note.userInfo.end() ? std::string() : found->second;
            };
            std::string name = field("name");
            printLine("bridge: " + field("op") + " " + name + " " + shownValue(name, field("value")));
        });
}

void runSteppedFrames(int frames, const std::function<bool()>& stop)
{
    for (int i = 0; i < frames && !(stop && stop()); ++i) {
        platform::DisplayLink::stepRefreshes(1);
        platform::RunLoop::main().runFor(std::chrono::milliseconds(16));
    }
}

std::string frameReport(OstrelNativePlayer_ios* player)
{
    iOSNativeContext* context = player ? player->getContext() : nullptr;
    unsigned presented = player && player->eaglView() ? player->eaglView()->layer()->presentCount() : 0u;
    return "frames: " + std::to_string(context ? context->frameCount() : 0u) + " run, " + std::to_string(presented)
        + " presented";
}

bool saveScreenshot(OstrelNativePlayer_ios& player, const std::string& path, const char* program)
{
    const platform::ScreenImage* image = player.eaglView() ? &player.eaglView()->layer()->screenImage() : nullptr;
    if (!image || image->isEmpty() || !image->writePng(path)) {
        std::fprintf(stderr, "%s: no presented frame to save as %s\n", program, path.c_str());
        return false;
    }
    printLine("screenshot: " + path + " (" + std::to_string(image->width()) + "x" + std::to_string(image->height())
              + ")");
    return true;
}

} // namespace ostrel::host
