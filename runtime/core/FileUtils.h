#pragma once

// The runtime's single entry to files: the work directory (the game's root),
// the mounted packages that shadow the bundle's resources, and the key of
// enciphered packages. Relative paths name resources (packages first, then
// the bundle); absolute paths name files on disk. Text reads come back as
// UTF-8 with any byte-order mark removed.
//
// Process-wide. The work directory and key are set on the main thread at
// start; every other operation may run on any thread. Failures are results
// (false, an empty buffer); nothing throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/ByteBuffer.h"
#include "runtime/core/ZipArchive.h"

namespace ostrel {

class PackageList;

class FileUtils {
public:
    // Empties the work directory and the package key.
    static void reset();
    static void setWorkDirectory(const std::string& path);
    static std::string getWorkDirectory();
    // The value of the "encKey" option; a secret, never logged.
    static void setPackageKey(const std::string& key);

    // charset: what the bytes are in when they carry no byte-order mark;
    // null or empty means UTF-8. Packaged files are returned unchanged.
    static ByteBuffer readFile(const std::string& path, bool raw = false, const char* charset = nullptr);
    // What readFile makes of a file's bytes when not raw; `name` only names them in a log line.
    static ByteBuffer decodeText(ByteBuffer bytes, const char* charset, const std::string& name);
    static ByteBuffer readFromPackages(const std::string& name);
    static bool fileExists(const std::string& path);
    static bool packageContains(const std::string& name);
    static bool isDirectory(const std::string& path);

    static bool writeFile(const std::string& path, const void* bytes, std::size_t length);
    // Absolute paths only; the file is made when missing.
    static bool appendFile(const std::string& path, const void* bytes, std::size_t length);
    // A file or an empty directory.
    static bool removeFile(const std::string& path);
    static bool renameFile(const std::string& from, const std::string& to);
    static bool makeDirectories(const std::string& path);
    // The directory before the last "/"; false for a bare name or a name
    // directly under "/".
    static bool createParentDirectory(const std::string& filePath);

    // With the package key.
    static bool mountPackage(const std::string& path, const std::string& requiredEntry = {});
    // The same over a package's bytes already in memory.
    static bool mountPackageBytes(ByteBuffer bytes, const std::string& requiredEntry = {});
    static void unmountAll();
    static PackageEntryInfo statInPackages(const std::string& name);

    static PackageList& packages();

    // A relative resource name made plain ("a/./b" -> "a/b"); false when it
    // would climb above its root, is absolute, or holds a NUL.
    static bool normaliseRelativePath(std::string_view path, std::string& out);
    // Whether `realPath` (already resolved, symlinks and all) lies below
    // `root`, which is resolved here; false for an empty or missing root.
    static bool isInsideDirectory(const std::string& realPath, const std::string& root);
};

} // namespace ostrel
