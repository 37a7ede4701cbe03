#pragma once

// A button that shows its image above its title, the two 5 points apart from the edges the
// insets move them by. awakeFromNib lays it out once the image and title are set.

#include "platform/ui/Button.h"

namespace ostrel::channel {

class KVDImageTitleBtn : public platform::Button {
public:
    using platform::Button::Button;
    void awakeFromNib();
};

} // namespace ostrel::channel
