/*
 * Lays out a product's photo section once, from the model given to the constructor: two buttons
 * when there is no photo, otherwise a preview with its own buttons. For a photo with a local file,
 * buildPreview() starts load(), which decodes in a background job and then stores image_ and asks
 * for a redraw; until then draw() paints a placeholder. Button presses go straight to the owner's
 * callbacks. Nothing here rebuilds the widgets later, so a changed model needs a new
 * ProductPhotoArea.
 */
#include "app/ui/widgets/catalog/product_photo_area.h"

#include <fmt/format.h>

#include <cmath>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/painting.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {

namespace {

constexpr double kCornerRadius = 12;

// The button is managed, so the container it is packed into owns it. The action is copied into the
// click handler, and an empty one leaves a button that does nothing.
Gtk::Button& actionButton(const std::string& key, const std::string& label, const std::string& icon,
                          const std::function<void()>& action) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  nameWidget(*b, key, label);
  b->set_image_from_icon_name(icon);
  // GTK settings can hide the images of buttons that also have a label; this keeps the icon
  // visible regardless.
  b->set_always_show_image(true);
  b->signal_clicked().connect([action] {
    if (action) action();
  });
  return *b;
}

}  // namespace

ProductPhotoArea::ProductPhotoArea(PhotoAreaModel model, PhotoAreaActions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      model_(std::move(model)),
      actions_(std::move(actions)) {
  set_name("wizard-photo-area");
  if (model_.form == PhotoAreaForm::none) {
    buildButtons();
  } else {
    buildPreview();
  }
  show_all_children();
}

void ProductPhotoArea::buildPreview() {
  const bool editable = model_.canEdit;
  // The remote form has no file to draw, so it gets a line of text: load() is not started,
  // preview_ stays null and imageShown() stays false.
  if (model_.form == PhotoAreaForm::remote) {
    auto* frame = Gtk::make_managed<Gtk::Label>("Photo attached");
    frame->set_name("wizard-photo-preview");
    frame->set_xalign(0);
    // Doubled braces are how fmt writes a literal brace, so the CSS comes out with single ones.
    AppTheme::paint(*frame, fmt::format("label {{ border: 1px solid {}; border-radius: 10px; "
                                        "padding: 12px; }}",
                                        AppColors::border.css()));
    pack_start(*frame, Gtk::PACK_SHRINK);
  } else {
    preview_ = Gtk::make_managed<Gtk::DrawingArea>();
    preview_->set_name("wizard-photo-preview");
    // A square of 220 holds the place until load() knows the image's real width.
    preview_->set_size_request(kPreviewHeight, kPreviewHeight);
    preview_->set_halign(Gtk::ALIGN_START);
    preview_->signal_draw().connect(sigc::mem_fun(*this, &ProductPhotoArea::draw));
    pack_start(*preview_, Gtk::PACK_SHRINK);
    // load() takes the guard and the path by value, so the coroutine keeps its own copies if this
    // widget goes away first.
    spawn(load(this, guard_, model_.imagePath), "photo preview");
  }
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // Only a staged photo can be removed here. Local and remote ones get "Replace" alone, which runs
  // the same retake callback as "Retake".
  const bool staged = model_.form == PhotoAreaForm::staged;
  Gtk::Button& retake = actionButton("wizard-photo-retake", staged ? "Retake" : "Replace",
                                     "camera-photo-symbolic", actions_.retake);
  retake.set_sensitive(editable);
  row->pack_start(retake, Gtk::PACK_SHRINK);
  if (staged) {
    Gtk::Button& remove =
        actionButton("wizard-photo-remove", "Remove", "edit-delete-symbolic", actions_.remove);
    remove.set_sensitive(editable);
    row->pack_start(remove, Gtk::PACK_SHRINK);
  }
  pack_start(*row, Gtk::PACK_SHRINK);
}

void ProductPhotoArea::buildButtons() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_homogeneous(true);
  // Both buttons are disabled during a capture, so a second one cannot be started from here. The
  // camera button also needs a camera.
  const bool enabled = model_.canEdit && !model_.capturing;
  Gtk::Button& camera = actionButton("wizard-photo-camera", "Take photo", "camera-photo-symbolic",
                                     actions_.takePhoto);
  camera.set_sensitive(enabled && model_.hasCamera);
  Gtk::Button& gallery = actionButton("wizard-photo-gallery", "From gallery",
                                      "image-x-generic-symbolic", actions_.fromGallery);
  gallery.set_sensitive(enabled);
  row->pack_start(camera);
  row->pack_start(gallery);
  pack_start(*row, Gtk::PACK_SHRINK);
  if (!model_.hasCamera) {
    auto* note = Gtk::make_managed<Gtk::Label>(
        "This terminal has no camera: choose a photo from the gallery.");
    note->set_name("wizard-photo-no-camera");
    note->set_xalign(0);
    note->set_line_wrap(true);
    AppTheme::paint(*note, fmt::format("label {{ color: {}; font-size: 0.9em; }}",
                                       AppColors::textSecondary.css()));
    pack_start(*note, Gtk::PACK_SHRINK);
  }
}

// The file is decoded off the main loop, already scaled to the preview's height.
Task<void> ProductPhotoArea::load(ProductPhotoArea* self, AliveGuard guard, std::string path) {
  Glib::RefPtr<Gdk::Pixbuf> image;
  try {
    // A width of -1 leaves only the height fixed, and the proportions are kept: a 1600 by 1100
    // photo is decoded to 320 by 220.
    auto job = background(
        [path] { return Gdk::Pixbuf::create_from_file(path, -1, kPreviewHeight, true); });
    image = co_await std::move(job);
  } catch (const Glib::Error& error) {
    logf("PHOTO", "Preview of {} not drawn: {}", path, std::string(error.what()));
  }
  // The widget may have been destroyed while the file was decoded, so self must not be touched
  // before this test. After a failed decode the placeholder and its square size remain.
  if (!guard.alive() || !image) co_return;
  self->image_ = image;
  // Taking the image's own width puts the rounded corners on its edges. The explicit redraw
  // matters for an image 220 wide, whose size request does not change.
  self->preview_->set_size_request(image->get_width(), kPreviewHeight);
  self->preview_->queue_draw();
}

bool ProductPhotoArea::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = preview_->get_allocated_width();
  const double height = preview_->get_allocated_height();
  // The clip comes before any painting, so image and placeholder get the same rounded corners.
  roundedRectangle(cr, 0, 0, width, height, kCornerRadius);
  cr->clip();
  if (image_) {
    // No scaling is needed, as load() has already decoded the image to the preview's height.
    Gdk::Cairo::set_source_pixbuf(cr, image_, 0, 0);
    cr->paint();
    return true;
  }
  // The placeholder: a plain tile with an image mark, while loading or when the file is unusable.
  const Color tile = AppColors::surfaceVariant;
  // Cairo expects channels from 0 to 1, so 51 becomes 0.2.
  cr->set_source_rgb(tile.red() / 255.0, tile.green() / 255.0, tile.blue() / 255.0);
  cr->paint();
  Glib::RefPtr<Gtk::IconTheme> icons = Gtk::IconTheme::get_default();
  try {
    auto mark = icons->load_icon("image-x-generic-symbolic", 48);
    // Half the leftover space goes on each side: a 48 wide mark on a 220 wide tile starts at 86.
    Gdk::Cairo::set_source_pixbuf(cr, mark, (width - mark->get_width()) / 2,
                                  (height - mark->get_height()) / 2);
    cr->paint();
  } catch (const Glib::Error&) {
    // No icon theme: the plain tile says enough.
  }
  return true;
}

}  // namespace morvane
