// The plain text of a screen's rows and cards: a managed label, start-aligned, that wraps instead
// of widening its column; named when a test or an assistive tool must find it.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_WRAPPED_LABEL_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_WRAPPED_LABEL_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

inline Gtk::Label* wrappedLabel(const std::string& text, const std::string& name = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (!name.empty()) label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  return label;
}

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_WRAPPED_LABEL_H_
