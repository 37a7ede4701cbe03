#pragma once

// Stands in for the app's sandbox container: Library, Documents and tmp under
// one root, OSTREL_HOME or else $HOME/.ostrel. Directories are made on first use.

#include <string>

namespace ostrel::platform {

class Container {
public:
    static std::string rootDirectory();
    static std::string libraryDirectory();
    static std::string documentsDirectory();
    static std::string tmpDirectory();

    // An empty path returns to the environment's choice.
    static void setRootForTesting(const std::string& path);
};

} // namespace ostrel::platform
