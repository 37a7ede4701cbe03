/*
 * Copies the option table into one RuntimeOptions value, key by key, so later changes to the table
 * show only in the next read. Plain values go straight into their members; the log switch, the FPS
 * time and the host list are converted from text here.
 */
#include "runtime/core/RuntimeOptions.h"

#include "runtime/core/Options.h"

#include <algorithm>
#include <cstdlib>

namespace ostrel {

RuntimeOptions RuntimeOptions::read()
{
    // Starts from the header's member defaults, but the literal fallbacks below overwrite them, so
    // a changed default must be changed in both places. assetsRoot passes its own default instead.
    RuntimeOptions options;
    options.entry = getOptionString("Entry");
    options.runMode = getOptionInt("runtime.mode", 0);
    options.loadingTimeout = getOptionInt("loadingTimeout", 0);
    options.preloadPath = getOptionString("preloadPath");
    options.transparent = getOptionInt("transparent", 0) == 1;
    options.jsConsole = getOptionBool("jsConsole", false);
    options.jsConsoleNoLogcat = getOptionBool("jsConsole.noLogcat", false);
    options.nativeRender = getOptionBool("nativeRender", false);
    options.nativeGLBatch = getOptionBool("nativeGLBatch", false);
    options.cachePath = getOptionString("cachePath");
    options.encKey = getOptionString("encKey", "");
    options.defaultTimeout = getOptionInt("defaultTimeout", 0);
    options.memoryBodyLimit = getOptionInt("memoryBodyLimit", 0);
    options.assetsRoot = getOptionString("assetsRoot", options.assetsRoot);
    options.localStorageDb = getOptionString("localStorageDb");
    options.storageIdentification = getOptionString("wx.identification");
    options.packHost = getOptionString("wx.packHost");
    options.gameId = getOptionString("wx.gameId");
    options.pluginPath = getOptionString("wx.pluginPath");
    options.defaultOrientation = getOptionInt("defaultOrientation", 0);
    options.systemLanguage = getOptionString("systemLanguage");
    options.logo = getOptionInt("ostrel.logo", 0);
    options.graphicsMemoryBudgetMB = getOptionInt("graphics.memoryBudgetMB", 0);
    options.fileQuotaMB = getOptionInt("fs.quotaMB", 0);
    options.httpCacheSizeMB = getOptionInt("httpCache.sizeMB", 0);
    options.indexedDBQuotaMB = getOptionInt("indexedDB.quotaMB", 0);
    options.scriptMemoryLimitMB = getOptionInt("script.memoryLimitMB", 0);
    // Exact match: "1" or "TRUE" leaves it false.
    options.logToFile = getOptionString("logToFile", "") == "true";
    options.frameworkVersion = getOptionString("ostrel.frameworkVersion");
    // An absent key keeps the default; "45s" gives 45.
    if (auto text = getOptionString("fps.logTime"))
        options.fpsLogTime = std::strtol(text->c_str(), nullptr, 10);
    const std::string hosts = getOptionString("subpackHosts", "");
    // With "a, b" (size 4) the first comma is at 1, giving "a" and start 2; no further comma is
    // found, so min yields 4, the piece is " b", and start 5 ends the loop.
    for (std::size_t start = 0; start <= hosts.size();) {
        const std::size_t comma = std::min(hosts.find(',', start), hosts.size());
        std::string host = hosts.substr(start, comma - start);
        // For a piece of blanks only, the first erase empties it; the second then finds npos, and
        // npos + 1 wraps to 0, which is still valid.
        host.erase(0, host.find_first_not_of(' '));
        host.erase(host.find_last_not_of(' ') + 1);
        if (!host.empty())
            options.subpackHosts.push_back(std::move(host));
        start = comma + 1;
    }
    return options;
}

} // namespace ostrel
