/*
 * Splits the work between building the sheet and waiting on it: showProductPhotoCaptureSheet fills
 * the widgets, then passes the running sheet to stageChosen, which starts the capture once an
 * answer arrives.
 */
#include "app/ui/widgets/catalog/product_photo_capture_sheet.h"

#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/sheet_entry.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

namespace {

// Takes the task and both pointers by value, because a coroutine keeps its parameters in its own
// frame, while references to the caller's locals would dangle after the first suspension.
Task<std::optional<std::string>> stageChosen(Task<std::optional<std::string>> sheet,
                                             std::shared_ptr<ImagePicker> picker,
                                             std::shared_ptr<const DocumentsDir> documents) {
  const std::optional<std::string> choice = co_await std::move(sheet);
  if (!choice) co_return std::nullopt;
  // Any answer other than "camera" counts as the gallery, so a third entry would need its own case
  // here.
  const ImageSource source = *choice == "camera" ? ImageSource::camera : ImageSource::gallery;
  co_return co_await captureAndStageProductPhoto(std::move(picker), std::move(documents), source);
}

}  // namespace

Task<std::optional<std::string>> showProductPhotoCaptureSheet(
    Gtk::Widget& anchor, std::shared_ptr<ImagePicker> picker,
    std::shared_ptr<const DocumentsDir> documents) {
  auto* header = Gtk::make_managed<Gtk::Label>("Product photo");
  header->set_xalign(0);
  auto* options = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  Gtk::Button& camera =
      addSheetEntry(*options, "photo-source-camera", "camera-photo-symbolic", "Take photo", "camera");
  addSheetEntry(*options, "photo-source-gallery", "image-x-generic-symbolic",
                "Choose from gallery", "gallery");
  // Has to run before picker is moved into stageChosen below. The camera entry stays visible but
  // insensitive, and the note explains why.
  if (!picker->hasCamera()) {
    camera.set_sensitive(false);
    auto* note = Gtk::make_managed<Gtk::Label>(
        "This terminal has no camera: choose a photo from the gallery.");
    note->set_name("photo-source-no-camera");
    note->set_xalign(0);
    note->set_line_wrap(true);
    options->pack_start(*note, Gtk::PACK_SHRINK);
  }
  header->show();
  options->show_all_children();
  return stageChosen(showSheet(anchor, *header, *options, 0.5), std::move(picker),
                     std::move(documents));
}

}  // namespace morvane
