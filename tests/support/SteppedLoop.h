// Makes the test's thread the main thread, starts from an empty main loop and puts display links
// on stepped refreshes, so a test drives frames by hand; leaves an empty loop behind.
#pragma once

#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"

namespace ostrel::test {

class SteppedLoop {
public:
    SteppedLoop()
    {
        platform::RunLoop::main().bindToCurrentThread();
        platform::RunLoop::main().resetForTesting();
        platform::DisplayLink::setStepped(true);
    }
    ~SteppedLoop() { platform::RunLoop::main().resetForTesting(); }
    SteppedLoop(const SteppedLoop&) = delete;
    SteppedLoop& operator=(const SteppedLoop&) = delete;

    // Each refresh fires the due display links, then runs one turn of the main loop.
    void step(int refreshes = 1) { platform::DisplayLink::stepRefreshes(refreshes); }
    // Runs the work queued for the main thread without a refresh.
    bool runOnce() { return platform::RunLoop::main().runOnce(); }
};

}
