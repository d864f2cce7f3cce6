// How long any wait of a test on a state may run before the test fails.
#ifndef MORVANE_TESTS_SUPPORT_WAIT_CEILING_H_
#define MORVANE_TESTS_SUPPORT_WAIT_CEILING_H_

namespace morvane::testing {

// A ceiling, not a pause: every wait ends as soon as the state it waits for holds, so a long one
// costs a passing test nothing, and a short one fails a sound test on a machine busier than the
// one it was written on (a frame took more than 3 s, and a photo more than 5 s, on two loaded
// cores under the sanitizers). A test that hangs is ended by CTest's own limit.
inline constexpr int kWaitCeilingMs = 60000;

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_WAIT_CEILING_H_
