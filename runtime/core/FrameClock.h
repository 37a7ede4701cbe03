#pragma once

// The frame time: how far the display link's timestamp moved since the frame before. The
// frame loop hands it to timers, media, touches and the splash, so frames that a test steps
// are time that it steps, on any build and under any load; the frame-rate counters measure
// real time on their own, for what the board shows.
// After a reset the next frame only takes its timestamp and keeps the duration of the frame
// before: the first frame after a start runs with 0, the first after a resume with the last
// frame's time before the pause, so a pause never reaches the timers as one long step.
// Main thread.

namespace ostrel {

class FrameClock {
public:
    // Answers the new frame time in seconds. A timestamp behind the last one (the display
    // switched clocks) starts a new measurement, as a reset does.
    double tick(double timestamp)
    {
        if (m_started && timestamp >= m_last)
            m_delta = timestamp - m_last;
        m_last = timestamp;
        m_started = true;
        return m_delta;
    }
    void reset() { m_started = false; }
    double delta() const { return m_delta; }

private:
    double m_last = 0;
    double m_delta = 0;
    bool m_started = false;
};

} // namespace ostrel
