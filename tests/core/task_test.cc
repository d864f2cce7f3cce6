/*
 * Checks the coroutine task type: when its body starts, how values and errors reach the awaiter,
 * and which thread runs what. Background jobs run on another thread, and the awaiting task
 * continues on the main one while runUntilDone or pumpUntil turns the event loop. Coroutine
 * lambdas take what they need as parameters, since captures would stay in the lambda object and
 * not in the coroutine frame.
 */
#include "app/core/task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app/core/event_loop.h"
#include "app/core/log.h"

namespace morvane {
namespace {

// With depth 5 the error starts in the sixth frame and is rethrown at five co_await points; no
// addition takes place.
Task<int> failsDeep(int depth) {
  if (depth == 0) throw std::runtime_error("bottom failed");
  co_return co_await failsDeep(depth - 1) + 1;
}

Task<int> addOnWorker(int a, int b) {
  auto sum = background([a, b] { return a + b; });
  co_return co_await std::move(sum);
}

TEST(TaskTest, ExceptionTravelsUpThroughNestedTasks) {
  try {
    runUntilDone(failsDeep(5));
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bottom failed");
  }
}

TEST(TaskTest, TaskIsLazyUntilAwaited) {
  bool ran = false;
  auto make = [](bool* flag) -> Task<void> {
    *flag = true;
    co_return;
  };
  auto task = make(&ran);
  EXPECT_FALSE(ran);
  runUntilDone(std::move(task));
  EXPECT_TRUE(ran);
}

TEST(TaskTest, BackgroundWorkResumesOnTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  auto check = [](std::thread::id main) -> Task<bool> {
    // The job may write here by reference: the variable lives in the coroutine frame, which stays
    // suspended until the job is done.
    std::thread::id worker;
    auto note = background([&worker] { worker = std::this_thread::get_id(); });
    co_await std::move(note);
    co_return worker != main && std::this_thread::get_id() == main;
  };
  EXPECT_TRUE(runUntilDone(check(mainThread)));
  EXPECT_EQ(runUntilDone(addOnWorker(2, 3)), 5);
}

TEST(TaskTest, BackgroundErrorReachesTheAwaiter) {
  auto failing = []() -> Task<void> {
    co_await background([]() -> int { throw std::invalid_argument("disk gone"); });
  };
  EXPECT_THROW(runUntilDone(failing()), std::invalid_argument);
}

TEST(TaskTest, SerialExecutorKeepsOrderAndItsOwnThread) {
  SerialExecutor worker("test-worker");
  auto run = [](SerialExecutor* w) -> Task<std::vector<int>> {
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
      // A job on a foreign thread yields -1, so the one expected list checks both the order and
      // the thread.
      auto job = runOn(*w, [i, w] { return w->isCurrentThread() ? i : -1; });
      const int ran = co_await std::move(job);
      order.push_back(ran);
    }
    co_return order;
  };
  EXPECT_EQ(runUntilDone(run(&worker)), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TaskTest, SpawnLogsAnEscapedErrorInsteadOfLosingIt) {
  std::vector<std::string> lines;
  auto previous = setLogSink([&lines](const std::string& line) { lines.push_back(line); });
  bool done = false;
  auto failing = [](bool* flag) -> Task<void> {
    // Suspending first makes the error escape when the event loop resumes the task, after spawn()
    // has returned.
    co_await background([] {});
    *flag = true;
    throw std::runtime_error("boom");
  };
  spawn(failing(&done), "probe");
  // A spawned task has no awaiter, so its log line is the sign that it ended.
  ASSERT_TRUE(pumpUntil([&] { return !lines.empty(); }));
  setLogSink(previous);
  EXPECT_TRUE(done);
  EXPECT_EQ(lines.front(), "[TASK] probe failed: boom");
}

}  // namespace
}  // namespace morvane
