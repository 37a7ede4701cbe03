/*
 * Keeps at most one overlay board for the process and routes the static calls to it. Each frame,
 * update reads both counters, makes the one-time start report to the host, then passes the rates
 * to updateFPS and the frame time to the log panel. The report does not depend on a board, while
 * the other board calls do nothing without one. The reported flag and the host call live beside
 * the board, not in it, so destroying or replacing the board leaves them as they were.
 */
#include "runtime/core/FPSBoardIos.h"

#include "platform/ui/Label.h"
#include "runtime/core/FpsCounter.h"
#include "runtime/core/RuntimeOptions.h"

#include <cstdio>

namespace ostrel {

namespace {
std::unique_ptr<FPSBoardIos> s_board;
bool s_gameStartedReported = false;
FPSBoardIos::HostCall s_hostCall;
}

FPSBoardIos* FPSBoardIos::board()
{
    return s_board.get();
}

void FPSBoardIos::setHostCall(HostCall call)
{
    s_hostCall = std::move(call);
}

bool FPSBoardIos::gameStartedReported()
{
    return s_gameStartedReported;
}

void FPSBoardIos::resetForTesting()
{
    destroy();
    s_gameStartedReported = false;
    s_hostCall = nullptr;
}

void FPSBoardIos::initWithEnabled(bool enabled, const std::shared_ptr<platform::View>& superView,
                                  const RuntimeOptions& options)
{
    if (!enabled || !superView)
        return;
    // The earlier board's labels would otherwise stay on screen, frozen.
    if (s_board)
        s_board->removeAllViews();
    s_board = std::make_unique<FPSBoardIos>(superView, options);
}

void FPSBoardIos::destroy()
{
    if (!s_board)
        return;
    // Detach the views first: the superview would keep showing the labels after the board itself
    // is gone.
    s_board->removeAllViews();
    s_board.reset();
}

void FPSBoardIos::onNativeRenderInitialized()
{
    // Turns the two label backgrounds from the constructor's translucent red to translucent green;
    // the log panel keeps its own colour. A board made afterwards starts red again.
    if (s_board)
        s_board->setBackgroundColor({0, 1, 0, 0.25f});
}

void FPSBoardIos::sendFpsLog(const std::string& text, int type)
{
    if (s_board)
        s_board->m_fpsLog->sendLog(text, type);
}

void FPSBoardIos::update(bool debug, const FpsCounter& nativeFpsCounter, const FpsCounter& scriptFpsCounter,
                         std::int32_t lastFrameDrawCalls, double frameTime)
{
    // -1 means the native rate is not shown. The host report below sends the same number, so
    // outside debug mode its value is "-1".
    std::int32_t native = debug ? nativeFpsCounter.fps() : -1;
    std::int32_t script = scriptFpsCounter.fps();
    if (script >= 1 && !s_gameStartedReported) {
        // Set before the call, so a host call that leads back into update cannot report twice. The
        // report is also used up when no host call is set.
        s_gameStartedReported = true;
        if (s_hostCall)
            s_hostCall("@ostrelGameStarted", std::to_string(native));
    }
    if (!s_board)
        return;
    s_board->updateFPS(native, script, lastFrameDrawCalls);
    s_board->m_fpsLog->update(frameTime);
}

FPSBoardIos::FPSBoardIos(const std::shared_ptr<platform::View>& superView, const RuntimeOptions& options)
    : m_superView(superView)
{
    int h = static_cast<int>(superView->bounds().height());
    int unit = 15;
    int width = 150;
    // Views lower than 450 points scale the board down. A height of 360 gives unit 12, text size 9
    // and width 120; from 450 up, unit 15, width 150 and the default text size of 12 apply.
    if (h < 450) {
        unit = h / 30;
        m_textSize = unit * 0.75f;
        width = unit * 10;
    }

    auto makeLabel = [&](const platform::Rect& frame, int lines) {
        auto label = std::make_shared<platform::Label>(frame);
        label->setTextColor(platform::Color::whiteColor());
        label->setFontSize(m_textSize);
        label->setBackgroundColor({1, 0, 0, 0.25f});
        label->setNumberOfLines(lines);
        return label;
    };
    // The rows stack in units: rates from 0 to 2, version from 2 to 3, log panel from 3 down. With
    // unit 15 these start at 0, 30 and 45 points, so changing one row's height means moving those
    // below it.
    m_fpsLabel = makeLabel(platform::Rect(0, 0, width, 2 * unit), 2);
    m_fpsLabel->setText("FPS: 0\nDraw: 0");
    superView->addSubview(m_fpsLabel);

    m_versionLabel = makeLabel(platform::Rect(0, 2 * unit, width, unit), 1);
    const std::optional<std::string>& framework = options.frameworkVersion;
    m_versionLabel->setText(framework ? "[" + std::string(kVersion) + "][" + *framework + "]"
                                      : "[" + std::string(kVersion) + "." + kBuild + "]");
    superView->addSubview(m_versionLabel);

    m_fpsLog = std::make_unique<FPSLog>(superView, m_textSize, 3 * unit, options.fpsLogTime);
}

void FPSBoardIos::updateFPS(std::int32_t nativeFps, std::int32_t jsFps, std::int32_t drawCalls)
{
    // Unchanged numbers leave the label alone. The colour depends on the same rates, so it cannot
    // go stale, and the zeros the members start with match the constructor's text.
    if (nativeFps == m_nativeFPS && jsFps == m_jsFPS && drawCalls == m_drawcall)
        return;
    char text[96];
    if (nativeFps >= 0)
        std::snprintf(text, sizeof text, "FPS: %d / %d\nDraw: %d", nativeFps, jsFps, drawCalls);
    else
        std::snprintf(text, sizeof text, "FPS: %d\nDraw: %d", jsFps, drawCalls);
    platform::Color color = platform::Color::orangeColor();
    // Native 60 is white, native 45 over script 30 is yellow, and 30 with 30 is orange. A hidden
    // native rate of -1 fails both tests, so outside debug mode the text is orange.
    if (nativeFps >= 58)
        color = platform::Color::whiteColor();
    else if (nativeFps > jsFps)
        color = platform::Color::yellowColor();
    m_fpsLabel->setText(text);
    m_fpsLabel->setTextColor(color);
    m_nativeFPS = nativeFps;
    m_jsFPS = jsFps;
    m_drawcall = drawCalls;
}

void FPSBoardIos::removeAllViews()
{
    m_fpsLabel->removeFromSuperview();
    m_versionLabel->removeFromSuperview();
    // The log panel goes too: nothing else would ever take it off the view.
    m_fpsLog->removeAllViews();
}

void FPSBoardIos::setBackgroundColor(const platform::Color& color)
{
    m_fpsLabel->setBackgroundColor(color);
    m_versionLabel->setBackgroundColor(color);
}

void fpsBoardLog(const std::string& text, int type)
{
    // The panel joins its lines with no separator, so the line break has to be part of the text.
    FPSBoardIos::sendFpsLog(text + "\n", type);
}

void fpsBoardNativeRenderInitialized()
{
    FPSBoardIos::onNativeRenderInitialized();
}

} // namespace ostrel
