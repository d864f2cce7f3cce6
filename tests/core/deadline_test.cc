/*
 * Checks withinDeadline, which gives a task's result as an optional that is empty when the task
 * throws or takes too long. One test uses tasks that finish at once; the other holds a fake label
 * reader past the ten seconds and releases it afterwards.
 */
#include "app/core/deadline.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/fake_clock.h"
#include "tests/support/fake_label_reader.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Runs what is ready on the default main context; the false means do not block, so the loop ends
// once nothing is ready.
void drainMainLoop() {
  while (g_main_context_iteration(nullptr, false)) {
  }
}

Task<int> answer(int value) { co_return value; }
Task<int> failing() {
  // The unreachable co_return below makes this a coroutine, so the exception belongs to the task
  // instead of leaving the call to failing().
  throw std::runtime_error("broken");
  co_return 0;
}
// The length of what the held reader answers, once released.
Task<int> heldCount(testing::FakeLabelOcrService* reader) {
  const auto boxes = co_await reader->recognize("label.jpg");
  co_return static_cast<int>(boxes.size());
}

TEST(DeadlineTest, AnAnswerInTimeIsKeptAndTheTimerCancelled) {
  testing::FakeClock clock;
  EXPECT_EQ(runUntilDone(withinDeadline(clock, seconds(10), answer(7))), 7);
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_EQ(runUntilDone(withinDeadline(clock, seconds(10), failing())), std::nullopt);
}

TEST(DeadlineTest, ALateAnswerCountsAsNoneAndIsLeftToFinish) {
  testing::FakeClock clock;
  testing::FakeLabelOcrService reader;
  reader.hold = true;
  reader.boxes = {LabelTextBox{"late"}};
  // The outer optional tells whether withinDeadline has returned, the inner whether it brought an
  // answer.
  std::optional<std::optional<int>> result;
  auto wait = [](testing::FakeClock* clock, testing::FakeLabelOcrService* reader,
                 std::optional<std::optional<int>>* out) -> Task<void> {
    *out = co_await withinDeadline(*clock, seconds(10), heldCount(reader));
  };
  spawn(wait(&clock, &reader, &result));
  clock.advance(milliseconds(9999));
  drainMainLoop();
  EXPECT_FALSE(result);
  clock.advance(milliseconds(1));
  ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  reader.release();  // the late answer lands nowhere
  drainMainLoop();
  EXPECT_EQ(reader.waiting(), 0u);
}

}  // namespace
}  // namespace morvane
