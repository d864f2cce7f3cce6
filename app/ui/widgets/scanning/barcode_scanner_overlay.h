// The full-screen camera page that reads one barcode or QR code and hands its text to the screen
// that opened it. It delivers the first value that stands for 500 ms (ScanSettle), once; it never
// closes itself after a read: the caller closes it in its onScan (closeModal on the page). The
// close button leaves without a value. A machine without a camera shows the camera's own "no
// camera" state, and the operator leaves with the close button.
#ifndef MORVANE_APP_UI_WIDGETS_SCANNING_BARCODE_SCANNER_OVERLAY_H_
#define MORVANE_APP_UI_WIDGETS_SCANNING_BARCODE_SCANNER_OVERLAY_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "app/services/scanning/camera_scanner.h"
#include "app/services/scanning/scan_settle.h"
#include "app/ui/widgets/scanning/camera_preview_paint.h"

namespace morvane {

class BarcodeScannerOverlay : public Gtk::Overlay {
 public:
  using OnScan = std::function<void(BarcodeScannerOverlay& page, const std::string& code)>;

  static constexpr int kFrameWidth = 280;
  static constexpr int kFrameHeight = 180;

  BarcodeScannerOverlay(std::unique_ptr<CameraScanner> scanner, OnScan onScan,
                        Clock& clock = systemClock());
  ~BarcodeScannerOverlay() override;

  // Opens the page over everything shown around `anchor`; completes when it closes, with
  // nothing (the caller's onScan closes it with closeModal(page, ...) and any result it likes).
  static Task<std::optional<std::string>> show(Gtk::Widget& anchor,
                                               std::unique_ptr<CameraScanner> scanner,
                                               OnScan onScan, Clock& clock = systemClock());
  // The page that closes on its first value: completes with that value, or nothing when the
  // operator left with the close button.
  static Task<std::optional<std::string>> scanOnce(Gtk::Widget& anchor,
                                                   std::unique_ptr<CameraScanner> scanner,
                                                   Clock& clock = systemClock());

 private:
  void buildTopBar();
  void buildAimingFrame();
  void buildCameraState();
  void buildHint();
  void onDetect(const CameraDetection& detection);
  void onStatus(CameraStatus status, const std::string& message);
  void onTorch(bool on);
  void release();
  bool drawFrame(const Cairo::RefPtr<Cairo::Context>& cr);

  std::unique_ptr<CameraScanner> scanner_;
  OnScan onScan_;
  ScanSettle settle_;
  bool released_ = false;

  CameraPreview preview_;
  Gtk::Box topBar_;
  Gtk::Button close_;
  Gtk::Label title_;
  Gtk::Button torch_;
  Gtk::Image torchIcon_;
  Gtk::Button switchCamera_;
  Gtk::DrawingArea aimingFrame_;
  Gtk::Revealer cameraStateArea_;
  Gtk::Box cameraState_;
  Gtk::Label cameraStateText_;
  Gtk::Label hint_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SCANNING_BARCODE_SCANNER_OVERLAY_H_
