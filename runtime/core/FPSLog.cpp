/*
 * Holds log lines in order of arrival and draws the shown ones through a single label. sendLog
 * stamps a line with the log clock; update advances that clock from frame time, drops expired
 * lines from the front and lets fill use the room gained. m_displayCount and m_height must match
 * the entries marked shown, so each change to the flag adjusts both before refreshLabel runs.
 */
#include "runtime/core/FPSLog.h"

#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

FPSLog::FPSLog(const std::shared_ptr<platform::View>& superView, float textSize, std::int32_t offset,
               std::int64_t durationSeconds)
    : m_duration(durationSeconds)
    , m_y(offset)
    , m_maxHeight(static_cast<float>(superView->frame().height() - offset))
    , m_textSize(textSize)
{
    m_logArray.reserve(20);
    m_label = std::make_shared<platform::Label>(platform::Rect(m_x, m_y, 0, 0));
    m_label->setBackgroundColor({0, 0, 0, 0.5f});
    m_label->setNumberOfLines(0);
    m_label->setFontSize(textSize);
    m_label->setAttributedText({});
    superView->addSubview(m_label);
}

void FPSLog::sendLog(const std::string& text, int type)
{
    addLog(FPSLogItem(text, type, m_timeStamp, m_textSize));
}

void FPSLog::addLog(FPSLogItem item)
{
    float height = item.height();
    m_logArray.push_back({std::move(item), false});
    if (m_height + height <= m_maxHeight) {
        // A line that fits is shown at once, even while an older, taller one
        // still waits; the label lists shown lines in the order they came.
        m_logArray.back().shown = true;
        ++m_displayCount;
        m_height += height;
        refreshLabel();
    }
}

bool FPSLog::fill()
{
    bool changed = false;
    for (Entry& entry : m_logArray) {
        if (entry.shown)
            continue;
        // Stops at the first line that does not fit, even if a later one would. A line taller than
        // the whole panel therefore holds up this loop until it expires.
        if (m_height + entry.item.height() > m_maxHeight)
            break;
        entry.shown = true;
        ++m_displayCount;
        m_height += entry.item.height();
        changed = true;
    }
    return changed;
}

void FPSLog::update(double dt)
{
    // A frame time that is not a number would stop the log clock for good.
    if (!(dt > 0))
        dt = 0;
    // With the step capped at 1 and the remainder below 1, the sum stays under 2, so one
    // subtraction is enough. A remainder of 0.7 and a 3 second frame give 1.7: one tick, 0.7 left.
    m_dt += std::min(dt, 1.0);
    if (m_dt < 1)
        return;
    m_dt -= 1;
    ++m_timeStamp;
    if (m_logArray.empty())
        return;

    bool changed = false;
    // sendLog's stamps do not decrease, so the oldest line is at the front. With a duration of 5,
    // a line stamped 3 goes at tick 8.
    while (!m_logArray.empty() && m_timeStamp - m_logArray.front().item.timeStamp() >= m_duration) {
        // A line can expire while still waiting; it never took any height, so none is given back.
        if (m_logArray.front().shown) {
            --m_displayCount;
            m_height -= m_logArray.front().item.height();
        }
        m_logArray.erase(m_logArray.begin());
        changed = true;
    }
    if (m_displayCount == 0)
        m_height = 0; // no rounding left behind once nothing is shown
    // fill comes first in the expression because the other order would skip it whenever a line had
    // expired.
    changed = fill() || changed;
    if (changed)
        refreshLabel();
}

void FPSLog::refreshLabel()
{
    platform::AttributedString text;
    float width = 0;
    for (const Entry& entry : m_logArray) {
        if (!entry.shown)
            continue;
        text.append(entry.item.logText());
        width = std::max(width, entry.item.width());
    }
    m_width = width;
    m_label->setAttributedText(text);
    m_label->setFrame(platform::Rect(m_x, m_y, m_width, m_height));
}

void FPSLog::removeAllViews()
{
    m_label->removeFromSuperview();
}

} // namespace ostrel
