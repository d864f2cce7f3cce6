// Fakes of the label reader's ports: a label reader whose answers the test scripts or holds
// back, and a scripted recognizer.
#ifndef MORVANE_TESTS_SUPPORT_FAKE_LABEL_READER_H_
#define MORVANE_TESTS_SUPPORT_FAKE_LABEL_READER_H_

#include <coroutine>
#include <string>
#include <vector>

#include "app/services/catalog/label_ocr_service.h"
#include "app/services/catalog/text_recognizer.h"

namespace morvane::testing {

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

#endif  // MORVANE_TESTS_SUPPORT_FAKE_LABEL_READER_H_
