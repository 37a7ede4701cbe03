#pragma once

// Stands in for a user-centre page that has no screen of its own yet: a titled empty page,
// registered only under identifiers no real page has claimed.

#include "platform/ui/ViewController.h"

#include <string>

namespace ostrel::channel {

class CVSuPlaceholderVC : public platform::ViewController {
public:
    explicit CVSuPlaceholderVC(std::string identifier)
        : m_identifier(std::move(identifier))
    {
    }
    const std::string& identifier() const { return m_identifier; }

protected:
    void viewDidLoad() override;

private:
    std::string m_identifier;
};

} // namespace ostrel::channel
