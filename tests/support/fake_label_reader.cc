/*
 * Records image paths and answers with boxes, parking the coroutine first when hold is set.
 */
#include "tests/support/fake_label_reader.h"

namespace morvane::testing {

Task<std::vector<LabelTextBox>> FakeLabelOcrService::recognize(std::string imagePath) {
  paths.push_back(imagePath);
  if (hold) {
    struct Wait {
      FakeLabelOcrService* self;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) { self->waiters_.push_back(h); }
      void await_resume() const noexcept {}
    };
    Wait released{this};
    co_await released;
  }
  co_return boxes;
}

void FakeLabelOcrService::release() {
  // Moved out first, so a resumed caller that starts another held recognition is not resumed in
  // this loop.
  std::vector<std::coroutine_handle<>> waiters = std::move(waiters_);
  waiters_.clear();
  for (auto h : waiters) h.resume();
}

}  // namespace morvane::testing
