// Route "/shift/history": the shifts closed on this terminal, newest first, each opening its Z
// report. The list is the terminal's own short record; the reports come from the server.
#ifndef MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_HISTORY_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_HISTORY_SCREEN_H_

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/top_bar.h"

namespace morvane {

class ShiftHistoryScreen : public Gtk::Box {
 public:
  explicit ShiftHistoryScreen(ScreenContext context);

  // "Closed <time>" (or "Closed"), then " · Opened <time>" when the opening time is known.
  static std::string subtitle(const ShiftHistoryEntry& entry);

  bool loading() const { return loading_; }

 private:
  Task<void> load();
  void render();

  ScreenContext context_;
  bool loading_ = true;
  std::vector<ShiftHistoryEntry> entries_;
  TopBar topBar_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 8};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_HISTORY_SCREEN_H_
