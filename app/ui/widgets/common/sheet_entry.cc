/*
 * Builds one flat button holding an icon and a left-aligned label, appends it to the given box and
 * returns it for further changes by the caller.
 */
#include "app/ui/widgets/common/sheet_entry.h"

#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

Gtk::Button& addSheetEntry(Gtk::Box& into, const std::string& name, const std::string& icon,
                           const std::string& label, const std::string& result) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, name, label);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_xalign(0);
  row->pack_start(*image, Gtk::PACK_SHRINK);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  button->add(*row);
  button->set_relief(Gtk::RELIEF_NONE);
  // The result is copied into the handler, since the caller's string may be gone by the click. The
  // button itself tells closeModal which modal to close.
  button->signal_clicked().connect([button, result] { closeModal(*button, result); });
  into.pack_start(*button, Gtk::PACK_SHRINK);
  return *button;
}

}  // namespace morvane
