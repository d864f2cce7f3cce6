#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <exception>
#include <memory>
#include <new>

#include "imaging/error_text.h"
#include "imaging/morvane_imaging.h"

struct MorvaneTextReader {
  tesseract::TessBaseAPI api;
};

namespace morvane {
namespace {

// The engine splits each line over a fixed number of threads, which spin while they wait for each
// other. On a terminal whose cores are busy with other work they crowd each other out: one small
// label took more than half a minute, far past the reading's limit, where a single thread reads it
// in about a second. Letting the thread runtime size each split by the cores that are free keeps
// the engine fast on an idle terminal and usable on a busy one. The setting holds for parallel
// work started from the calling thread. The runtime came in with the engine, private to this
// library, so it is looked up where it is rather than by name in the program's global scope; an
// engine built without threads has none to set.
void sizeThreadsByFreeCores() {
  using SetDynamic = void (*)(int);
  static const auto set = []() -> SetDynamic {
    void* runtime = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (runtime == nullptr) return nullptr;
    auto found = reinterpret_cast<SetDynamic>(dlsym(runtime, "omp_set_dynamic"));
    dlclose(runtime);  // Only drops the count taken above: the engine keeps the runtime loaded.
    return found;
  }();
  if (set != nullptr) set(1);
}

struct PixFree {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
struct TextFree {
  void operator()(char* text) const { delete[] text; }
};

}  // namespace
}  // namespace morvane

extern "C" {

MorvaneTextReader* morvane_text_reader_new(char* error, size_t error_size) {
  try {
    auto reader = std::make_unique<MorvaneTextReader>();
    // No data path: the engine's own installed English data.
    if (reader->api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
      morvane::failWith("The text recognizer's English data is not installed", error, error_size);
      return nullptr;
    }
    // Labels are sparse: text scattered over the picture, not a page of columns.
    reader->api.SetPageSegMode(tesseract::PSM_AUTO);
    return reader.release();
  } catch (const std::exception& e) {
    morvane::failWith(std::string("The text recognizer could not start: ") + e.what(), error,
                      error_size);
    return nullptr;
  }
}

int morvane_text_reader_read(MorvaneTextReader* reader, const char* image_path,
                             MorvaneTextLineFunc line, void* user_data, char* error,
                             size_t error_size) {
  using morvane::failWith;
  try {
    std::unique_ptr<Pix, morvane::PixFree> pix(pixRead(image_path));
    if (!pix) {
      return failWith(std::string("The image could not be read: ") + image_path, error, error_size);
    }
    morvane::sizeThreadsByFreeCores();
    tesseract::TessBaseAPI& api = reader->api;
    api.SetImage(pix.get());
    // Photos carry no trustworthy resolution; a fixed one keeps the engine from guessing.
    api.SetSourceResolution(300);
    if (api.Recognize(nullptr) != 0) {
      api.Clear();
      return failWith("Text recognition failed", error, error_size);
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
      bool first = true;
      do {
        const bool startsBlock = first || it->IsAtBeginningOf(tesseract::RIL_BLOCK);
        first = false;
        std::unique_ptr<char, morvane::TextFree> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        int left = 0, top = 0, right = 0, bottom = 0;
        const bool boxed =
            text && it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
        line(user_data, startsBlock ? 1 : 0, boxed ? text.get() : nullptr, left, top, right,
             bottom);
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return 0;
  } catch (const std::exception& e) {
    reader->api.Clear();
    return failWith(std::string("Text recognition failed: ") + e.what(), error, error_size);
  }
}

void morvane_text_reader_free(MorvaneTextReader* reader) {
  if (reader == nullptr) return;
  reader->api.End();
  delete reader;
}

}  // extern "C"
