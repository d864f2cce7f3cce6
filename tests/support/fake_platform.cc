/*
 * Suspends each NFC read until finish() or cancel() stores an outcome and posts the resume to the
 * event loop; the timeout is ignored.
 */
#include "tests/support/fake_platform.h"

#include <utility>

#include "app/core/event_loop.h"

namespace morvane::testing {

namespace {
struct ReadAwaiter {
  std::coroutine_handle<>* slot;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { *slot = h; }
  void await_resume() const noexcept {}
};
}  // namespace

Task<NfcReadOutcome> FakeNfcService::readTag(std::chrono::milliseconds) {
  ++reads;
  cancelled = false;
  outcome_.reset();
  ReadAwaiter awaiter{&waiter_};
  co_await awaiter;
  co_return outcome_.value_or(NfcReadOutcome{NfcReadStatus::cancelled, std::nullopt, ""});
}

void FakeNfcService::cancel() {
  // Set even when no read is waiting.
  cancelled = true;
  finish({NfcReadStatus::cancelled, std::nullopt, ""});
}

void FakeNfcService::finish(NfcReadOutcome outcome) {
  // With no read waiting nothing is stored, so a second finish() cannot replace the first outcome.
  if (!waiter_) return;
  outcome_ = std::move(outcome);
  auto waiter = std::exchange(waiter_, {});
  // From the loop, as the real reader answers.
  postToMain([waiter] { waiter.resume(); });
}

}  // namespace morvane::testing
