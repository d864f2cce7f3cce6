/*
 * Filters what goes into an entry before its text changes.
 */
#include "app/ui/widgets/common/decimal_entry.h"

#include <algorithm>

namespace morvane {

void acceptDecimalOnly(Gtk::Entry& entry) {
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  Gtk::Entry* field = &entry;
  entry.signal_insert_text().connect(
      [field](const Glib::ustring& inserted, int*) {
        const bool digits = std::all_of(inserted.begin(), inserted.end(), [](gunichar c) {
          return (c >= '0' && c <= '9') || c == '.';
        });
        // Connected ahead of the default handler, this stops the emission before anything is
        // inserted: pasting "12a" adds nothing, not "12".
        if (!digits) field->signal_insert_text().emission_stop();
      },
      false);
}

}  // namespace morvane
