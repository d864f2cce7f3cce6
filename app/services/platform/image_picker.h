// The camera (or gallery) that takes one still picture for a record: a product's photo, the
// evidence of thrown-away stock. Screens speak to it through this port; a machine without a
// camera says so as an answer, never a crash, and tests script the pictures.
#ifndef MORVANE_APP_SERVICES_PLATFORM_IMAGE_PICKER_H_
#define MORVANE_APP_SERVICES_PLATFORM_IMAGE_PICKER_H_

#include <memory>
#include <optional>
#include <string>

#include "app/core/task.h"

namespace morvane {

class FilePicker;
class CameraScannerFactory;
class DocumentsDir;

enum class ImageSource { camera, gallery };

struct ImagePickRequest {
  ImageSource source = ImageSource::camera;
  int quality = 85;                // JPEG quality, 0 to 100
  std::optional<int> maxWidth;     // pixels; none keeps the picture's own width
  std::optional<int> maxHeight;    // pixels; none keeps the picture's own height
};

struct ImagePickResult {
  enum class Kind { picked, cancelled, unavailable };
  Kind kind = Kind::cancelled;
  std::string path;     // the picture's file when picked; callers move it away (stagePickedPhoto)
  std::string message;  // why, when unavailable (no camera, or the picture could not be taken)

  static ImagePickResult picked(std::string path) { return {Kind::picked, std::move(path), {}}; }
  static ImagePickResult cancelled() { return {}; }
  static ImagePickResult unavailable(std::string why) {
    return {Kind::unavailable, {}, std::move(why)};
  }
};

class ImagePicker {
 public:
  static constexpr const char* kNoCamera = "No camera on this terminal.";

  virtual ~ImagePicker() = default;
  // False on a machine without a camera: only the gallery can be offered there.
  virtual bool hasCamera() const = 0;
  // Never throws: a failed camera or an unreadable picture answers "unavailable" with the reason.
  virtual Task<ImagePickResult> pick(ImagePickRequest request) = 0;
};

// Where the device picker writes its pictures, under the documents directory: a private folder,
// not the shared temporary one, since a still may show a customer or a till.
inline constexpr const char* kPhotoStillsFolder = "photo_stills";

// The machine's picker: the gallery through the file chooser, the camera through the same video
// capture that scans barcodes (its still is the grey picture that capture delivers, taken once
// the exposure has settled). The re-encoded picture is written to kPhotoStillsFolder and left
// there for its owner, who moves it on (stagePickedPhoto).
std::shared_ptr<ImagePicker> makeDeviceImagePicker(std::shared_ptr<FilePicker> files,
                                                   std::shared_ptr<CameraScannerFactory> cameras,
                                                   std::shared_ptr<const DocumentsDir> documents);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_IMAGE_PICKER_H_
