// On-device text recognition of Latin script from an image file. The real recognizer runs the
// system's OCR engine with its English data; tests substitute scripted ones.
#ifndef MORVANE_APP_SERVICES_CATALOG_TEXT_RECOGNIZER_H_
#define MORVANE_APP_SERVICES_CATALOG_TEXT_RECOGNIZER_H_

#include <memory>
#include <string>
#include <vector>

namespace morvane {

// One line with its bounding rectangle in image pixels.
struct RecognizedLine {
  std::string text;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

struct RecognizedBlock {
  std::vector<RecognizedLine> lines;
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // Blocks in reading order, each with its lines in order. Blocking: call it off the main loop,
  // one call at a time. Throws std::runtime_error when the image cannot be read.
  virtual std::vector<RecognizedBlock> recognize(const std::string& imagePath) = 0;
};

// Loads the engine with English data (about 150 ms, once), from the imaging library, itself loaded
// by the first call of the program; throws std::runtime_error ("No text reader: ...") when the
// library is missing and when the engine or its data is.
std::unique_ptr<TextRecognizer> makeOnDeviceTextRecognizer();

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_TEXT_RECOGNIZER_H_
