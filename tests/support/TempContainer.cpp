/*
 * Makes a unique directory with mkdtemp, installs it as the container root, and clears that root
 * before deleting the tree.
 */
#include "tests/support/TempContainer.h"

#include "platform/app/Container.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace ostrel::test {

TempContainer::TempContainer()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-container-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary container");
    m_path = pattern;
    platform::Container::setRootForTesting(m_path);
}

TempContainer::~TempContainer()
{
    platform::Container::setRootForTesting({});
    // With an error code, a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

} // namespace ostrel::test
