/*
 * Paints a text whose requested size depends on its shape, the text with every digit turned to 0,
 * and not on the digits shown. A change of digits alone therefore costs a repaint, while a new
 * shape or font is measured again and queues a resize. The size requests return the stored
 * measurements.
 */
#include "app/ui/widgets/common/steady_text.h"

#include <algorithm>

namespace morvane {
namespace {

// Both "12:34" and "98:76" become "00:00", but going from "9:59" to "10:00" changes the shape.
std::string steadyShape(const std::string& text) {
  std::string shape = text;
  std::replace_if(shape.begin(), shape.end(), [](char c) { return c >= '0' && c <= '9'; }, '0');
  return shape;
}

}  // namespace

SteadyText::SteadyText() {
  set_has_window(false);  // painted on its parent, inside the parent's opacity
  layout_ = create_pango_layout("");
}

void SteadyText::setText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  layout_->set_text(text_);
  get_accessible()->set_name(text_);
  std::string shape = steadyShape(text_);
  if (shape != shape_) {
    shape_ = std::move(shape);
    measure();
    queue_resize();
  } else {
    queue_draw();
  }
}

void SteadyText::setXAlign(double xalign) {
  xalign_ = xalign;
  queue_draw();
}

void SteadyText::measure() {
  // Zero means the widest digit is not known for this font; it is found once and kept until the
  // style changes.
  if (widestDigit_ == 0) {
    int widest = -1;
    auto probe = create_pango_layout("");
    for (char digit = '0'; digit <= '9'; ++digit) {
      probe->set_text(std::string(1, digit));
      int width = 0;
      int height = 0;
      probe->get_pixel_size(width, height);
      if (width > widest) {
        widest = width;
        widestDigit_ = digit;
      }
    }
  }
  std::string widest = shape_;
  // If 8 is the widest digit, "00:00" is measured as "88:88", so any digits fit.
  std::replace(widest.begin(), widest.end(), '0', widestDigit_);
  auto probe = create_pango_layout(widest);
  probe->get_pixel_size(width_, height_);
  // An empty text takes no width but keeps the height of a line.
  if (shape_.empty()) width_ = 0;
}

void SteadyText::on_style_updated() {
  Gtk::DrawingArea::on_style_updated();
  // A new font: the layout follows it, and every size is measured again.
  layout_->context_changed();
  widestDigit_ = 0;
  measure();
  queue_resize();
}

bool SteadyText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  int width = 0;
  int height = 0;
  layout_->get_pixel_size(width, height);
  // Spare width is shared out by the alignment: 20 spare pixels at 0.5 start the text at 10. A
  // text larger than its area starts at 0.
  const double x = std::max(0.0, (get_allocated_width() - width) * xalign_);
  const double y = std::max(0, (get_allocated_height() - height) / 2);
  get_style_context()->render_layout(cr, x, y, layout_);
  return true;
}

void SteadyText::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = width_;
}

void SteadyText::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = height_;
}

void SteadyText::get_preferred_height_for_width_vfunc(int /*width*/, int& minimum,
                                                       int& natural) const {
  minimum = natural = height_;
}

}  // namespace morvane
