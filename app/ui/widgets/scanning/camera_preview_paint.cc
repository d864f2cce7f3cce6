/*
 * Paints the camera pages with Cairo. A grey frame is copied into a 32-bit surface and scaled over
 * the area, while the aiming frame is drawn as plain strokes. CameraPreview holds just the latest
 * frame, so one that arrives before the last was drawn replaces it.
 */
#include "app/ui/widgets/scanning/camera_preview_paint.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "app/ui/widgets/common/painting.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

constexpr int kCornerLength = 24;

}  // namespace

void paintCameraFrame(const Cairo::RefPtr<Cairo::Context>& cr, const GrayFrame* shown, int width,
                      int height) {
  cr->set_source_rgb(0, 0, 0);
  cr->paint();
  if (shown == nullptr || shown->width <= 0 || shown->height <= 0) return;
  const GrayFrame& frame = *shown;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, frame.width, frame.height);
  // Cairo requires a flush before its pixels are written directly and mark_dirty() afterwards.
  surface->flush();
  unsigned char* data = surface->get_data();
  const int stride = surface->get_stride();
  for (int y = 0; y < frame.height; ++y) {
    // The stride is in bytes and may exceed four per pixel, so rows are found by stride, not by
    // width.
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < frame.width; ++x) {
      const std::uint32_t v = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
      // The same grey goes into red, green and blue: 0x80 becomes 0xFF808080.
      row[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
  }
  surface->mark_dirty();
  // Scaled to cover the page, centred.
  const double scale = std::max(static_cast<double>(width) / frame.width,
                                static_cast<double>(height) / frame.height);
  // The larger ratio wins and the overflow is cropped evenly: 640×480 on 1280×720 gives scale 2
  // and offset (0, -120). Moving before scaling keeps the offset in widget pixels.
  cr->translate((width - frame.width * scale) / 2, (height - frame.height * scale) / 2);
  cr->scale(scale, scale);
  cr->set_source(surface, 0, 0);
  cr->paint();
}

void paintAimingFrame(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
  setSourceColor(cr, AppColors::primary);
  cr->set_line_width(2);
  // Inset by half the line width, so the stroke is not clipped at the edge.
  cr->rectangle(1, 1, w - 2, h - 2);
  cr->stroke();
  // Heavier marks at the four corners.
  cr->set_line_width(5);
  const double l = kCornerLength;
  // dx and dy point inwards from each corner: at width 280 the top right mark runs from x 277.5
  // back to 253.5.
  for (const auto& [x, y, dx, dy] :
       {std::tuple{2.5, 2.5, 1.0, 1.0}, std::tuple{w - 2.5, 2.5, -1.0, 1.0},
        std::tuple{2.5, h - 2.5, 1.0, -1.0}, std::tuple{w - 2.5, h - 2.5, -1.0, -1.0}}) {
    cr->move_to(x, y + dy * l);
    cr->line_to(x, y);
    cr->line_to(x + dx * l, y);
  }
  cr->stroke();
}

void CameraPreview::showFrame(std::shared_ptr<const GrayFrame> frame) {
  frame_ = std::move(frame);
  queue_draw();
}

bool CameraPreview::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintCameraFrame(cr, frame_.get(), get_allocated_width(), get_allocated_height());
  return true;
}

}  // namespace morvane
