// Writing a label's text only when it differs from the one shown. GTK takes every new text as a
// change: the label measures itself again and has the window laid out again. Panels that rewrite
// their texts on every change (a cart's totals on each scan) would pay that for the texts that
// stayed. (A button's set_label is dearer still: it builds its label widget anew.)
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_CHANGED_TEXT_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_CHANGED_TEXT_H_

#include <gtkmm.h>

namespace morvane {

inline void setChangedText(Gtk::Label& label, const Glib::ustring& text) {
  if (label.get_text() != text) label.set_text(text);
}

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_CHANGED_TEXT_H_
