/*
 * Keeps the tab in step with the shared desk state instead of setting the picked customer itself.
 * The search hands its record to viewCrm on the notifier, and the listener passes each reported
 * state to showCustomer, which redraws the panel only when the selected customer differs from the
 * one shown. The same path serves a customer picked elsewhere. The info card is a plain snapshot
 * of one JSON record and is replaced, not updated.
 */
#include "app/ui/widgets/service_desk/crm_tab.h"

#include <string>

#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/customer_detail_sheet.h"
#include "app/ui/widgets/service_desk/customer_search_sheet.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {
namespace {

// The label is managed, so the container it is packed into owns it and callers keep no pointer.
Gtk::Label* crmLabel(const std::string& text, const char* name, const char* styleClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->set_xalign(0);
  label->get_style_context()->add_class(styleClass);
  return label;
}

}  // namespace

// Absent fields are handled one by one: no name reads "Unknown", no visit count reads as 0, and a
// missing phone or e-mail leaves its line out altogether.
CustomerInfoCard::CustomerInfoCard(const nlohmann::json& customer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("customer-info-card");
  installServiceDeskStyle(*this);
  get_style_context()->add_class("desk-customer-card");
  const auto name = mapText(customer, "name");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // The avatar gets the record's own name or an empty string, not the "Unknown" that the label
  // beside it falls back to.
  auto* avatar = deskAvatar(name.value_or(""));
  avatar->set_name("customer-info-avatar");
  row->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  who->set_valign(Gtk::ALIGN_CENTER);
  auto* nameLabel = crmLabel(name.value_or("Unknown"), "customer-info-name", "desk-heading");
  mayBeCut(*nameLabel);
  who->pack_start(*nameLabel, Gtk::PACK_SHRINK);
  if (const auto phone = mapText(customer, "phone")) {
    who->pack_start(*crmLabel(*phone, "customer-info-phone", "desk-muted"), Gtk::PACK_SHRINK);
  }
  row->pack_start(*who, Gtk::PACK_EXPAND_WIDGET);
  const std::int64_t visits = mapInteger(customer, "visit_count").value_or(0);
  auto* pill = crmLabel(std::to_string(visits) + " visits", "customer-info-visits", "desk-pill");
  pill->set_valign(Gtk::ALIGN_CENTER);
  row->pack_end(*pill, Gtk::PACK_SHRINK);
  pack_start(*row, Gtk::PACK_SHRINK);
  if (const auto email = mapText(customer, "email")) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("mail-unread-symbolic", Gtk::ICON_SIZE_BUTTON);
    icon->get_style_context()->add_class("desk-muted");
    line->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* mail = crmLabel(*email, "customer-info-email", "desk-muted");
    mayBeCut(*mail);
    line->pack_start(*mail, Gtk::PACK_SHRINK);
    pack_start(*line, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

CrmTab::CrmTab(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      context_(context),
      desk_(context.container.read(serviceDeskUiProvider)) {
  set_name("crm-tab");
  installServiceDeskStyle(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(16);
  auto* heading = Gtk::make_managed<Gtk::Label>("Customer Search");
  heading->set_xalign(0);
  heading->get_style_context()->add_class("desk-heading");
  pack_start(*heading, Gtk::PACK_SHRINK);
  nameWidget(search_, "crm-search", "Search customers");
  search_.get_style_context()->add_class("desk-search");
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("system-search-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->get_style_context()->add_class("desk-muted");
  inside->pack_start(*icon, Gtk::PACK_SHRINK);
  searchText_.set_name("crm-search-text");
  searchText_.set_xalign(0);
  mayBeCut(searchText_);
  inside->pack_start(searchText_, Gtk::PACK_EXPAND_WIDGET);
  search_.add(*inside);
  // A shared pointer of its own goes into the callback, which holds no pointer to the tab: a
  // customer picked after the tab is gone still reaches a living notifier.
  auto desk = desk_;
  search_.signal_clicked().connect([this, desk, context] {
    openCustomerSearchSheet(*this, context,
                            [desk](nlohmann::json customer) { desk->viewCrm(customer); });
  });
  pack_start(search_, Gtk::PACK_SHRINK);
  pack_start(customer_, Gtk::PACK_SHRINK);
  show_all_children();
  changes_ = desk_->listen([this](const ServiceDeskUiState& state) { showCustomer(state); });
  // Draws the state held already, so the panel does not wait for the next change. It comes last
  // because it fills widgets set up above.
  showCustomer(desk_->state());
}

void CrmTab::showCustomer(const ServiceDeskUiState& state) {
  // The comparison is by JSON value, so an equal copy of the record causes no rebuild. built_ lets
  // the first call through: with nobody selected, shown_ and the state are both empty and would
  // compare equal, and the placeholder text would never be set.
  if (built_ && shown_ == state.selectedCustomer) return;
  built_ = true;
  shown_ = state.selectedCustomer;
  auto style = searchText_.get_style_context();
  // Done before the branch below, so the old card goes both when the selection is cleared and when
  // it is replaced.
  removeChildrenLater(customer_);
  if (!shown_) {
    searchText_.set_text("Search by name, phone, or email...");
    style->add_class("desk-muted");
    return;
  }
  style->remove_class("desk-muted");
  searchText_.set_text(mapText(*shown_, "name").value_or("Customer"));
  customer_.pack_start(*Gtk::make_managed<CustomerInfoCard>(*shown_), Gtk::PACK_SHRINK);
  auto* profile = Gtk::make_managed<Gtk::Button>();
  nameWidget(*profile, "crm-view-profile", "View Full Profile");
  profile->get_style_context()->add_class("outlined");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*deskIcon(AppIcons::kInfo), Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::make_managed<Gtk::Label>("View Full Profile"), Gtk::PACK_SHRINK);
  profile->add(*content);
  // The customer is read at the press, not captured when the button is made. The test keeps a
  // press from reading an empty optional if the selection has been cleared meanwhile.
  profile->signal_clicked().connect([this] {
    if (shown_) openCustomerDetailSheet(*this, context_, *shown_);
  });
  customer_.pack_start(*profile, Gtk::PACK_SHRINK);
  // Widgets made after the constructor's show_all_children start hidden in GTK 3, so the new card
  // and button must be shown here.
  customer_.show_all();
}

}  // namespace morvane
