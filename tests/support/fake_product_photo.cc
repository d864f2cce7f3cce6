/*
 * Answers photo picks and label readings from what a test has queued or set. A pick consumes one
 * queued answer, while a held recognition parks its coroutine handle in waiters_ until release()
 * resumes it.
 */
#include "tests/support/fake_product_photo.h"

namespace morvane::testing {

Task<std::optional<std::string>> FakeImagePicker::pickImage(PhotoSource source, int quality,
                                                            int maxWidth) {
  asked.push_back(source);
  this->quality = quality;
  this->maxWidth = maxWidth;
  if (answers.empty()) co_return std::nullopt;
  Pick pick = answers.front();
  answers.pop_front();
  if (pick.fails) throw std::runtime_error("the camera failed");
  co_return pick.path;
}

Task<std::vector<LabelTextBox>> FakeLabelOcrService::recognize(std::string imagePath) {
  paths.push_back(imagePath);
  if (hold) {
    struct Wait {
      FakeLabelOcrService* self;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) { self->waiters_.push_back(h); }
      void await_resume() const noexcept {}
    };
    co_await Wait{this};
  }
  // Read after the wait, so a held recognition answers with the boxes set by the time it is
  // resumed.
  co_return boxes;
}

void FakeLabelOcrService::release() {
  // Moved out first, because a resumed coroutine may start another held recognition, which appends
  // to waiters_ and would invalidate this loop's iterators.
  std::vector<std::coroutine_handle<>> waiters = std::move(waiters_);
  waiters_.clear();
  for (auto h : waiters) h.resume();
}

}  // namespace morvane::testing
