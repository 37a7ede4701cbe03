#pragma once

// The start options a host sets on the facade before it starts a game. The facade
// turns them into runtime option texts at startGame.

#include <cstdint>
#include <string>

namespace ostrel {

class OstrelNativeConfig {
public:
    bool showFPS() const { return m_showFPS; }
    void setShowFPS(bool show) { m_showFPS = show; }
    // Seconds a line of the FPS board's log stays.
    std::int32_t fpsLogTime() const { return m_fpsLogTime; }
    void setFpsLogTime(std::int32_t seconds) { m_fpsLogTime = seconds; }
    bool disableNativeRender() const { return m_disableNativeRender; }
    void setDisableNativeRender(bool disable) { m_disableNativeRender = disable; }
    bool enableGLBatch() const { return m_enableGLBatch; }
    void setEnableGLBatch(bool enable) { m_enableGLBatch = enable; }
    // Removes the game cache before the player starts.
    bool clearCache() const { return m_clearCache; }
    void setClearCache(bool clear) { m_clearCache = clear; }
    // Seconds; the entry-page download's timeout.
    std::uint64_t loadingTimeout() const { return m_loadingTimeout; }
    void setLoadingTimeout(std::uint64_t seconds) { m_loadingTimeout = seconds; }
    bool transparentGameView() const { return m_transparentGameView; }
    void setTransparentGameView(bool transparent) { m_transparentGameView = transparent; }
    // Directory of preloaded game files.
    const std::string& preloadPath() const { return m_preloadPath; }
    void setPreloadPath(const std::string& path) { m_preloadPath = path; }
    // The game view may extend under the screen's sensor housing.
    bool useCutout() const { return m_useCutout; }
    void setUseCutout(bool use) { m_useCutout = use; }

private:
    bool m_showFPS = true;
    std::int32_t m_fpsLogTime = 30;
    bool m_disableNativeRender = false;
    bool m_enableGLBatch = false;
    bool m_clearCache = false;
    std::uint64_t m_loadingTimeout = 0;
    bool m_transparentGameView = false;
    std::string m_preloadPath;
    bool m_useCutout = false;
};

} // namespace ostrel
