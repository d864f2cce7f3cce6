// Route "/gym/reception": the front desk of a gym. The title bar (back, the title and the
// business, Refresh), the Today, Classes, Members and Manage tabs on the left, the session panel
// on the right, and a floating "Check In" button that finds a member to check in.
//
// The screen keeps nothing of its own: tab, panel and selections live in the reception's state,
// so they are as they were when the screen is opened again.
//
// Names: "gym-reception-screen", "gym-title", "gym-business", "gym-refresh", "gym-tabs" ("tab-0"
// to "tab-3"), "manage-tab", "gym-check-in-button", and the names of the panels.
#ifndef MORVANE_APP_UI_SCREENS_GYM_GYM_RECEPTION_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_GYM_GYM_RECEPTION_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/gym/gym_reception_ui.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

class GymReceptionScreen : public Gtk::Overlay {
 public:
  explicit GymReceptionScreen(ScreenContext context);

 private:
  Gtk::Widget* titleBar();
  void showBusiness(const AuthState& auth);
  void showTab(GymTab tab);
  void refresh();
  static Task<void> findMemberToCheckIn(GymReceptionScreen* self, AliveGuard alive,
                                        ScreenContext context);

  ScreenContext context_;
  std::shared_ptr<GymReceptionUiNotifier> gym_;
  Subscription changes_;
  Subscription businessChanges_;
  std::optional<GymTab> tab_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box left_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button checkIn_;
  Gtk::Label business_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_GYM_GYM_RECEPTION_SCREEN_H_
