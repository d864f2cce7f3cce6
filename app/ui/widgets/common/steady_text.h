// One line of text that changes every second or so (a running clock, an amount projected as time
// passes) without moving anything around it. A label measures itself and has the whole window laid
// out again at each new text; this widget keeps its size while the text keeps its shape (the same
// characters but for the digits, measured at the widest digit), so a new text is only painted
// again. Its size changes, and the window is laid out again, only when the shape changes: a clock
// going from "59:59" to "1:00:00".
//
// It reads its font and colour from the style classes it wears, as a label does; the text is drawn
// at the start of its width by default.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_STEADY_TEXT_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_STEADY_TEXT_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

class SteadyText : public Gtk::DrawingArea {
 public:
  SteadyText();

  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  // 0 draws the text at the start of the space it is given, 1 at its end.
  void setXAlign(double xalign);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  void measure();

  std::string text_;
  std::string shape_;  // the text with every digit as '0'
  double xalign_ = 0;
  int width_ = 0;
  int height_ = 0;
  char widestDigit_ = 0;  // found once per font
  Glib::RefPtr<Pango::Layout> layout_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_STEADY_TEXT_H_
