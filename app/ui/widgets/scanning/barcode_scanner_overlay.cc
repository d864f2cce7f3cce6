/*
 * Puts a camera page on the overlay host: controls are stacked over the live picture, the camera's
 * callbacks feed reads into the settle step, and the value that settles goes to the caller's
 * callback. The page owns the camera from its constructor on and gives it up in release(), which
 * the close button, the unmapping and the destructor all reach. show() refuses a second camera
 * page, otherwise builds the page and presents it. scanOnce() is show() with a callback that
 * closes the page with the value.
 */
#include "app/ui/widgets/scanning/barcode_scanner_overlay.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/page_keys.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/scanning/camera_preview_paint.h"

namespace morvane {
namespace {

// Whether `modal` (the top of the overlay host) is a camera page.
bool holdsScannerPage(Gtk::Widget& modal) {
  // The page may be the modal itself or sit inside a container that wraps it, so the tree is
  // searched depth first until one is found.
  if (dynamic_cast<BarcodeScannerOverlay*>(&modal) != nullptr) return true;
  auto* container = dynamic_cast<Gtk::Container*>(&modal);
  if (container == nullptr) return false;
  for (Gtk::Widget* child : container->get_children()) {
    if (holdsScannerPage(*child)) return true;
  }
  return false;
}

}  // namespace

BarcodeScannerOverlay::BarcodeScannerOverlay(std::unique_ptr<CameraScanner> scanner, OnScan onScan,
                                             Clock& clock)
    : scanner_(std::move(scanner)),
      onScan_(std::move(onScan)),
      settle_(
          [this](const std::string& code) {
            // A page no longer shown delivers nothing.
            if (get_mapped()) onScan_(*this, code);
          },
          clock),
      topBar_(Gtk::ORIENTATION_HORIZONTAL, 8),
      cameraState_(Gtk::ORIENTATION_VERTICAL, 12) {
  set_name("barcode-scanner");
  get_style_context()->add_class("scanner-page");
  set_hexpand(true);
  set_vexpand(true);
  preview_.set_name("scanner-preview");
  // The preview is the overlay's main child, and the parts added with add_overlay() are drawn
  // above it.
  add(preview_);
  buildTopBar();
  buildAimingFrame();
  buildCameraState();
  buildHint();
  // However the page goes (its close button, the caller's close), a value still settling is
  // dropped and the camera released.
  signal_unmap().connect([this] { release(); });
  show_all_children();

  // Gives the icon its off look and style class before the camera has reported anything;
  // buildTopBar() leaves it with the lit icon and neither class.
  onTorch(false);
  // Started last, because the callbacks write to the preview, the state text and the torch icon,
  // which must be set up before the first call arrives.
  scanner_->start(CameraScanner::Callbacks{
      [this](const CameraDetection& d) { onDetect(d); },
      [this](std::shared_ptr<const GrayFrame> frame) { preview_.showFrame(std::move(frame)); },
      [this](CameraStatus status, const std::string& message) { onStatus(status, message); },
      [this](bool on) { onTorch(on); }});
}

void BarcodeScannerOverlay::buildTopBar() {
  nameWidget(close_, "scanner-close", "Close scanner");
  close_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  close_.signal_clicked().connect([this] {
    // The camera is let go and a settling value dropped before the close is asked for; the
    // release() that the unmapping brings then returns at once.
    release();
    closeModal(*this, std::nullopt);
  });
  title_.set_text("Scan Barcode");
  title_.get_style_context()->add_class("scanner-title");
  nameWidget(torch_, "scanner-torch", "Torch");
  torchIcon_.set_from_icon_name("display-brightness-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  torch_.set_image(torchIcon_);
  // The press asks for the opposite of the camera's own state, not of what the icon shows. The
  // icon changes only when the camera reports back through onTorch().
  torch_.signal_clicked().connect([this] { scanner_->setTorch(!scanner_->torchOn()); });
  nameWidget(switchCamera_, "scanner-switch-camera", "Switch camera");
  switchCamera_.set_image_from_icon_name("camera-switch-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  switchCamera_.signal_clicked().connect([this] { scanner_->switchCamera(); });
  for (auto* b : {&close_, &torch_, &switchCamera_}) {
    b->get_style_context()->add_class("icon");
    b->get_style_context()->add_class("scanner-button");
  }
  topBar_.get_style_context()->add_class("scanner-top-bar");
  topBar_.pack_start(close_, Gtk::PACK_SHRINK);
  topBar_.pack_start(title_, Gtk::PACK_SHRINK);
  // With pack_end the first widget packed sits outermost, so the camera switch is at the end of
  // the bar and the torch just before it.
  topBar_.pack_end(switchCamera_, Gtk::PACK_SHRINK);
  topBar_.pack_end(torch_, Gtk::PACK_SHRINK);
  // Without this the bar would fill the whole page, as an overlay child does by default.
  topBar_.set_valign(Gtk::ALIGN_START);
  add_overlay(topBar_);
}

void BarcodeScannerOverlay::buildAimingFrame() {
  aimingFrame_.set_name("scanner-aiming-frame");
  // With centre alignment the request is also the size drawn, 280 by 180; a fill alignment would
  // stretch the frame over the page.
  aimingFrame_.set_size_request(kFrameWidth, kFrameHeight);
  aimingFrame_.set_halign(Gtk::ALIGN_CENTER);
  aimingFrame_.set_valign(Gtk::ALIGN_CENTER);
  aimingFrame_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) { return drawFrame(cr); });
  add_overlay(aimingFrame_);
  // The frame only marks a place, so presses on it go on to what lies beneath.
  set_overlay_pass_through(aimingFrame_, true);
}

// The camera's own state display: shown while it starts, and when there is none.
void BarcodeScannerOverlay::buildCameraState() {
  cameraStateText_.set_name("scanner-camera-state");
  cameraStateText_.get_style_context()->add_class("scanner-camera-state");
  auto* cameraIcon = Gtk::make_managed<Gtk::Image>();
  cameraIcon->set_from_icon_name("camera-disabled-symbolic", Gtk::ICON_SIZE_DIALOG);
  cameraState_.pack_start(*cameraIcon, Gtk::PACK_SHRINK);
  cameraState_.pack_start(cameraStateText_, Gtk::PACK_SHRINK);
  // The revealer is what onStatus() opens and closes; the icon and text inside stay built all the
  // time.
  holdOptionalPart(cameraStateArea_, cameraState_);
  cameraStateArea_.set_halign(Gtk::ALIGN_CENTER);
  cameraStateArea_.set_valign(Gtk::ALIGN_CENTER);
  add_overlay(cameraStateArea_);
  set_overlay_pass_through(cameraStateArea_, true);
}

void BarcodeScannerOverlay::buildHint() {
  hint_.set_name("scanner-hint");
  hint_.set_text("Point camera at barcode or QR code");
  hint_.get_style_context()->add_class("scanner-hint");
  hint_.set_halign(Gtk::ALIGN_CENTER);
  hint_.set_valign(Gtk::ALIGN_END);
  hint_.set_margin_bottom(48);
  add_overlay(hint_);
  set_overlay_pass_through(hint_, true);
}

// Covers a page destroyed without ever having been mapped, which gets no unmap signal. After an
// earlier release it does nothing.
BarcodeScannerOverlay::~BarcodeScannerOverlay() { release(); }

Task<std::optional<std::string>> BarcodeScannerOverlay::show(Gtk::Widget& anchor,
                                                             std::unique_ptr<CameraScanner> scanner,
                                                             OnScan onScan, Clock& clock) {
  auto* host = OverlayHost::of(anchor);
  // One camera page at a time: the Enter that ends a wedge scan made while the page is up must
  // not open another one from the button it left focused beneath.
  if (host == nullptr || (host->topModal() && holdsScannerPage(*host->topModal()))) {
    // The caller gets the same empty result as after the close button, and the scanner it passed
    // is dropped without being started here. The lambda captures nothing, so its coroutine does
    // not depend on the temporary lambda object.
    return []() -> Task<std::optional<std::string>> { co_return std::nullopt; }();
  }
  // The constructor already starts the camera, so callbacks may be due before the host has
  // presented the page.
  auto* page =
      Gtk::make_managed<BarcodeScannerOverlay>(std::move(scanner), std::move(onScan), clock);
  page->set_visible(true);  // its constructor showed what it holds
  return host->present(*page, ModalPlacement::fill, false);
}

Task<std::optional<std::string>> BarcodeScannerOverlay::scanOnce(
    Gtk::Widget& anchor, std::unique_ptr<CameraScanner> scanner, Clock& clock) {
  return show(
      anchor, std::move(scanner),
      [](BarcodeScannerOverlay& page, const std::string& code) { closeModal(page, code); }, clock);
}

// Runs its body once, whichever way out comes first. The flag is never set back, so a page that
// has been unmapped reads nothing if it is mapped again; each scan needs a new page.
void BarcodeScannerOverlay::release() {
  if (released_) return;
  released_ = true;
  settle_.cancel();
  scanner_->stop();
}

void BarcodeScannerOverlay::onDetect(const CameraDetection& detection) {
  // Reads count only while this page is the one on top.
  if (released_ || !isOnTopPage(*this)) return;
  // A modal above this page leaves the camera running, but reads made meanwhile stop before this
  // line and so do not count towards a value settling.
  settle_.onDetect(detection);
}

void BarcodeScannerOverlay::onStatus(CameraStatus status, const std::string& message) {
  if (status == CameraStatus::running) {
    cameraStateArea_.set_reveal_child(false);
    return;
  }
  // The camera's message is shown for states other than starting and running. A camera that
  // starts, runs and then fails shows the starting text, hides the area, and reveals it again with
  // the message.
  cameraStateText_.set_text(status == CameraStatus::starting ? "Starting camera…" : message);
  cameraStateArea_.set_reveal_child(true);
}

void BarcodeScannerOverlay::onTorch(bool on) {
  auto style = torchIcon_.get_style_context();
  // The opposite class goes first, so the icon carries one of the two and the styles never mix.
  style->remove_class(on ? "torch-off" : "torch-on");
  style->add_class(on ? "torch-on" : "torch-off");
  torchIcon_.set_from_icon_name(on ? "display-brightness-symbolic" : "weather-clear-night-symbolic",
                                Gtk::ICON_SIZE_LARGE_TOOLBAR);
}

bool BarcodeScannerOverlay::drawFrame(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Uses the size GTK really gave the widget, which may differ from the one requested.
  paintAimingFrame(cr, aimingFrame_.get_allocated_width(), aimingFrame_.get_allocated_height());
  return true;
}

}  // namespace morvane
