#pragma once

// What the edit-box host asks of the control it has open: the one-line field
// and the multi-line view both answer it.

#include "platform/ui/Color.h"

#include <cstdint>
#include <string>

namespace ostrel {

namespace platform {
class TextInputView;
}

class OstrelInputEditDelegate {
public:
    virtual ~OstrelInputEditDelegate() = default;

    // View coordinates and font size; returnType is passed along and unused by both controls.
    virtual void startEditWithX(double x, double y, double width, double height, float textSize,
                                const platform::Color& textColor, std::int32_t maxLength, std::int32_t returnType) = 0;
    virtual void setTextAlignment(int alignment) = 0;
    virtual void setText(const std::string& text) = 0;
    // "password", "tel" or anything else.
    virtual void setInputType(const std::string& type) = 0;
    virtual void updateBoundWithY(float y, float height) = 0;
    virtual void updateTextColor(const platform::Color& color) = 0;
    virtual void updateConfig() = 0;

    // The control itself.
    virtual platform::TextInputView& editView() = 0;
};

} // namespace ostrel
