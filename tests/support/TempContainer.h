#pragma once

// Points the app container at a fresh temporary directory for the life of the
// object and removes the directory afterwards, so tests never touch $HOME.

#include <string>

namespace ostrel::test {

class TempContainer {
public:
    TempContainer();
    ~TempContainer();
    TempContainer(const TempContainer&) = delete;
    TempContainer& operator=(const TempContainer&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace ostrel::test
