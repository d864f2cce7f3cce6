// The new-member form of the session panel: name (required), phone, email and a membership tier
// picked from the tier sheet; "REGISTER & SEND TO POS" sends what was given. The form stays as
// typed while the reception changes; only the tier follows the selection.
//
// Names: "registration-panel", the fields "new-member-name", "new-member-phone",
// "new-member-email", the tier box "tier-box" ("tier-box-text") and "register-action".
#ifndef MORVANE_APP_UI_WIDGETS_GYM_GYM_REGISTRATION_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_GYM_GYM_REGISTRATION_PANEL_H_

#include <gtkmm.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "app/ui/widgets/gym/gym_sub_panel.h"

namespace morvane {

class RegistrationPanel : public GymSubPanel {
 public:
  explicit RegistrationPanel(ScreenContext context);

  void update(const GymReceptionUiState& state) override;

 protected:
  bool ready() const override;
  std::optional<std::string> doneMessage() const override;
  std::optional<std::string> feeIfRecorded() const override;

 private:
  void field(Gtk::Entry& entry, const char* name, const char* label, Gtk::InputPurpose purpose);
  void pickTier();

  Gtk::Entry nameField_;
  Gtk::Entry phone_;
  Gtk::Entry email_;
  Gtk::Button tierBox_;
  Gtk::Button* register_ = nullptr;
  Gtk::Label tierText_;
  std::optional<nlohmann::json> tier_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_GYM_REGISTRATION_PANEL_H_
