// The looks of the service desk: one area sheet (status colours, cards, info rows, action buttons),
// and the small pieces several of its panels share.
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_DESK_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_DESK_STYLE_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/utils/app_colors.h"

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

// Paints the background of `widget` in `color`, and tags it with the style class
// "colour-<aarrggbb>" so that what it was painted in can be read back.
void deskFill(Gtk::Widget& widget, const Color& color);
// The style class deskFill and deskChip tag a widget of `color` with.
std::string deskColourClass(const Color& color);

// A chip of `text` in `color`, on the colour at 10 % with a border at 30 %
// (tagged like deskFill).
Gtk::Label* deskChip(const Glib::ustring& text, const Color& color, const std::string& name = {});

// A grey box with one line of text, for a section with nothing to list.
Gtk::Label* deskEmptyBox(const Glib::ustring& text, const std::string& name = {});

// A start-aligned label, named `name` when given, with `styleClass` when given.
Gtk::Label* deskLabel(const Glib::ustring& text, const std::string& name = {},
                      const char* styleClass = nullptr);
// A small icon of the theme, with `styleClass` when given.
Gtk::Image* deskIcon(const char* iconName, const char* styleClass = nullptr);

// `child` in a scrolled area named `name` that is as tall as the child up to `maxHeight`, and
// scrolls past that: long remarks never push a panel's buttons off the screen.
Gtk::ScrolledWindow* deskScrollPart(Gtk::Widget& child, const std::string& name, int maxHeight);
// A row of chips that wraps onto as many lines as it needs.
Gtk::FlowBox* deskChipRow();

// A section heading of the customer sheets.
Gtk::Label* deskSectionHeading(const Glib::ustring& text);

// A flat button for one person of a sheet's list: a round avatar, the name (named `nameName`)
// and, when given and not empty, a grey line beneath it (named `detailName`). `avatarName` is
// the text the avatar's letter comes from.
Gtk::Button* deskPersonRow(const std::string& rowName, const std::string& avatarName,
                           const std::string& name, const std::string& nameName,
                           const std::optional<std::string>& detail, const std::string& detailName);

// A round avatar with the upper-cased first letter of `name` ("?" for an empty one).
Gtk::Label* deskAvatar(const std::string& name, const char* styleClass = "desk-avatar");

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_DESK_STYLE_H_
