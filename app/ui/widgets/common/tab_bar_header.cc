/*
 * Builds one button per label and keeps the pointers in tab order, so that a position in the list
 * serves as the widget name, the callback's argument and the key for tab().
 */
#include "app/ui/widgets/common/tab_bar_header.h"

#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

TabBarHeader::TabBarHeader(std::vector<Glib::ustring> tabs, int selectedIndex,
                           std::function<void(int)> onTap)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), onTap_(std::move(onTap)) {
  set_name("tab-bar");
  get_style_context()->add_class("tab-bar");
  set_homogeneous(true);
  set_size_request(-1, kHeight);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>(tabs[i]);
    nameWidget(*button, "tab-" + std::to_string(i), tabs[i]);
    button->get_style_context()->add_class("tab");
    keepBoldWidth(*button);
    // Compared as signed numbers, so a selectedIndex of -1 matches no tab.
    if (static_cast<int>(i) == selectedIndex) button->get_style_context()->add_class("selected");
    const int index = static_cast<int>(i);
    // The handler holds its own copy of the index, as the loop counter is gone by the time of a
    // tap.
    button->signal_clicked().connect([this, index] { onTap_(index); });
    pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    buttons_.push_back(button);
  }
}

Gtk::Button* TabBarHeader::tab(int index) {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

}  // namespace morvane
