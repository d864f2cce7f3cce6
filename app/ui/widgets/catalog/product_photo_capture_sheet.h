// The bottom sheet that asks whether a product photo comes from the camera or the gallery, then
// takes and stages it. A terminal without a camera offers the gallery only, and says so.
// Names: "photo-source-camera", "photo-source-gallery", "photo-source-no-camera".
#ifndef MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_PHOTO_CAPTURE_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_PHOTO_CAPTURE_SHEET_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/services/catalog/product_photo_capture.h"

namespace morvane {

class DocumentsDir;

// The staged photo's path; nothing when the sheet was closed without a choice, the pick was
// cancelled or it failed.
Task<std::optional<std::string>> showProductPhotoCaptureSheet(
    Gtk::Widget& anchor, std::shared_ptr<ImagePicker> picker,
    std::shared_ptr<const DocumentsDir> documents);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_PHOTO_CAPTURE_SHEET_H_
