/*
 * Takes a product picture through the image picker and moves the resulting file into the folder of
 * photos awaiting upload. The capture call awaits the picker, then hands the picked path to the
 * staging call, whose file work runs in a background job, and resumes with the staged path. A
 * failure while staging travels up as an exception to the capture call, which logs it and turns it
 * into an empty result.
 */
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

Task<std::string> stagePickedPhoto(std::shared_ptr<const DocumentsDir> documents,
                                   std::string picked, std::string folder, std::string prefix) {
  auto job = background([documents, picked, folder, prefix] {
    std::error_code ignored;
    try {
      const std::filesystem::path target =
          privateFolder(documents->path() / folder) / (prefix + newUuidV4() + ".jpg");
      // Both live under the documents directory, so this is a rename; a copy where it is not.
      std::filesystem::rename(picked, target, ignored);
      // This overload throws, so when the copy fails too, the catch below drops the picked file
      // and the awaiting caller gets the exception.
      if (ignored) std::filesystem::copy_file(picked, target);
      // After a rename nothing is left at `picked`, which remove does not count as an error; after
      // a copy this drops the source.
      std::filesystem::remove(picked, ignored);
      return target.string();
    } catch (...) {
      std::filesystem::remove(picked, ignored);
      throw;
    }
  });
  std::string staged = co_await std::move(job);
  co_return staged;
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
    // A cancelled pick ends here without a log line.
    if (picked.kind != ImagePickResult::Kind::picked) co_return std::nullopt;
    auto staging = stagePickedPhoto(documents, picked.path, kStagedPhotoFolder, "product_");
    std::string staged = co_await std::move(staging);
    co_return staged;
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
