#include "app/services/catalog/product_photo_capture.h"

#include "app/core/documents_dir.h"
#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/utils/uuid.h"

namespace morvane {

std::filesystem::path stagedPhotoFolder(const DocumentsDir& documents) {
  return documents.path() / kStagedPhotoFolder;
}

Task<std::optional<std::string>> captureAndStageProductPhoto(
    std::shared_ptr<ImagePicker> picker, std::shared_ptr<const DocumentsDir> documents,
    ImageSource source) {
  try {
    const ImagePickRequest request{
        .source = source, .quality = kProductPhotoQuality, .maxWidth = kProductPhotoMaxWidth};
    auto pick = picker->pick(request);
    const ImagePickResult picked = co_await std::move(pick);
    if (picked.kind == ImagePickResult::Kind::unavailable) {
      logf("PHOTO", "Product photo not taken: {}", picked.message);
    }
    if (picked.kind != ImagePickResult::Kind::picked) co_return std::nullopt;
    const std::string from = picked.path;
    auto job = background([documents, from] {
      const std::filesystem::path folder = stagedPhotoFolder(*documents);
      std::filesystem::create_directories(folder);
      const std::filesystem::path target = folder / ("product_" + newUuidV4() + ".jpg");
      std::filesystem::copy_file(from, target);
      return std::optional<std::string>(target.string());
    });
    co_return co_await std::move(job);
  } catch (...) {
    logf("PHOTO", "Product photo not taken: {}", errorText(std::current_exception()));
  }
  co_return std::nullopt;
}

Task<void> deleteStagedPhoto(std::string path) {
  auto job = background([path] {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  });
  co_await std::move(job);
}

}  // namespace morvane
