// Fakes of the product photo's ports: an image picker that hands over prepared files, a label
// reader whose answers the test scripts or holds back, and a scripted recognizer.
#ifndef MORVANE_TESTS_SUPPORT_FAKE_PRODUCT_PHOTO_H_
#define MORVANE_TESTS_SUPPORT_FAKE_PRODUCT_PHOTO_H_

#include <coroutine>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/catalog/label_ocr_service.h"
#include "app/services/catalog/product_photo_capture.h"
#include "app/services/catalog/text_recognizer.h"

namespace morvane::testing {

// Each pick takes the next answer: a path, nothing (cancelled), or a failure.
class FakeImagePicker : public ImagePicker {
 public:
  struct Pick {
    std::optional<std::string> path;
    bool fails = false;
  };
  bool camera = true;
  std::deque<Pick> answers;
  std::vector<PhotoSource> asked;
  int quality = 0;
  int maxWidth = 0;

  void willPick(std::string path) { answers.push_back(Pick{std::move(path), false}); }
  void willCancel() { answers.push_back(Pick{}); }
  void willFail() { answers.push_back(Pick{std::nullopt, true}); }

  bool hasCamera() const override { return camera; }
  Task<std::optional<std::string>> pickImage(PhotoSource source, int quality,
                                             int maxWidth) override;
};

// Answers each recognition from `boxes`, at once, or holds it until release() when `hold` is set.
class FakeLabelOcrService : public LabelOcrService {
 public:
  std::vector<LabelTextBox> boxes;
  bool hold = false;
  std::vector<std::string> paths;

  Task<std::vector<LabelTextBox>> recognize(std::string imagePath) override;
  // Completes the recognitions held back so far with `boxes`.
  void release();
  std::size_t waiting() const { return waiters_.size(); }

 private:
  std::vector<std::coroutine_handle<>> waiters_;
};

class ScriptedTextRecognizer : public TextRecognizer {
 public:
  explicit ScriptedTextRecognizer(std::vector<RecognizedBlock> blocks, int* calls = nullptr)
      : blocks_(std::move(blocks)), calls_(calls) {}
  std::vector<RecognizedBlock> recognize(const std::string&) override {
    if (calls_) ++*calls_;
    return blocks_;
  }

 private:
  std::vector<RecognizedBlock> blocks_;
  int* calls_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_FAKE_PRODUCT_PHOTO_H_
