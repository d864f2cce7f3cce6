/*
 * Reads lines of text from an image through the C functions of the imaging library and groups them
 * into blocks. A recognizer holds one reader handle from construction to destruction; each read
 * passes the library a callback and a result object on the stack, which the callback fills line by
 * line. Errors arrive either as a status with a message or as an exception kept by the callback,
 * and both are thrown once the library has returned.
 */
#include "app/services/catalog/text_recognizer.h"

#include <array>
#include <exception>
#include <stdexcept>

#include "app/services/platform/imaging_library.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

// The engine lives in the imaging library, loaded with the first recognizer made.
class OnDeviceTextRecognizer : public TextRecognizer {
 public:
  explicit OnDeviceTextRecognizer(const ImagingLibrary& library) : library_(library) {
    std::array<char, 512> error{};
    reader_ = library_.textReaderNew(error.data(), error.size());
    // A throwing constructor means the destructor does not run, so a null reader is not passed to
    // textReaderFree.
    if (reader_ == nullptr) throw std::runtime_error(error.data());
  }
  ~OnDeviceTextRecognizer() override { library_.textReaderFree(reader_); }

  std::vector<RecognizedBlock> recognize(const std::string& imagePath) override {
    Reading reading;
    std::array<char, 512> error{};
    const int status = library_.textReaderRead(reader_, imagePath.c_str(), &Reading::onLine,
                                               &reading, error.data(), error.size());
    // Checked before the status, so that an exception kept by the callback is thrown even when the
    // library reports success.
    if (reading.failure) std::rethrow_exception(reading.failure);
    if (status != 0) throw std::runtime_error(error.data());
    // A block opened by a null or blank line may have received no text.
    std::erase_if(reading.blocks, [](const RecognizedBlock& block) { return block.lines.empty(); });
    return std::move(reading.blocks);
  }

 private:
  struct Reading {
    std::vector<RecognizedBlock> blocks;
    // Nothing may unwind through the library's C frames: a failure here waits for the return.
    std::exception_ptr failure;

    static void onLine(void* data, int startsBlock, const char* text, int left, int top, int right,
                       int bottom) {
      auto* self = static_cast<Reading*>(data);
      if (self->failure) return;
      try {
        // The first call opens a block even when startsBlock is 0, so back() below has an element
        // to refer to.
        if (self->blocks.empty() || startsBlock != 0) self->blocks.emplace_back();
        if (text == nullptr) return;
        const std::string line = trimmedText(text);
        if (line.empty()) return;
        self->blocks.back().lines.push_back(
            RecognizedLine{line, double(left), double(top), double(right), double(bottom)});
      } catch (...) {
        self->failure = std::current_exception();
      }
    }
  };

  // Held by reference, so the library must outlive the recognizer.
  const ImagingLibrary& library_;
  MorvaneTextReader* reader_ = nullptr;
};

}  // namespace

std::unique_ptr<TextRecognizer> makeOnDeviceTextRecognizer() {
  const ImagingLibraryLoad& load = imagingLibrary();
  if (!load.library) throw std::runtime_error("No text reader: " + load.error);
  return std::make_unique<OnDeviceTextRecognizer>(*load.library);
}

}  // namespace morvane
