// A label whose text may be cut with an ellipsis where it runs out of room (a business name in a
// header, a long product name on a tile). Every other label is expected to show its whole text,
// and the screen tests' layout check reports one that does not.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_CUT_LABEL_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_CUT_LABEL_H_

#include <gtkmm.h>

namespace morvane {

inline constexpr const char* kMayBeCutKey = "morvane-may-be-cut";

inline void mayBeCut(Gtk::Label& label, Pango::EllipsizeMode mode = Pango::ELLIPSIZE_END) {
  label.set_ellipsize(mode);
  g_object_set_data(G_OBJECT(label.gobj()), kMayBeCutKey, GINT_TO_POINTER(1));
}

inline bool isMarkedMayBeCut(const Gtk::Label& label) {
  return g_object_get_data(G_OBJECT(label.gobj()), kMayBeCutKey) != nullptr;
}

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_CUT_LABEL_H_
