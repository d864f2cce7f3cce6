// One member as the gym shows it everywhere: avatar, name and tier, the expiry and the visits in
// the status colour, and a status dot. It has no gestures of its own.
//
// Names: "member-card", "member-avatar", "member-name", "member-tier", "member-expiry",
// "member-visits", "member-dot" (its style class tells the status colour).
#ifndef MORVANE_APP_UI_WIDGETS_GYM_MEMBER_CARD_H_
#define MORVANE_APP_UI_WIDGETS_GYM_MEMBER_CARD_H_

#include <gtkmm.h>

#include <nlohmann/json.hpp>
#include <string>

namespace morvane {

class MemberCard : public Gtk::Box {
 public:
  // `boxed`: drawn as a card of its own; a list row that is itself the card passes false.
  explicit MemberCard(const nlohmann::json& member, bool boxed = true);
};

// The round avatar with the upper-cased first letter of `name`, "?" for an empty one.
Gtk::Label* gymAvatar(const std::string& name, const char* styleClass = "gym-avatar");
// The member's "id" as text (a number written out); empty without one.
std::string memberIdText(const nlohmann::json& member);
// "name", "Member" when missing.
std::string memberName(const nlohmann::json& member);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_MEMBER_CARD_H_
