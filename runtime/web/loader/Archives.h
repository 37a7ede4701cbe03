#pragma once

// Package archives from script and at start: loadArchive mounts a zip whose
// files are then read as resources; the start-up package of the mini-game run
// modes applies game.json's orientation and subpackage host; the plugin
// script is evaluated from an archive of its own that later reads never see;
// setGameBaseUrl gives the locator and the storage the game page's URL.
// Main thread.

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class IScriptEngine;
class ResourceLocator;
struct RuntimeOptions;

// Archives, subpackages and plugins come from local paths or over http and https; a URL of
// any other scheme (file://, ftp://) is refused with a log line before anything is read or
// fetched.
bool archiveSourceAllowed(const std::string& source);

// Every occurrence of `placeholder`, scanning on after each inserted value.
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value);

// The game page's URL becomes the locator's base for relative resources (when there is a
// locator) and names the page's storage, which the run mode chooses.
void setGameBaseUrl(ResourceLocator* locator, std::int32_t runMode, const std::string& url,
                    const RuntimeOptions& options);

namespace OstrelNative {

// True when the archive was mounted (with the package key); the path must lie inside the game.
// With a required entry, the archive mounts only when it holds that entry itself.
bool loadArchive(const std::string& path, ResourceLocator* resources, const std::string& requiredEntry = {});
// Run modes 1 and 2: mounts the "Entry" package and applies game.json; rewrites the option
// "wx.packHost" with its place holders filled.
void loadStartupPackage(const RuntimeOptions& options);
// Run modes 1 and 2: evaluates plugin.js of the "wx.pluginPath" archive (none: nothing).
void loadPlugin(IScriptEngine* engine, const std::optional<std::string>& path);

} // namespace OstrelNative

} // namespace ostrel
