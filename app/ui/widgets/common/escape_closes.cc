#include "app/ui/widgets/common/escape_closes.h"

#include <optional>
#include <string>

#include "app/ui/widgets/common/overlay_host.h"

namespace morvane {

void closeOnEscape(Gtk::Widget& sheet) {
  Gtk::Widget* closing = &sheet;
  // A key goes first to the focused field, then up through its parents: the sheet sees the
  // Escape its field did not take.
  sheet.signal_key_press_event().connect(
      [closing](GdkEventKey* key) {
        if (key->keyval != GDK_KEY_Escape) return false;
        closeModal(*closing, std::nullopt);
        return true;
      },
      false);
}

}  // namespace morvane
