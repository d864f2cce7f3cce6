/*
 * Lays out the members tab around one MemberSearchArea, which does the searching and listing. The
 * area's own field is moved into a row beside the new-member button, and the chips go between that
 * row and the list. Taps, long presses and the button only call the reception notifier. A chip
 * goes through chooseFilter(), which marks it and hands its key to the area, where the reply
 * already held is filtered without a new request.
 */
#include "app/ui/widgets/gym/member_list_panel.h"

#include "app/providers/gym/gym_reception_ui.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/member_search_area.h"

namespace morvane {
namespace {

// One key does three jobs: "expired" gives the widget name "member-filter-expired", the class
// "gym-chip-expired" and the filter itself. Apart from "all", it must therefore equal a value that
// memberFilterStatus() returns, or the chip would match no one.
struct Chip {
  const char* key;
  const char* label;
};
constexpr Chip kChips[] = {{"all", "All"},
                           {"active", "Active"},
                           {"expiring", "Expiring"},
                           {"expired", "Expired"},
                           {"frozen", "Frozen"}};

}  // namespace

MemberListPanel::MemberListPanel(ScreenContext context) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10) {
  set_name("member-list-panel");
  installGymStyle(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(12);
  // The list ends above the screen's floating "Check In": no card lies under it, scrolled or not.
  set_margin_bottom(kGymFloatingButtonClearance);
  auto gym = context.container.read(gymReceptionUiProvider);
  search_ = Gtk::make_managed<MemberSearchArea>(
      context.container.read(verticalApiProvider), *context.container.read(clockProvider),
      "member-list", "Search members...",
      [gym](const nlohmann::json& member) { gym->viewCrm(member); },
      [gym](const nlohmann::json& member) { gym->selectMemberForCheckIn(member); });

  // The chips sit between the field and the list; the new-member button beside the field.
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // A GTK widget has one parent at a time, so the field must leave the area before it is packed
  // here. It is a member of the area, not a managed child, so removal does not destroy it, and
  // typing in it still drives the search.
  search_->remove(search_->field());
  top->pack_start(search_->field(), Gtk::PACK_EXPAND_WIDGET);
  auto* add = Gtk::make_managed<Gtk::Button>();
  nameWidget(*add, "new-member-button", "New Member");
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  inside->pack_start(*gymIcon("contact-new-symbolic", ""), Gtk::PACK_SHRINK);
  inside->pack_start(*Gtk::make_managed<Gtk::Label>("New Member"), Gtk::PACK_SHRINK);
  add->add(*inside);
  addGymClasses(*add, "desk-action gym-filled");
  add->signal_clicked().connect([gym] { gym->startRegistration(); });
  top->pack_start(*add, Gtk::PACK_SHRINK);
  pack_start(*top, Gtk::PACK_SHRINK);

  auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  for (const Chip& chip : kChips) {
    auto* button = Gtk::make_managed<Gtk::Button>(chip.label);
    nameWidget(*button, std::string("member-filter-") + chip.key, chip.label);
    addGymClasses(*button, std::string("gym-chip gym-chip-") + chip.key);
    // The chosen chip is drawn semi-bold; each keeps that width so choosing one moves no other.
    keepBoldWidth(*button);
    const std::string key = chip.key;
    button->signal_clicked().connect([this, key] { chooseFilter(key); });
    chips->pack_start(*button, Gtk::PACK_SHRINK);
    chips_.emplace_back(key, button);
  }
  auto* chipScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  chipScroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipScroll->set_propagate_natural_height(true);
  chipScroll->add(*chips);
  pack_start(*chipScroll, Gtk::PACK_SHRINK);
  pack_start(*search_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // Comes last because it walks chips_ and uses search_. It marks the first chip; the filter it
  // sets is the one the area starts with.
  chooseFilter("all");
}

// A key without a chip leaves every chip unmarked, but is still applied as the filter.
void MemberListPanel::chooseFilter(const std::string& key) {
  for (auto& [chipKey, button] : chips_) setStyleClass(*button, "gym-selected", chipKey == key);
  search_->setFilter(key);
}

}  // namespace morvane
