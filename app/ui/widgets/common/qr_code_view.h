// Paints a text as a QR code, black modules on white with a quiet zone of four modules, centred.
// Every module edge falls on a whole pixel: a code smeared across fractional pixels does not read.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_QR_CODE_VIEW_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_QR_CODE_VIEW_H_

#include <gtkmm.h>

#include <string>
#include <vector>

namespace morvane {

// Error correction: L for the wallet's short codes, M (at most 2331 bytes) for the order transfer;
// a text too long for M is drawn at L (at most 2953 bytes).
enum class QrLevel { low, medium };

// The dark modules of a QR symbol, row by row; empty when the text cannot be encoded.
struct QrMatrix {
  static constexpr int kQuietZone = 4;  // modules of white around the symbol

  int width = 0;
  std::vector<bool> dark;  // width × width

  // The smallest version that holds the text at `level`, 8-bit.
  static QrMatrix encode(const std::string& text, QrLevel level = QrLevel::low);
};

// How the code takes its square: modules of one whole size each (a large, dense code reads only
// so), or the code with its quiet zone filling the square, modules a pixel apart at most (a short
// code then shows at the size asked for).
enum class QrFit { wholeModules, fill };

class QrCodeView : public Gtk::DrawingArea {
 public:
  explicit QrCodeView(int size, QrLevel level = QrLevel::low, QrFit fit = QrFit::wholeModules);

  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  const QrMatrix& matrix() const { return matrix_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  QrLevel level_;
  QrFit fit_;
  std::string text_;
  QrMatrix matrix_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_QR_CODE_VIEW_H_
