#include "platform/ui/Animation.h"

namespace ostrel::platform {

namespace {

struct Record {
    double lastDuration = 0;
    int count = 0;
};

Record& record()
{
    static Record r;
    return r;
}

} // namespace

void Animation::animateWithDuration(double duration, const std::function<void()>& changes)
{
    record().lastDuration = duration;
    ++record().count;
    if (changes)
        changes();
}

double Animation::lastDuration()
{
    return record().lastDuration;
}

int Animation::count()
{
    return record().count;
}

void Animation::resetForTesting()
{
    record() = {};
}

} // namespace ostrel::platform
