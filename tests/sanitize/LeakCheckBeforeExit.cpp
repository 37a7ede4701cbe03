// The leak check runs once every test has ended, while the process is still whole. Left to
// the end of exit it meets threads that the exit itself is taking down (the GL driver's,
// detached workers ending), and the tracer that stops them can fault on one caught halfway
// out: a test run that passed then fails without a leak. What the tests left behind is as
// unreachable now as it would be then.

#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckBeforeExit : public ::testing::Environment {
public:
    void TearDown() override { __lsan_do_leak_check(); }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new LeakCheckBeforeExit);

} // namespace
