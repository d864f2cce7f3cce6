/*
 * Builds one member's card from its JSON record: the avatar on the left, two lines of text in the
 * middle and a dot at the far right. The constructor reads the record once and keeps no link to
 * it, so a changed member needs a new card. The status is turned into a single style class that
 * the expiry and the dot share, while the visits stay grey.
 */
#include "app/ui/widgets/gym/member_card.h"

#include "app/providers/gym/gym_data.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {

Gtk::Label* gymAvatar(const std::string& name, const char* styleClass) {
  return deskAvatar(name, styleClass);
}

// Tier rows pass a tier here too, so this must not come to depend on fields that members alone
// have.
std::string memberIdText(const nlohmann::json& member) { return appointmentIdText(member); }

std::string memberName(const nlohmann::json& member) { return gymText(member, "name", "Member"); }

MemberCard::MemberCard(const nlohmann::json& member, bool boxed)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  set_name("member-card");
  installGymStyle(*this);
  // The search rows pass false because their button already carries "gym-card"; adding it here too
  // would draw a card inside a card.
  if (boxed) get_style_context()->add_class("gym-card");
  // The plain field is read, not memberName(), whose fallback "Member" would put an "M" on a
  // nameless member's avatar.
  auto* avatar = gymAvatar(gymText(member, "name"));
  avatar->set_name("member-avatar");
  pack_start(*avatar, Gtk::PACK_SHRINK);

  const std::string status = memberShownStatus(member);
  const std::string statusClass = gymStatusClass(status);
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  lines->set_valign(Gtk::ALIGN_CENTER);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  first->pack_start(*gymCutLabel(memberName(member), "member-name", "desk-info-value"),
                    Gtk::PACK_SHRINK);
  const std::string tier = gymTextOr(member, "tier_name", "membership_tier");
  if (!tier.empty()) {
    // The gym's sheet colours the badge: one provider for every card, not one each.
    auto* badge = gymCutLabel(tier, "member-tier", "status-badge gym-tier-badge");
    badge->set_valign(Gtk::ALIGN_CENTER);
    first->pack_start(*badge, Gtk::PACK_SHRINK);
  }
  lines->pack_start(*first, Gtk::PACK_SHRINK);

  auto* second = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  const std::string expiry = gymTextOr(member, "expiry_date", "membership_expires_at");
  // Without an expiry its icon goes as well, and the visits start the line.
  if (!expiry.empty()) {
    second->pack_start(*gymIcon("x-office-calendar-symbolic", statusClass), Gtk::PACK_SHRINK);
    second->pack_start(*gymCutLabel(expiry, "member-expiry", "mono desk-small " + statusClass),
                       Gtk::PACK_SHRINK);
  }
  // The count falls back to 0, so a record without one reads "0 visits".
  second->pack_start(*gymIcon("emblem-ok-symbolic", "gym-grey"), Gtk::PACK_SHRINK);
  second->pack_start(
      *gymLabel(std::to_string(gymCount(member, "visit_count", 0)) + " visits", "member-visits",
                "desk-small gym-grey"),
      Gtk::PACK_SHRINK);
  lines->pack_start(*second, Gtk::PACK_SHRINK);
  pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);

  auto* dot = Gtk::make_managed<Gtk::Box>();
  dot->set_name("member-dot");
  // The box is empty: this request gives the dot its size, and the centring below keeps it from
  // stretching to the card's height.
  dot->set_size_request(8, 8);
  dot->set_valign(Gtk::ALIGN_CENTER);
  addGymClasses(*dot, "gym-dot " + statusClass);
  pack_end(*dot, Gtk::PACK_SHRINK);
  show_all_children();
}

}  // namespace morvane
