/*
 * Runs the text recogniser on a worker and flattens its blocks into label boxes. recognize hands
 * the job to the background and awaits it; the engine's mutex guards both the making of the
 * recogniser and its use. A missing file or an exception ends in an empty list.
 */
#include "app/services/catalog/label_ocr_service.h"

#include <filesystem>
#include <mutex>

#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"

namespace morvane {

struct OnDeviceLabelOcrService::Engine {
  RecognizerFactory factory;
  std::mutex mutex;  // the engine reads one image at a time
  std::unique_ptr<TextRecognizer> recognizer;

  std::vector<LabelTextBox> read(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    std::lock_guard lock(mutex);
    // Made under the lock, so two first calls cannot both create one. If the factory throws, the
    // pointer stays null and the next call tries again.
    if (!recognizer) recognizer = factory();
    return boxesOf(recognizer->recognize(path));
  }
};

OnDeviceLabelOcrService::OnDeviceLabelOcrService(RecognizerFactory factory)
    : engine_(std::make_shared<Engine>()) {
  engine_->factory = std::move(factory);
}

OnDeviceLabelOcrService::~OnDeviceLabelOcrService() = default;

std::vector<LabelTextBox> OnDeviceLabelOcrService::boxesOf(
    const std::vector<RecognizedBlock>& blocks) {
  std::vector<LabelTextBox> boxes;
  for (const RecognizedBlock& block : blocks) {
    for (const RecognizedLine& line : block.lines) {
      // The recogniser gives edges; the boxes hold a corner and a size.
      boxes.push_back(LabelTextBox{line.text, line.left, line.top, line.right - line.left,
                                   line.bottom - line.top});
    }
  }
  return boxes;
}

Task<std::vector<LabelTextBox>> OnDeviceLabelOcrService::recognize(std::string imagePath) {
  std::shared_ptr<Engine> engine = engine_;
  try {
    auto job = background([engine, imagePath] { return engine->read(imagePath); });
    co_return co_await std::move(job);
  } catch (...) {
    logf("OCR", "Label not read: {}", errorText(std::current_exception()));
  }
  co_return std::vector<LabelTextBox>{};
}

}  // namespace morvane
