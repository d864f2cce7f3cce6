// QR codes as a camera would see them: a drawn widget or a painted code turned into a grey
// picture, and the decoder's reading of it.
#ifndef MORVANE_TESTS_UI_SCREENS_TRANSFER_PAINTED_CODES_H_
#define MORVANE_TESTS_UI_SCREENS_TRANSFER_PAINTED_CODES_H_

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/services/scanning/camera_scanner.h"
#include "app/ui/widgets/common/qr_code_view.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {

// The widget as drawn now, in grey.
inline GrayFrame grayPicture(Gtk::Widget& widget) {
  waitNextFrame(widget);
  const int width = widget.get_allocated_width();
  const int height = widget.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
  {
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(widget.gobj(), cr->cobj());
  }
  surface->flush();
  GrayFrame frame{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  const unsigned char* data = surface->get_data();
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * surface->get_stride());
    for (int x = 0; x < width; ++x) {
      frame.pixels[static_cast<std::size_t>(y) * width + x] = (row[x] >> 8) & 0xFF;  // green
    }
  }
  return frame;
}

// The first code the decoder reads in the widget as drawn; empty when none.
inline std::string decodePainted(Gtk::Widget& widget) {
  const std::vector<std::string> codes = decodeCodes(grayPicture(widget));
  return codes.empty() ? std::string() : codes.front();
}

// `text` painted as a level-M code, `module` pixels a module, with its quiet zone.
inline GrayFrame paintedCode(const std::string& text, int module = 3) {
  const QrMatrix matrix = QrMatrix::encode(text, QrLevel::medium);
  const int side = (matrix.width + 2 * QrMatrix::kQuietZone) * module;
  GrayFrame frame{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side, 255)};
  for (int y = 0; y < matrix.width; ++y) {
    for (int x = 0; x < matrix.width; ++x) {
      if (!matrix.dark[static_cast<std::size_t>(y) * matrix.width + x]) continue;
      for (int dy = 0; dy < module; ++dy) {
        for (int dx = 0; dx < module; ++dx) {
          const int py = (y + QrMatrix::kQuietZone) * module + dy;
          const int px = (x + QrMatrix::kQuietZone) * module + dx;
          frame.pixels[static_cast<std::size_t>(py) * side + px] = 0;
        }
      }
    }
  }
  return frame;
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SCREENS_TRANSFER_PAINTED_CODES_H_
