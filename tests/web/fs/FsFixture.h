#pragma once

// A mini-game runtime (run mode 2, so the file system is laid out under a
// temporary work directory) with the web library's script surface and a
// network to a loopback server. Script reaches the fs object as `fs`; `rec()`
// makes a callbacks object that records every answer in `calls`, ArrayBuffers
// as "AB:" and their bytes as text.

#include "runtime/core/FileSystem.h"
#include "tests/web/loader/ScriptRequestTestFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ostrel::test {

inline const char* kFsRecorder = R"(
var fs = ostrel_native.fs;
function rec() {
    var r = { calls: [] };
    function record(kind) {
        return function () {
            var call = [kind];
            for (var i = 0; i < arguments.length; ++i) {
                var value = arguments[i];
                if (value instanceof ArrayBuffer)
                    value = "AB:" + String.fromCharCode.apply(null, new Uint8Array(value));
                call.push(value);
            }
            r.calls.push(call);
        };
    }
    r.onSuccess = record("ok");
    r.onError = record("err");
    r.onHeader = record("header");
    r.onProgress = function () { r.progressCalls = (r.progressCalls || 0) + 1; };
    r.onAbort = record("abort");
    return r;
}
)";

class FsFixture : public ScriptRequestFixture {
protected:
    void SetUp() override
    {
        ScriptRequestFixture::SetUp();
        RuntimeHarness::Options options;
        options.runMode = 2;
        startRuntime(options);
        run(kFsRecorder);
    }

    void TearDown() override
    {
        ScriptRequestFixture::TearDown();
        FileSystem::resetForTesting();
    }

    // A path under the work directory.
    std::string work(const std::string& relative) const { return m_work + relative; }

    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    static std::string contentOf(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every file under the directory, relative to it, sorted; directories end in "/".
    static std::string listTree(const std::string& directory)
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(directory)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
                std::string name = std::filesystem::relative(entry.path(), directory).string();
                names.push_back(entry.is_directory() ? name + "/" : name);
            }
        }
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : " ") + name;
        return joined;
    }
};

} // namespace ostrel::test
