// The label reader: the recognised lines of a product photo, with their positions, for the
// label field parser.
#ifndef MORVANE_APP_SERVICES_CATALOG_LABEL_OCR_SERVICE_H_
#define MORVANE_APP_SERVICES_CATALOG_LABEL_OCR_SERVICE_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/services/catalog/label_suggestions.h"
#include "app/services/catalog/text_recognizer.h"

namespace morvane {

class LabelOcrService {
 public:
  virtual ~LabelOcrService() = default;
  // The lines of the image at `imagePath`, block by block; empty when the file is missing or
  // nothing could be read. Never fails. Sets no time limit of its own.
  virtual Task<std::vector<LabelTextBox>> recognize(std::string imagePath) = 0;
};

// Holds one recognizer, made on the first call that has an image and kept for every later call;
// recognition runs on a worker thread, one image at a time.
class OnDeviceLabelOcrService : public LabelOcrService {
 public:
  using RecognizerFactory = std::function<std::unique_ptr<TextRecognizer>()>;

  explicit OnDeviceLabelOcrService(RecognizerFactory factory = makeOnDeviceTextRecognizer);
  ~OnDeviceLabelOcrService() override;

  Task<std::vector<LabelTextBox>> recognize(std::string imagePath) override;

  // The boxes of recognised blocks, the first block's lines first.
  static std::vector<LabelTextBox> boxesOf(const std::vector<RecognizedBlock>& blocks);

 private:
  struct Engine;
  // Shared with a recognition still running on its worker when the service goes away.
  std::shared_ptr<Engine> engine_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_LABEL_OCR_SERVICE_H_
