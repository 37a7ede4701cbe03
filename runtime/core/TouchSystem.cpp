/*
 * Keeps one record per finger and turns touch batches into Begin, Move, End, Cancel and Tap
 * deliveries. Each batch is first scaled to points in place, then its keys are matched to records,
 * whose index is the id the script sees. Moves are timed against a budget; when it runs out they
 * are only noted in the records, and update() sends them in one call at the next frame. start()
 * has to come first, since the batch handlers and update() return at once while the system is
 * disabled.
 */
#include "runtime/core/TouchSystem.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/NativeContext.h"

#include <chrono>
#include <cmath>

namespace ostrel {

TouchSystem::TouchSystem(NativeContext* context)
    : m_nativeContext(context)
{
}

bool TouchSystem::start()
{
    m_enabled = true;
    m_activeCount = 0;
    m_singleTouch = false;
    m_deferMoves = false;
    m_moveBudgetMs = kMoveBudgetMs;
    // Ids start again from 0, and fingers still down are forgotten without a Cancel.
    m_records.clear();
    return true;
}

std::int64_t TouchSystem::nowMicros() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TouchSystem::deliver(int type, int count, const std::int64_t* ids, const float* xs, const float* ys)
{
    // A test dispatch takes precedence; with neither target the touch is dropped.
    if (m_dispatch)
        m_dispatch(type, count, ids, xs, ys);
    else if (m_nativeContext)
        m_nativeContext->dispatchTouch(type, count, ids, xs, ys);
}

void TouchSystem::deliverOne(int type, std::int64_t id, float x, float y)
{
    deliver(type, 1, &id, &x, &y);
}

void TouchSystem::deliverMoves(int count, const std::int64_t* ids, const float* xs, const float* ys)
{
    std::int64_t before = nowMicros();
    deliver(Move, count, ids, xs, ys);
    // A delivery that takes 2500 microseconds turns a budget of 10 into 7.5. The result may fall
    // below zero.
    m_moveBudgetMs -= static_cast<double>(nowMicros() - before) / 1000.0;
}

TouchSystem::TouchRecord* TouchSystem::findOrAdd(const void* key, bool create, bool* made)
{
    if (made)
        *made = false;
    TouchRecord* firstFree = nullptr;
    for (TouchRecord& record : m_records) {
        if (record.active && record.touchKey == key)
            return &record;
        // Remembers the lowest free slot while the search for the key goes on. With 0, 1 and 2
        // down, lifting 1 makes the next finger 1 again.
        if (!record.active && !firstFree)
            firstFree = &record;
    }
    if (!create)
        return nullptr;
    if (!firstFree) {
        TouchRecord fresh;
        // Records are never erased one by one, so the id stays equal to the index. Growing the
        // vector invalidates record pointers obtained earlier.
        fresh.id = static_cast<std::int64_t>(m_records.size());
        m_records.push_back(fresh);
        firstFree = &m_records.back();
    }
    firstFree->active = true;
    firstFree->movePending = false;
    firstFree->touchKey = key;
    ++m_activeCount;
    if (made)
        *made = true;
    return firstFree;
}

void TouchSystem::toPoints(TouchSet& set) const
{
    // The metrics never hold a ratio that is not positive.
    float inverse = 1.0f / DisplayMetrics::getDevicePixelRatio();
    for (std::int32_t i = 0; i < set.count; ++i) {
        // Changes the set itself, so a batch may pass through here only once. At ratio 2, pixel
        // 300 becomes point 150.
        set.xs[i] *= inverse;
        set.ys[i] *= inverse;
    }
}

void TouchSystem::begin(TouchRecord& record, TouchSet& set, int index)
{
    // The extent starts as a single point; widen() relies on min never exceeding max when it tests
    // only one side.
    record.x = record.minX = record.maxX = set.xs[index];
    record.y = record.minY = record.maxY = set.ys[index];
    record.movePending = false;
    record.beginTimestamp = set.timestamps[index];
    set.ids[index] = record.id;
    deliver(Begin, 1, &set.ids[index], &set.xs[index], &set.ys[index]);
}

void TouchSystem::widen(TouchRecord& record, float x, float y)
{
    if (x < record.minX)
        record.minX = x;
    else if (x > record.maxX)
        record.maxX = x;
    if (y < record.minY)
        record.minY = y;
    else if (y > record.maxY)
        record.maxY = y;
}

void TouchSystem::touchesBegan(TouchSet& set)
{
    if (!m_enabled)
        return;
    toPoints(set);
    for (std::int32_t i = 0; i < set.count; ++i) {
        TouchRecord* record = findOrAdd(set.keys[i], true);
        begin(*record, set, i);
    }
    // Judged after the whole batch, so two fingers landing together are not single. Lifting one of
    // them does not set it again; that takes a new touch beginning while no other finger is down.
    m_singleTouch = m_activeCount == 1;
}

void TouchSystem::touchesMoved(TouchSet& set)
{
    if (!m_enabled)
        return;
    toPoints(set);
    // Decided before the batch, so the batch that overspends still goes out whole and the
    // following ones wait. Deferral then lasts until update().
    m_deferMoves = m_deferMoves || m_moveBudgetMs <= 0;
    int kept = 0;
    for (std::int32_t j = 0; j < set.count; ++j) {
        bool made = false;
        TouchRecord* record = findOrAdd(set.keys[j], true, &made);
        float x = set.xs[j];
        float y = set.ys[j];
        if (made) {
            // A finger never seen down: script gets its begin, not a move.
            begin(*record, set, j);
            continue;
        }
        if (m_deferMoves) {
            // The position stored below replaces any earlier one, so only the latest survives to
            // the next frame.
            record->movePending = true;
        } else if (std::fabs(x - record->x) >= 0.01f || std::fabs(y - record->y) >= 0.01f) {
            // Entries before j are spent, so the kept moves compact into the set itself.
            set.ids[kept] = record->id;
            set.xs[kept] = x;
            set.ys[kept] = y;
            ++kept;
        } else {
            // The stored position is left alone, so slow drift adds up: three steps of 0.004 make
            // 0.012 and the third is delivered. The extent still grows for the tap test.
            widen(*record, x, y);
            continue;
        }
        record->x = x;
        record->y = y;
        widen(*record, x, y);
    }
    if (kept > 0 && !m_deferMoves)
        deliverMoves(kept, set.ids, set.xs, set.ys);
}

void TouchSystem::touchesEnded(TouchSet& set)
{
    lift(set, End);
}

void TouchSystem::touchesCancelled(TouchSet& set)
{
    lift(set, Cancel);
}

void TouchSystem::lift(TouchSet& set, Type type)
{
    if (!m_enabled)
        return;
    toPoints(set);
    for (std::int32_t i = 0; i < set.count; ++i) {
        TouchRecord* record = findOrAdd(set.keys[i], false);
        // A finger with no active record gets no End or Cancel, so the script never sees one
        // without its Begin.
        if (!record)
            continue;
        float x = set.xs[i];
        float y = set.ys[i];
        // The lifting point counts towards the extent, so this must come before the tap test.
        if (type == End)
            widen(*record, x, y);
        deliverOne(type, record->id, x, y);
        // Only a finger that ended, not one cancelled, can have been a tap.
        if (type == End && set.timestamps[i] - record->beginTimestamp < 0.5 && m_singleTouch
            && record->maxX - record->minX < 10 && record->maxY - record->minY < 10)
            deliverOne(Tap, record->id, x, y);
        // Freed only after both deliveries, so the Tap carries the same id as its End.
        record->active = false;
        --m_activeCount;
    }
}

void TouchSystem::update(float)
{
    if (!m_enabled)
        return;
    // Renewed before the held moves go out, so they are charged to the new frame: if they take 4
    // ms, 6 remain.
    m_moveBudgetMs = kMoveBudgetMs;
    if (!m_deferMoves)
        return;
    m_deferMoves = false;
    std::vector<std::int64_t> ids;
    std::vector<float> xs;
    std::vector<float> ys;
    for (TouchRecord& record : m_records) {
        // A finger lifted while its move was waiting is skipped; its End already carried the final
        // position.
        if (!record.active || !record.movePending)
            continue;
        record.movePending = false;
        ids.push_back(record.id);
        xs.push_back(record.x);
        ys.push_back(record.y);
    }
    if (!ids.empty())
        deliverMoves(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
}

void TouchSystem::cancelAll()
{
    for (TouchRecord& record : m_records) {
        if (!record.active)
            continue;
        record.active = false;
        // No batch comes with this, so the last stored position is sent.
        deliverOne(Cancel, record.id, record.x, record.y);
    }
    m_deferMoves = false;
    m_activeCount = 0;
}

} // namespace ostrel
