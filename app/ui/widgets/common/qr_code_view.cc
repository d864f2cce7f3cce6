/*
 * Turns a text into a grid of dark and light modules with libqrencode and paints it, centred, in a
 * GTK widget. Setting a new text encodes once and queues a redraw; drawing then reads only the
 * stored matrix, so resizes never encode again. A matrix of width 0 stands for nothing to show and
 * leaves the widget plain white.
 */
#include "app/ui/widgets/common/qr_code_view.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace morvane {
QrMatrix QrMatrix::encode(const std::string& text, QrLevel level) {
  QrMatrix matrix;
  if (text.empty()) return matrix;
  // Version 0 lets the library pick the smallest symbol that holds the text. c_str() means that
  // encoding ends at the first NUL byte.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0,
                              level == QrLevel::medium ? QR_ECLEVEL_M : QR_ECLEVEL_L), &QRcode_free);
  // A text longer than level M carries (a whole transfer chunk) is drawn at level L rather than
  // not at all.
  if (!code && level == QrLevel::medium) return encode(text, QrLevel::low);
  if (!code) return matrix;
  matrix.width = code->width;
  matrix.dark.resize(static_cast<std::size_t>(code->width) * code->width);
  // Only the lowest bit of each libqrencode byte is the colour; the others describe the module's
  // role.
  for (std::size_t i = 0; i < matrix.dark.size(); ++i) matrix.dark[i] = (code->data[i] & 1) != 0;
  return matrix;
}

QrCodeView::QrCodeView(int size, QrLevel level, QrFit fit) : level_(level), fit_(fit) {
  set_size_request(size, size);
  set_name("qr-code");
}

void QrCodeView::setText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  matrix_ = QrMatrix::encode(text, level_);
  queue_draw();
}

bool QrCodeView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int side = std::min(get_allocated_width(), get_allocated_height());
  cr->set_source_rgb(1, 1, 1);
  cr->paint();
  if (matrix_.width == 0 || side <= 0) return true;
  const int modules = matrix_.width + 2 * QrMatrix::kQuietZone;
  // The pixel at which module column (or row) i of the quiet-zoned code begins.
  std::function<int(int)> edge;
  int drawn = side;
  // Fill rounds each edge separately, so modules may differ by a pixel: with side 200 and 33
  // modules, edges 8 and 9 fall at 48 and 55, others 6 apart. The other branch gives 6-pixel
  // modules, 198 drawn and a margin of 1.
  if (fit_ == QrFit::fill && side >= modules) {
    edge = [side, modules](int i) {
      return static_cast<int>(std::lround(static_cast<double>(i) * side / modules));
    };
  } else {
    const int module = std::max(1, side / modules);
    drawn = module * modules;
    edge = [module](int i) { return i * module; };
  }
  const int left = (get_allocated_width() - drawn) / 2;
  const int top = (get_allocated_height() - drawn) / 2;
  cr->set_source_rgb(0, 0, 0);
  for (int y = 0; y < matrix_.width; ++y) {
    const int y0 = top + edge(y + QrMatrix::kQuietZone);
    // A row ends on the very edge where the next begins, so rounding leaves no seams.
    const int y1 = top + edge(y + QrMatrix::kQuietZone + 1);
    for (int x = 0; x < matrix_.width; ++x) {
      if (!matrix_.dark[static_cast<std::size_t>(y) * matrix_.width + x]) continue;
      const int x0 = left + edge(x + QrMatrix::kQuietZone);
      const int x1 = left + edge(x + QrMatrix::kQuietZone + 1);
      cr->rectangle(x0, y0, x1 - x0, y1 - y0);
    }
  }
  cr->fill();
  return true;
}

}  // namespace morvane
