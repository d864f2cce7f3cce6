/*
 * Builds the form once, in the constructor, and from then on lets the reception's state touch only
 * the tier box. A press on the main button reads the three entries at that moment, joins them with
 * the last tier that update stored, and hands the body to the base class's perform. The base class
 * in turn asks ready, doneMessage and feeIfRecorded, which answer from the same name entry and the
 * same stored tier.
 */
#include "app/ui/widgets/gym/gym_registration_panel.h"

#include "app/core/task.h"
#include "app/providers/gym/gym_data.h"
#include "app/providers/gym/gym_sale_fee.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/tier_picker_sheet.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {

RegistrationPanel::RegistrationPanel(ScreenContext context)
    : GymSubPanel(context, "registration-panel") {
  // Comes first because it creates the content and footer boxes that field() and mainButton() pack
  // into.
  begin("contact-new-symbolic", "New Member");
  field(nameField_, "new-member-name", "Name *", Gtk::INPUT_PURPOSE_FREE_FORM);
  field(phone_, "new-member-phone", "Phone", Gtk::INPUT_PURPOSE_PHONE);
  field(email_, "new-member-email", "Email", Gtk::INPUT_PURPOSE_EMAIL);
  // The name decides ready(), so each edit sets the button's sensitivity again.
  nameField_.signal_changed().connect([this] { refreshMain(); });
  content().pack_start(*gymLabel("MEMBERSHIP TIER", nullptr, "desk-caption"), Gtk::PACK_SHRINK);
  nameWidget(tierBox_, "tier-box", "Membership tier");
  tierBox_.get_style_context()->add_class("gym-tier-box");
  tierText_.set_name("tier-box-text");
  tierText_.set_xalign(0);
  tierBox_.add(tierText_);
  tierBox_.signal_clicked().connect([this] { pickTier(); });
  content().pack_start(tierBox_, Gtk::PACK_SHRINK);
  register_ = mainButton("register-action", "REGISTER & SEND TO POS", "contact-new-symbolic");
  register_->signal_clicked().connect([this] {
    perform(GymAction::registration,
            registrationBody(nameField_.get_text(), phone_.get_text(), email_.get_text(), tier_),
            trimmedText(nameField_.get_text()));
  });
  // The name is still empty here, so the button starts insensitive.
  refreshMain();
  show_all_children();
}

void RegistrationPanel::update(const GymReceptionUiState& state) {
  // Stored before the early return, so a cleared selection also clears what a press would send.
  tier_ = state.selectedTier;
  auto style = tierBox_.get_style_context();
  if (!tier_) {
    tierText_.set_text("Select a tier...");
    tierText_.get_style_context()->add_class("gym-grey");
    tierText_.get_style_context()->remove_class("gym-accent");
    tierText_.get_style_context()->remove_class("mono");
    style->remove_class("gym-chosen");
    return;
  }
  tierText_.set_text(gymText(*tier_, "name", "Tier") + "  " +
                     Formatters::currency(gymAmount(*tier_, "price", 0)));
  // The same label serves both states, so each branch has to undo the other's classes.
  tierText_.get_style_context()->remove_class("gym-grey");
  tierText_.get_style_context()->add_class("gym-accent");
  tierText_.get_style_context()->add_class("mono");
  style->add_class("gym-chosen");
}

// The false marks a new membership; RenewalPanel passes true. The text is taken before the request
// goes out, so a later tier change does not alter it.
std::optional<std::string> RegistrationPanel::doneMessage() const {
  return membershipSaleMessage(false, tier_);
}

std::optional<std::string> RegistrationPanel::feeIfRecorded() const {
  return membershipFeeIfRecorded(false, tier_);
}

// Tested on the trimmed text, so a name of blanks alone does not count.
bool RegistrationPanel::ready() const { return !trimmedText(nameField_.get_text()).empty(); }

void RegistrationPanel::field(Gtk::Entry& entry, const char* name, const char* label,
                              Gtk::InputPurpose purpose) {
  content().pack_start(*gymLabel(label, nullptr, "desk-info-label"), Gtk::PACK_SHRINK);
  nameWidget(entry, name, label);
  entry.set_input_purpose(purpose);
  content().pack_start(entry, Gtk::PACK_SHRINK);
}

void RegistrationPanel::pickTier() {
  spawn(showTierPickerSheet(*this, context_, PickerRoom(tierBox_, register_)), "tier picker");
}

}  // namespace morvane
