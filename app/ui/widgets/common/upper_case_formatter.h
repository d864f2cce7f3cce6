// Keeps an entry's text in capitals as it is typed, pasted or scanned, without moving the cursor
// or the selection.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_UPPER_CASE_FORMATTER_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_UPPER_CASE_FORMATTER_H_

#include <gtkmm.h>

namespace morvane {

class UpperCaseFormatter {
 public:
  // Lives as long as `entry`'s owner keeps it; connect it before any other change handler, so
  // that those see the text in capitals.
  explicit UpperCaseFormatter(Gtk::Entry& entry);

 private:
  void format();

  Gtk::Entry& entry_;
  bool formatting_ = false;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_UPPER_CASE_FORMATTER_H_
