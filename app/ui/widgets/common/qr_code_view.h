// Paints a text as a QR code, black modules on white with a quiet zone, scaled to the widget.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_QR_CODE_VIEW_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_QR_CODE_VIEW_H_

#include <gtkmm.h>

#include <string>
#include <vector>

namespace morvane {

// The dark modules of a QR symbol, row by row; empty when the text cannot be encoded.
struct QrMatrix {
  int width = 0;
  std::vector<bool> dark;  // width × width

  // With the encoder's defaults: the smallest version that holds the text, level L, 8-bit.
  static QrMatrix encode(const std::string& text);
};

class QrCodeView : public Gtk::DrawingArea {
 public:
  explicit QrCodeView(int size);

  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  const QrMatrix& matrix() const { return matrix_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string text_;
  QrMatrix matrix_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_QR_CODE_VIEW_H_
