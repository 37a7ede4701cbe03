#pragma once

// The small file system a mini-game sees. Virtual paths user://<area>/<path>
// name the game's writable areas under the work directory (user, cache, tmp);
// plain relative paths name read-only resources in the mounted packages.
// Every path is normalised before it names a file: one that would leave its
// area, an absolute path where a relative one belongs, a NUL byte, an unknown
// area or scheme, and user:// paths before init are all type 4 (invalid).
// Files of the areas are reached through AreaFiles, which follows no link.
//
// The directory texts are written by init on the main thread before any file
// operation is posted; everything else may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/core/ByteBuffer.h"

namespace ostrel {

struct ResolvedPath {
    enum Type : std::int32_t { Package = 0, User = 1, Cache = 2, Tmp = 3, Invalid = 4 };

    std::int32_t type = Invalid;
    // The path handed over; for a package resource, normalised and without a
    // leading "/".
    std::string logicalPath;
    // Absolute path on disk (for a package resource, the place of its copy
    // under the package directory); empty for an invalid path.
    std::string diskPath;
};

struct FileStat {
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
    std::int64_t accessTime = 0;
    std::int64_t modificationTime = 0;
    bool isDirectory = false;
};

class FileSystem {
public:
    // Builds the five directories from FileUtils' work directory and makes
    // them (main thread, runtime start in run modes 1 and 2).
    static void init();

    // Each is an absolute path ending in "/", or empty before init.
    static std::string userDirectory();
    static std::string cacheDirectory();
    static std::string tmpDirectory();
    static std::string packageDirectory();
    static std::string subpacksDirectory();

    static ResolvedPath resolvePath(std::string_view path);
    static bool isFile(const ResolvedPath& path);
    static bool isDirectory(const ResolvedPath& path);
    // Only the user, cache and tmp areas are ever written by script.
    static bool isWritable(const ResolvedPath& path);
    static ByteBuffer readResolved(const ResolvedPath& path, bool raw);
    // The same read, telling a failure from an empty file: false when the file could not be
    // read whole (a package entry that is damaged or past the decompression limits, a disk
    // file that cannot be opened, an invalid path); `out` is empty then.
    static bool readResolved(const ResolvedPath& path, bool raw, ByteBuffer& out);
    // None for ".js" files (script sources are never described) and for
    // what is neither file nor directory.
    static std::optional<FileStat> statResolved(const ResolvedPath& path);

    // Symbolic links are removed, never followed, so a recursive removal
    // stays inside the tree it was given.
    static bool removePath(const std::string& diskPath, bool recursive);
    static std::string parentDirectoryOf(std::string_view path);
    static bool makeParentDirectory(const std::string& path);

    // A real file for a package resource (audio, fonts): copies it out.
    static std::string getStaticFileDiskPath(const std::string& path);
    static std::string toDiskPath(const std::string& path);
    // "tmp_<counter><seconds><microseconds><extension>" in the tmp area; the
    // file is not made. An extension holding "/" or NUL is dropped.
    static void makeTempFilePath(std::string* diskPath, std::string* virtualPath, std::string_view extension);

    // Back to the state before init.
    static void resetForTesting();
};

// Copies a package entry to the package directory (again on every call).
bool staticUnzipFile(const std::string& name, std::string* diskPath);

} // namespace ostrel
