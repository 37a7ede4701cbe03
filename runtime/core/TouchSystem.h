#pragma once

// Turns the GL view's touch batches into the script's touch calls: every
// finger gets a small stable id (the lowest free slot), positions become the
// window's points, moves under 0.01 point are dropped, a short still single
// touch also yields a tap, and script time spent on moves is held to a budget
// per frame: once a frame's budget is spent, only each finger's latest
// position is kept and delivered at the start of the next frame. Main thread.

#include "runtime/core/RuntimeSystem.h"
#include "runtime/core/TouchSet.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ostrel {

class NativeContext;

class TouchSystem : public ITouchSystem {
public:
    // Types the script receives.
    enum Type : int { Begin = 0, End = 1, Move = 2, Cancel = 3, Tap = 4 };

    using Dispatch =
        std::function<void(int type, int count, const std::int64_t* ids, const float* xs, const float* ys)>;
    // Microseconds on a monotonic clock.
    using Clock = std::function<std::int64_t()>;

    static constexpr double kMoveBudgetMs = 10.0;

    explicit TouchSystem(NativeContext* context);

    bool start() override;
    // From the GL view's four touch handlers; nothing happens before start.
    void touchesBegan(TouchSet& set);
    void touchesMoved(TouchSet& set);
    void touchesEnded(TouchSet& set);
    void touchesCancelled(TouchSet& set);
    // First step of every frame: a new move budget and the moves held back.
    void update(float dt = 0) override;
    // Cancels every finger down (the application went to the background).
    void cancelAll();

    bool enabled() const { return m_enabled; }
    std::int32_t activeCount() const { return m_activeCount; }
    bool singleTouch() const { return m_singleTouch; }
    bool deferMoves() const { return m_deferMoves; }
    double moveBudgetMs() const { return m_moveBudgetMs; }

    // Deliveries go to the native context unless a test takes them.
    void setDispatchForTesting(Dispatch dispatch) { m_dispatch = std::move(dispatch); }
    void setClockForTesting(Clock clock) { m_clock = std::move(clock); }

private:
    struct TouchRecord {
        const void* touchKey = nullptr;
        std::int64_t id = 0;
        float x = 0, y = 0;
        float minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool movePending = false;
        bool active = false;
        double beginTimestamp = 0;
    };

    // The active record of the key; with create, a free (or new) slot when
    // there is none, and made tells so.
    TouchRecord* findOrAdd(const void* key, bool create, bool* made = nullptr);
    void toPoints(TouchSet& set) const;
    void begin(TouchRecord& record, TouchSet& set, int index);
    // Ends (End) or cancels (Cancel) each finger of the set that is down.
    void lift(TouchSet& set, Type type);
    static void widen(TouchRecord& record, float x, float y);
    void deliver(int type, int count, const std::int64_t* ids, const float* xs, const float* ys);
    void deliverOne(int type, std::int64_t id, float x, float y);
    // Delivers moves and charges the time they took to the frame's budget.
    void deliverMoves(int count, const std::int64_t* ids, const float* xs, const float* ys);
    std::int64_t nowMicros() const;

    bool m_enabled = false;
    NativeContext* m_nativeContext;
    std::vector<TouchRecord> m_records;
    std::int32_t m_activeCount = 0;
    bool m_singleTouch = false;
    bool m_deferMoves = false;
    double m_moveBudgetMs = kMoveBudgetMs;
    Dispatch m_dispatch;
    Clock m_clock;
};

} // namespace ostrel
