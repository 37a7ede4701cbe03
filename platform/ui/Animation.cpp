/*
 * Applies changes at once and keeps a list of animations that end later. animateWithDuration makes
 * its animation the one being built while the block runs, so view setters that reach noteChange
 * add their properties to it; only then does it join the running list and get a timer. The timer
 * and the interruptions both go through finish, which takes the animation off the list by id. All
 * of this shares the single record returned by record().
 */
#include "platform/ui/Animation.h"

#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel::platform {

namespace {

// A view by address and by owner: a view made where a dead one was is another view.
struct ViewKey {
    const View* view = nullptr;
    std::weak_ptr<const View> owner;

    bool is(const View& other) const
    {
        // Owners are the same when neither orders before the other, which still works once the
        // first view has died. Views not held by a shared_ptr give empty owners, so for them only
        // the address decides.
        std::weak_ptr<const View> otherOwner = other.weak_from_this();
        return view == &other && !owner.owner_before(otherOwner) && !otherOwner.owner_before(owner);
    }
};

struct Entry {
    ViewKey key;
    Animation::Property property;
};

struct Running {
    std::uint64_t id = 0;
    std::vector<Entry> properties;
    Animation::Completion completion;
    std::shared_ptr<RunLoopTimer> timer;
};

struct Record {
    double lastDuration = 0;
    Animation::Options lastOptions;
    int count = 0;
    std::uint64_t nextId = 1;
    std::vector<std::shared_ptr<Running>> running;
    // The animation whose changes block is running now.
    std::shared_ptr<Running> building;
};

Record& record()
{
    static Record r;
    return r;
}

void finish(std::uint64_t id, bool finished)
{
    auto& running = record().running;
    auto found = std::find_if(running.begin(), running.end(), [id](const auto& r) { return r->id == id; });
    // An id that has already ended is not found, so a completion is handed on at most once.
    if (found == running.end())
        return;
    // Taken off the list before the completion runs, as that may start another animation and
    // change the vector.
    std::shared_ptr<Running> animation = std::move(*found);
    running.erase(found);
    if (animation->timer)
        animation->timer->invalidate();
    Animation::Completion completion = std::move(animation->completion);
    if (!completion)
        return;
    if (finished)
        completion(true);
    else
        // As on the phone, an interrupted animation hears of it after the interrupting call.
        dispatchMain([completion = std::move(completion)] { completion(false); });
}

template<typename Match>
void interruptWhere(Match match)
{
    // Ids are gathered first because finish erases from the list being walked. One matching
    // property ends the whole animation, including its other views.
    std::vector<std::uint64_t> ids;
    for (const auto& animation : record().running) {
        if (std::any_of(animation->properties.begin(), animation->properties.end(), match))
            ids.push_back(animation->id);
    }
    for (std::uint64_t id : ids)
        finish(id, false);
}

} // namespace

void Animation::animateWithDuration(double duration, const std::function<void()>& changes, Completion completion)
{
    animateWithDuration(duration, Options {}, changes, std::move(completion));
}

void Animation::animateWithDuration(double duration, const Options& options, const std::function<void()>& changes,
                                    Completion completion)
{
    Record& r = record();
    // A nested call overwrites these: after a 0.3 second block holding a 0.1 second one,
    // lastDuration gives 0.1.
    r.lastDuration = duration;
    r.lastOptions = options;
    ++r.count;
    auto animation = std::make_shared<Running>();
    animation->id = r.nextId++;
    animation->completion = std::move(completion);
    std::shared_ptr<Running> outer = std::exchange(r.building, animation);
    if (changes)
        changes();
    r.building = outer;
    r.running.push_back(animation);
    const std::uint64_t id = animation->id;
    // Negative values count as zero: duration -1 with delay 0.5 ends after 0.5 seconds.
    const double seconds = std::max(duration, 0.0) + std::max(options.delay, 0.0);
    auto interval = std::chrono::duration_cast<RunLoopTimer::Duration>(std::chrono::duration<double>(seconds));
    // The callback holds the id, not the animation, which owns the timer and would otherwise form
    // a cycle with it.
    animation->timer = RunLoopTimer::schedule(interval, false, [id](RunLoopTimer&) { finish(id, true); });
}

double Animation::lastDuration()
{
    return record().lastDuration;
}

Animation::Options Animation::lastOptions()
{
    return record().lastOptions;
}

int Animation::count()
{
    return record().count;
}

int Animation::runningCount()
{
    return static_cast<int>(record().running.size());
}

bool Animation::isAnimating(const View& view, Property property)
{
    return std::any_of(record().running.begin(), record().running.end(), [&](const auto& animation) {
        return std::any_of(animation->properties.begin(), animation->properties.end(),
                           [&](const Entry& entry) { return entry.property == property && entry.key.is(view); });
    });
}

void Animation::noteChange(const View& view, Property property)
{
    Record& r = record();
    if (!r.building)
        return;
    auto matches = [&view, property](const Entry& entry) { return entry.property == property && entry.key.is(view); };
    // The animation being built is not in the running list yet, so a second change of the property
    // in one block does not interrupt it.
    interruptWhere(matches);
    auto& properties = r.building->properties;
    if (std::none_of(properties.begin(), properties.end(), matches))
        properties.push_back({{&view, view.weak_from_this()}, property});
}

void Animation::interrupt(const View& view)
{
    interruptWhere([&view](const Entry& entry) { return entry.key.is(view); });
}

void Animation::interruptAllForTesting()
{
    std::vector<std::uint64_t> ids;
    for (const auto& animation : record().running)
        ids.push_back(animation->id);
    for (std::uint64_t id : ids)
        finish(id, false);
}

void Animation::resetForTesting()
{
    Record& r = record();
    // Completions are dropped unrun. Ids start from 1 again, so an old timer left alive could end
    // a new animation with the same id.
    for (const auto& animation : r.running) {
        if (animation->timer)
            animation->timer->invalidate();
    }
    r = {};
}

} // namespace ostrel::platform
