#pragma once

// The runtime options one start runs with, read once from the option table
// (Options.h) and handed to each class that needs a value, so a reader can
// follow where a value comes from. The table itself stays: the host fills it,
// the page reads it by name (getOption), and a reload request changes its
// "Entry" for the next start, which reads it again.
//
// Holds secrets ("encKey"): never logged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

struct RuntimeOptions {
    // "Entry": run mode 0 the game page's URL; modes 1 and 2 the game package's path, and in
    // mode 2 the local page's URL once the package is loaded.
    std::optional<std::string> entry;
    // "runtime.mode": 0 page game, 1 mini-game, 2 both.
    std::int32_t runMode = 0;
    // "loadingTimeout": the entry page's download, in milliseconds; 0 or less: none.
    std::int32_t loadingTimeout = 0;
    // "preloadPath": preloaded game files, searched before downloading.
    std::optional<std::string> preloadPath;
    // "transparent" = 1: the GL view's background is fully transparent.
    bool transparent = false;
    // "jsConsole", "jsConsole.noLogcat": console lines go to the host's view, and not to the log.
    bool jsConsole = false;
    bool jsConsoleNoLogcat = false;
    // "nativeRender", "nativeGLBatch": offered to the page's script.
    bool nativeRender = false;
    bool nativeGLBatch = false;
    // "cachePath": root of the runtime's files (none: the Library directory).
    std::optional<std::string> cachePath;
    // "encKey": key of ciphered game packages.
    std::string encKey;
    // "defaultTimeout", "memoryBodyLimit": of the network's requests (0 or less: the defaults).
    std::int32_t defaultTimeout = 0;
    std::int32_t memoryBodyLimit = 0;
    // "assetsRoot": game files shipped with the application.
    std::string assetsRoot = "game/";
    // "localStorageDb", "wx.identification": where localStorage is kept.
    std::optional<std::string> localStorageDb;
    std::optional<std::string> storageIdentification;
    // "wx.packHost", "wx.gameId", "wx.pluginPath", "defaultOrientation": of the mini-game
    // package loader.
    std::optional<std::string> packHost;
    std::optional<std::string> gameId;
    std::optional<std::string> pluginPath;
    std::int32_t defaultOrientation = 0;
    // "systemLanguage": reported to the page ("zh" when absent or empty).
    std::optional<std::string> systemLanguage;
    // "ostrel.logo": bit 0 shows the start-up splash, bit 1 keeps it for a resume.
    std::int32_t logo = 0;
    // "graphics.memoryBudgetMB", "fs.quotaMB": 0 or less: the defaults.
    std::int32_t graphicsMemoryBudgetMB = 0;
    std::int32_t fileQuotaMB = 0;
    // "httpCache.sizeMB": what the HTTP disk cache may take on disk; 0 or less: the default.
    std::int32_t httpCacheSizeMB = 0;
    // "indexedDB.quotaMB": what the origin's indexedDB databases may take on disk; 0 or less:
    // the default (a tenth of the disk, at most 1 GiB).
    std::int32_t indexedDBQuotaMB = 0;
    // "script.memoryLimitMB": what the page's script may make the process hold, outside the
    // graphics budget; 0 or less: 2048, or a quarter of the machine's memory when less.
    std::int32_t scriptMemoryLimitMB = 0;
    // "logToFile" exactly "true": outside debug mode, the log also goes to the work
    // directory's file.
    bool logToFile = false;
    // "ostrel.frameworkVersion": the game framework's version, shown on the FPS board.
    std::optional<std::string> frameworkVersion;
    // "fps.logTime": seconds a line stays on the FPS board's log panel, its leading number
    // (no number: 0).
    std::int64_t fpsLogTime = 30;
    // "subpackHosts": the deployment's own subpackage hosts, comma-separated, blanks around
    // each name dropped; games may reach them over plain http.
    std::vector<std::string> subpackHosts;

    // Reads every value above from the table (absent keys keep the defaults above).
    static RuntimeOptions read();

    friend bool operator==(const RuntimeOptions&, const RuntimeOptions&) = default;
};

} // namespace ostrel
