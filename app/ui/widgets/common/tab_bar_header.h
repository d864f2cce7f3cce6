// The tab strip of the reception screens: equal-width tabs, the selected one in the primary colour
// over a line. Tapping a tab reports its index (also when already selected); the strip never
// changes the selection itself.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_TAB_BAR_HEADER_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_TAB_BAR_HEADER_H_

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

namespace morvane {

class TabBarHeader : public Gtk::Box {
 public:
  static constexpr int kHeight = 44;

  // Tabs are named "tab-0", "tab-1", ... An index outside the list selects no tab.
  TabBarHeader(std::vector<Glib::ustring> tabs, int selectedIndex,
               std::function<void(int index)> onTap);

  Gtk::Button* tab(int index);

 private:
  std::vector<Gtk::Button*> buttons_;
  std::function<void(int)> onTap_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_TAB_BAR_HEADER_H_
