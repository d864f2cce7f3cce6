#include "app/services/catalog/text_recognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <stdexcept>

#include "app/utils/text.h"

namespace morvane {

namespace {

// The engine splits each line over a fixed number of threads, which spin while they wait for each
// other. On a terminal whose cores are busy with other work they crowd each other out: one small
// label took more than half a minute, far past the reading's limit, where a single thread reads it
// in about a second. Letting the thread runtime size each split by the cores that are free keeps
// the engine fast on an idle terminal and usable on a busy one. The setting holds for parallel
// work started from the calling thread; an engine built without threads has none to set.
void sizeThreadsByFreeCores() {
  using SetDynamic = void (*)(int);
  static const auto set = reinterpret_cast<SetDynamic>(dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
  if (set != nullptr) set(1);
}

struct PixFree {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
struct TextFree {
  void operator()(char* text) const { delete[] text; }
};

class OnDeviceTextRecognizer : public TextRecognizer {
 public:
  OnDeviceTextRecognizer() {
    // No data path: the engine's own installed English data.
    if (api_.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
      throw std::runtime_error("The text recognizer's English data is not installed");
    }
    // Labels are sparse: text scattered over the picture, not a page of columns.
    api_.SetPageSegMode(tesseract::PSM_AUTO);
  }
  ~OnDeviceTextRecognizer() override { api_.End(); }

  std::vector<RecognizedBlock> recognize(const std::string& imagePath) override {
    std::unique_ptr<Pix, PixFree> pix(pixRead(imagePath.c_str()));
    if (!pix) throw std::runtime_error("The image could not be read: " + imagePath);
    sizeThreadsByFreeCores();
    api_.SetImage(pix.get());
    // Photos carry no trustworthy resolution; a fixed one keeps the engine from guessing.
    api_.SetSourceResolution(300);
    if (api_.Recognize(nullptr) != 0) {
      api_.Clear();
      throw std::runtime_error("Text recognition failed");
    }
    std::vector<RecognizedBlock> blocks;
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    if (it) {
      do {
        if (blocks.empty() || it->IsAtBeginningOf(tesseract::RIL_BLOCK)) blocks.emplace_back();
        std::unique_ptr<char, TextFree> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
          continue;
        }
        const std::string line = trimmedText(text.get());
        if (line.empty()) continue;
        blocks.back().lines.push_back(RecognizedLine{line, double(left), double(top),
                                                     double(right), double(bottom)});
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api_.Clear();
    std::erase_if(blocks, [](const RecognizedBlock& block) { return block.lines.empty(); });
    return blocks;
  }

 private:
  tesseract::TessBaseAPI api_;
};

}  // namespace

std::unique_ptr<TextRecognizer> makeOnDeviceTextRecognizer() {
  return std::make_unique<OnDeviceTextRecognizer>();
}

}  // namespace morvane
