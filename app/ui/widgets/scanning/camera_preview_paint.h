// Drawing what the camera sees, shared by the camera pages: the live picture and the aiming frame.
#ifndef MORVANE_APP_UI_WIDGETS_SCANNING_CAMERA_PREVIEW_PAINT_H_
#define MORVANE_APP_UI_WIDGETS_SCANNING_CAMERA_PREVIEW_PAINT_H_

#include <gtkmm.h>

#include <memory>

#include "app/services/scanning/camera_scanner.h"

namespace morvane {

// Black, then `frame` (when there is one) scaled to cover width × height, centred.
void paintCameraFrame(const Cairo::RefPtr<Cairo::Context>& cr, const GrayFrame* frame, int width,
                      int height);
// The aiming frame in the accent colour with heavier marks at its corners.
void paintAimingFrame(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);

// The live picture: the last frame the camera delivered, covering the widget.
class CameraPreview : public Gtk::DrawingArea {
 public:
  void showFrame(std::shared_ptr<const GrayFrame> frame);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::shared_ptr<const GrayFrame> frame_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SCANNING_CAMERA_PREVIEW_PAINT_H_
