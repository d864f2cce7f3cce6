// The choice between counting notes and entering a total: two buttons of equal width, the current
// mode checked. The screen owns the mode; a press only reports the button's mode.
#ifndef MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_MODE_SELECTOR_H_
#define MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_MODE_SELECTOR_H_

#include <gtkmm.h>

#include <functional>

#include "app/services/shifts/cash_count.h"

namespace morvane {

class ShiftModeSelector : public Gtk::Box {
 public:
  // "Count denominations" gives way to "Count notes" below this width or at this text scale.
  static constexpr int kNarrowWidth = 500;
  static constexpr double kLargeTextScale = 1.5;

  // Buttons "shift-mode-notes" and "shift-mode-total".
  explicit ShiftModeSelector(std::function<void(CashCountMode)> onChoose);

  void update(CashCountMode mode, bool enabled, double screenWidth, double textScale);

  static const char* notesLabel(double screenWidth, double textScale);

 private:
  void pressed(CashCountMode mode);

  std::function<void(CashCountMode)> onChoose_;
  Gtk::ToggleButton notes_;
  Gtk::ToggleButton total_;
  CashCountMode mode_ = CashCountMode::notes;
  bool enabled_ = true;
  bool syncing_ = false;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_MODE_SELECTOR_H_
