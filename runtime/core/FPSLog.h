#pragma once

// The FPS board's log panel: a translucent label under the rates where short
// coloured lines stay for a number of seconds of frame time. Lines that do not
// fit below the ones shown wait hidden until older lines expire and make room.
// Main thread only.

#include "runtime/core/FPSLogItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

namespace platform {
class Label;
class View;
}

class FPSLog {
public:
    // The panel sits offset points down the view and may grow to the view's bottom.
    FPSLog(const std::shared_ptr<platform::View>& superView, float textSize, std::int32_t offset,
           std::int64_t durationSeconds);

    void sendLog(const std::string& text, int type);
    void addLog(FPSLogItem item);
    // Frame time in seconds; the log clock advances at most one second per call.
    void update(double dt);
    void removeAllViews();

    const std::shared_ptr<platform::Label>& label() const { return m_label; }
    std::int32_t displayCount() const { return m_displayCount; }
    std::size_t itemCount() const { return m_logArray.size(); }
    std::int64_t timeStamp() const { return m_timeStamp; }

private:
    struct Entry {
        FPSLogItem item;
        bool shown = false;
    };

    // Shows waiting lines, oldest first, while the next one fits.
    bool fill();
    // The label's text and frame from the lines shown, so text and lines never disagree.
    void refreshLabel();

    std::vector<Entry> m_logArray;
    std::int32_t m_displayCount = 0;
    std::int64_t m_timeStamp = 0;
    double m_dt = 0;
    std::int64_t m_duration;
    std::shared_ptr<platform::Label> m_label;
    std::int32_t m_x = 0;
    std::int32_t m_y;
    float m_width = 0;
    float m_height = 0;
    float m_maxHeight;
    float m_textSize;
};

} // namespace ostrel
