/*
 * Works out the root directory and its subfolders afresh on each call, creating them on disk as it
 * goes. The root comes from the test override, then the environment, then the temp folder, and the
 * other getters append a name to it. Only the override is remembered, so a changed override or
 * variable shows in the next call.
 */
#include "platform/app/Container.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace ostrel::platform {

namespace {

std::mutex& overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& rootOverride()
{
    static std::string root;
    return root;
}

std::string ensureDirectory(const std::filesystem::path& path)
{
    // Failure is left to the caller's first file operation, which reports it.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    std::string text = path.lexically_normal().string();
    // Normalising keeps a trailing slash, so "/data/app/" becomes "/data/app" here; the size check
    // stops a bare "/" from turning empty.
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string subdirectory(const char* name)
{
    return ensureDirectory(std::filesystem::path(Container::rootDirectory()) / name);
}

} // namespace

std::string Container::rootDirectory()
{
    std::filesystem::path root;
    {
        std::lock_guard lock(overrideMutex());
        root = rootOverride();
    }
    if (root.empty()) {
        // A variable set to empty text counts as unset and the next choice is tried.
        if (const char* home = std::getenv("OSTREL_HOME"); home && *home)
            root = home;
        else if (const char* user = std::getenv("HOME"); user && *user)
            root = std::filesystem::path(user) / ".ostrel";
        else
            root = std::filesystem::temp_directory_path() / ".ostrel";
    }
    // Callers join file names onto these paths, so they are always absolute.
    std::error_code ec;
    auto absolute = std::filesystem::absolute(root, ec);
    return ensureDirectory(ec ? root : absolute);
}

std::string Container::libraryDirectory()
{
    return subdirectory("Library");
}

std::string Container::documentsDirectory()
{
    return subdirectory("Documents");
}

std::string Container::tmpDirectory()
{
    return subdirectory("tmp");
}

void Container::setRootForTesting(const std::string& path)
{
    std::lock_guard lock(overrideMutex());
    rootOverride() = path;
}

} // namespace ostrel::platform
