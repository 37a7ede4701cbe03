#pragma once

// Stands in for a user-centre page that has no screen of its own yet: a titled empty page
// that records what its opener handed it, so the pages that open it can be followed. It is
// registered only under identifiers no real page has claimed.

#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <string>

namespace ostrel::channel {

class CVSuPlaceholderVC : public platform::ViewController {
public:
    explicit CVSuPlaceholderVC(std::string identifier)
        : m_identifier(std::move(identifier))
    {
    }
    const std::string& identifier() const { return m_identifier; }

    // What the opener set: switches of the page (a bill's mode) and the block a list page runs
    // when an entry is read.
    std::map<std::string, bool> flags;
    std::function<void()> refreshBlock;

protected:
    void viewDidLoad() override;

private:
    std::string m_identifier;
};

} // namespace ostrel::channel
