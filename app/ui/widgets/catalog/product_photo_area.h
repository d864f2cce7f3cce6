// The product's photo on the product page: the staged or local image drawn from its file, a line
// for a photo kept only on the server, or the two buttons that take one. It draws what it is
// given; the page owns the photo and answers the buttons.
// Names: "wizard-photo-preview", "wizard-photo-retake", "wizard-photo-remove",
// "wizard-photo-camera", "wizard-photo-gallery", "wizard-photo-no-camera".
#ifndef MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_PHOTO_AREA_H_
#define MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_PHOTO_AREA_H_

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/core/task.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

enum class PhotoAreaForm { staged, local, remote, none };

struct PhotoAreaModel {
  PhotoAreaForm form = PhotoAreaForm::none;
  std::string imagePath;  // staged and local forms
  bool canEdit = false;
  bool capturing = false;
  bool hasCamera = true;
};

struct PhotoAreaActions {
  std::function<void()> takePhoto;
  std::function<void()> fromGallery;
  std::function<void()> retake;  // "Retake" and "Replace"
  std::function<void()> remove;
};

class ProductPhotoArea : public Gtk::Box {
 public:
  static constexpr int kPreviewHeight = 220;

  ProductPhotoArea(PhotoAreaModel model, PhotoAreaActions actions);

  // Whether the image file has been drawn (false while it loads, and for a file that cannot be
  // drawn, which shows the placeholder).
  bool imageShown() const { return static_cast<bool>(image_); }

 private:
  void buildPreview();
  void buildButtons();
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  static Task<void> load(ProductPhotoArea* self, AliveGuard guard, std::string path);

  PhotoAreaModel model_;
  PhotoAreaActions actions_;
  Glib::RefPtr<Gdk::Pixbuf> image_;
  Gtk::DrawingArea* preview_ = nullptr;
  AliveGuard guard_{*this};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_PHOTO_AREA_H_
