#include "app/ui/widgets/common/upper_case_formatter.h"

#include <algorithm>

namespace morvane {

UpperCaseFormatter::UpperCaseFormatter(Gtk::Entry& entry) : entry_(entry) {
  entry_.signal_changed().connect([this] { format(); });
}

void UpperCaseFormatter::format() {
  if (formatting_) return;
  const Glib::ustring text = entry_.get_text();
  const Glib::ustring upper = text.uppercase();
  if (upper == text) return;
  int start = 0;
  int end = 0;
  const bool selected = entry_.get_selection_bounds(start, end);
  const int cursor = entry_.get_position();
  formatting_ = true;
  entry_.set_text(upper);
  formatting_ = false;
  // A capital can be longer than its small letter ("ß" becomes "SS"): keep positions in range.
  const int length = static_cast<int>(upper.length());
  if (selected) {
    entry_.select_region(std::min(start, length), std::min(end, length));
  } else {
    entry_.set_position(std::min(cursor, length));
  }
}

}  // namespace morvane
