// The looks of the service desk: one area sheet (status colours, cards, info rows, action buttons),
// and the small pieces several of its panels share.
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_DESK_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_DESK_STYLE_H_

#include <gtkmm.h>

#include <functional>
#include <string>

namespace morvane {

void installServiceDeskStyle(Gtk::Widget& widget);

// The style class of a status's colour: "desk-<status>" for the known ones, "desk-other" else.
std::string deskStatusClass(const std::string& status);

// A panel header: an icon (with `iconClass`), the title, room for more at its end, and a close
// cross named `closeName` that runs `onClose`.
Gtk::Box* deskPanelHeader(const char* iconName, const std::string& iconClass,
                          const Glib::ustring& title, const char* closeName,
                          std::function<void()> onClose);

// A place for a widget shown only at times (a progress bar, a clear button): it takes no room
// while off, and showing its parent with show_all never brings the widget back by mistake.
class OptionalSlot : public Gtk::Stack {
 public:
  OptionalSlot();
  void hold(Gtk::Widget& widget);
  void reveal(bool on) { set_visible_child(on ? "on" : "off"); }

 private:
  Gtk::Box off_;
};

// A round avatar with the upper-cased first letter of `name` ("?" for an empty one).
Gtk::Label* deskAvatar(const std::string& name, const char* styleClass = "desk-avatar");

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_DESK_STYLE_H_
