// Product photos taken with the camera or picked from the gallery, staged as copies in the folder
// of photos waiting for upload. The sync uploads a staged photo once a product names it, and
// sweeps the ones no product names.
#ifndef MORVANE_APP_SERVICES_CATALOG_PRODUCT_PHOTO_CAPTURE_H_
#define MORVANE_APP_SERVICES_CATALOG_PRODUCT_PHOTO_CAPTURE_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/services/platform/image_picker.h"

namespace morvane {

class DocumentsDir;

// Staged photos live here, under the documents directory, as "product_<uuid>.jpg".
inline constexpr const char* kStagedPhotoFolder = "pending_product_images";
std::filesystem::path stagedPhotoFolder(const DocumentsDir& documents);

// What a product photo is taken as.
inline constexpr int kProductPhotoQuality = 85;
inline constexpr int kProductPhotoMaxWidth = 1600;

// Waste evidence photos are staged the same way, here, until the server holds them.
inline constexpr const char* kStagedWastePhotoFolder = "pending_waste_images";

// Moves the picker's picture at `picked` into `folder` under the documents directory (a private
// folder, made on the first photo) as "<prefix><uuid>.jpg", so that no copy stays behind; gives
// the staged path. Throws when it cannot (the picker's file is then removed all the same).
Task<std::string> stagePickedPhoto(std::shared_ptr<const DocumentsDir> documents,
                                   std::string picked, std::string folder, std::string prefix);

// The staged copy's path, or nothing when the operator cancelled, no picture could be taken or
// anything failed; never throws.
Task<std::optional<std::string>> captureAndStageProductPhoto(
    std::shared_ptr<ImagePicker> picker, std::shared_ptr<const DocumentsDir> documents,
    ImageSource source);

// Deletes a staged photo off the main loop; a missing file or a failure is ignored.
Task<void> deleteStagedPhoto(std::string path);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_PRODUCT_PHOTO_CAPTURE_H_
