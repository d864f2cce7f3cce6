// The right-hand panel of the gym reception, chosen by what the reception holds: nothing, a
// member's check-in, a class enrolment, the new-member form, a renewal, or a member's profile.
// Each sub-panel stays while its context does (with its busy flag and what was typed) and follows
// the selection; a change of context replaces it, once the press that brought it is over.
//
// An action runs once at a time per sub-panel (freeze excepted). Only an answer the server took
// counts: the provider it changes is read again, the reception returns to its start and, for a
// registration or renewal, the sale screen opens. A refusal or no answer shows "<Action> failed: "
// with the reason and leaves everything as it was, so it can be tried again.
//
// Names: "gym-session-panel", "gym-no-selection", the panels "check-in-panel",
// "enrollment-panel", "registration-panel", "renewal-panel", "profile-panel" (each with
// "<panel>-close", or named "<panel>-missing" when its record is missing), the buttons
// "check-in-action", "enroll-action", "register-action", "renew-action", "profile-check-in",
// "profile-renew", "profile-freeze", the fields "new-member-name", "new-member-phone",
// "new-member-email", the tier box "tier-box" ("tier-box-text"), and the values "info-time",
// "info-instructor", "info-capacity", "info-fee", "enrolling-member", "renewal-tier",
// "renewal-expires", "profile-name", "profile-status", "profile-visits", "profile-last-visit".
#ifndef MORVANE_APP_UI_WIDGETS_GYM_GYM_SESSION_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_GYM_GYM_SESSION_PANEL_H_

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "app/core/state_notifier.h"
#include "app/providers/gym/gym_reception_ui.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class GymSubPanel;

class GymSessionPanel : public Gtk::Box {
 public:
  static constexpr int kWidth = 380;

  explicit GymSessionPanel(ScreenContext context);

 private:
  void follow(const GymReceptionUiState& state);

  ScreenContext context_;
  std::shared_ptr<GymReceptionUiNotifier> gym_;
  Subscription changes_;
  std::optional<GymContext> shown_;
  GymSubPanel* panel_ = nullptr;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_GYM_SESSION_PANEL_H_
