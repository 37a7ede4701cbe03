#pragma once

// The FPS board: an overlay in the top-left corner of the game showing the
// frame rates and the last presented frame's draw calls, a version line, and
// the log panel under them. One board per process at most, made when the host
// switches it on. The first frame presented at a measurable rate is reported
// to the host once per process, board or not. Main thread only.

#include "runtime/core/FPSLog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostrel {

class FpsCounter;
struct RuntimeOptions;

namespace platform {
class Label;
class View;
}

class FPSBoardIos {
public:
    // Calls a host handler (name, value); the bridge wires it.
    using HostCall = std::function<void(const std::string& name, const std::string& value)>;

    static constexpr const char* kVersion = "1.1.2";
    static constexpr const char* kBuild = "24082931";

    // Enabled: a new board over the view replaces an earlier one, showing the options' framework
    // version and keeping log lines for their time. Disabled: nothing.
    static void initWithEnabled(bool enabled, const std::shared_ptr<platform::View>& superView,
                                const RuntimeOptions& options);
    // Once per frame. The native rate is shown only in debug mode.
    static void update(bool debug, const FpsCounter& nativeFpsCounter, const FpsCounter& scriptFpsCounter,
                       std::int32_t lastFrameDrawCalls, double frameTime);
    static void destroy();
    static void onNativeRenderInitialized();
    static void sendFpsLog(const std::string& text, int type);
    static FPSBoardIos* board();

    static void setHostCall(HostCall call);
    static bool gameStartedReported();
    static void resetForTesting();

    FPSBoardIos(const std::shared_ptr<platform::View>& superView, const RuntimeOptions& options);
    void updateFPS(std::int32_t nativeFps, std::int32_t jsFps, std::int32_t drawCalls);
    void removeAllViews();
    void setBackgroundColor(const platform::Color& color);

    const std::shared_ptr<platform::Label>& fpsLabel() const { return m_fpsLabel; }
    const std::shared_ptr<platform::Label>& versionLabel() const { return m_versionLabel; }
    FPSLog& fpsLog() { return *m_fpsLog; }
    float textSize() const { return m_textSize; }

private:
    std::unique_ptr<FPSLog> m_fpsLog;
    std::shared_ptr<platform::Label> m_versionLabel;
    std::shared_ptr<platform::Label> m_fpsLabel;
    std::weak_ptr<platform::View> m_superView;
    std::int32_t m_nativeFPS = 0;
    std::int32_t m_jsFPS = 0;
    std::int32_t m_drawcall = 0;
    float m_textSize = 12;
};

// A line for the board's log panel (0 info, 1 warning, 2 error); dropped without a board.
void fpsBoardLog(const std::string& text, int type);
void fpsBoardNativeRenderInitialized();

} // namespace ostrel
