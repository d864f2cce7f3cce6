/*
 * Shows the service desk: a title bar, a tabbed left side, a fixed session panel on the right and
 * a floating Walk-In button. The chosen tab lives in the desk's state, not here: a click on a tab
 * sets it there, and the listener then has showTab rebuild the left side. A second listener keeps
 * the conflict badge in step with the count of pending bookings. The constructor subscribes to
 * both and then draws the current state once by hand. Refresh reloads the data through the
 * schedule when that is open, otherwise through its provider.
 */
#include "app/ui/widgets/common/toast_lane.h"
#include "app/ui/screens/service_desk/service_desk_screen.h"

#include <string>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/router/app_router.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/tab_bar_header.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/two_panel_layout.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/conflict_review_sheet.h"
#include "app/ui/widgets/service_desk/crm_tab.h"
#include "app/ui/widgets/service_desk/schedule_panel.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "app/ui/widgets/service_desk/service_grid.h"
#include "app/ui/widgets/service_desk/session_panel.h"

namespace morvane {

ServiceDeskScreen::ServiceDeskScreen(ScreenContext context)
    : context_(context),
      desk_(context.container.read(serviceDeskUiProvider)),
      pending_(context.container.read(pendingBookingsCountProvider)) {
  set_name("service-desk-screen");
  get_style_context()->add_class("screen");
  installServiceDeskStyle(*this);
  page_.pack_start(*titleBar(), Gtk::PACK_SHRINK);
  auto* session = Gtk::make_managed<SessionPanel>(context_);
  // The session panel is built once and stays through tab changes; showTab only empties left_.
  page_.pack_start(
      *Gtk::make_managed<TwoPanelLayout>(left_, *session, kSessionPanelWidth, SideWidth::exactly),
      Gtk::PACK_EXPAND_WIDGET);
  add(page_);

  const auto vertical = context_.container.read(authProvider)->state().vertical;
  nameWidget(walkIn_, "walk-in-button", "Walk-In");
  auto* walkInContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* walkInIcon = Gtk::make_managed<Gtk::Image>();
  walkInIcon->set_from_icon_name("contact-new-symbolic", Gtk::ICON_SIZE_BUTTON);
  walkInContent->pack_start(*walkInIcon, Gtk::PACK_SHRINK);
  walkInContent->pack_start(*Gtk::make_managed<Gtk::Label>("Walk-In"), Gtk::PACK_SHRINK);
  walkIn_.add(*walkInContent);
  walkIn_.get_style_context()->add_class("walk-in-button");
  walkIn_.get_style_context()->add_class(AppTheme::accentBackgroundClass(vertical));
  walkIn_.set_halign(Gtk::ALIGN_END);
  walkIn_.set_valign(Gtk::ALIGN_END);
  // The button floats over the whole page, so the session panel's exact width plus 24 keeps it
  // above the left side, 24 pixels clear of that panel.
  walkIn_.set_margin_end(kSessionPanelWidth + 24);
  walkIn_.set_margin_bottom(kToastLane);
  walkIn_.signal_clicked().connect([this] { desk_->startWalkIn(); });
  add_overlay(walkIn_);
  // Shows every child, the conflict badge included, so showConflicts has to run after it to hide
  // the badge when there is nothing to review.
  show_all_children();

  deskChanges_ =
      desk_->listen([this](const ServiceDeskUiState& state) { showTab(state.activeTab); });
  pendingChanges_ = pending_->listen([this](const auto&) { showConflicts(); });
  // Draws the state as it is now; the listeners above take care of later changes.
  showTab(desk_->state().activeTab);
  showConflicts();
}

Gtk::Widget* ServiceDeskScreen::titleBar() {
  auto* bar = Gtk::make_managed<TopBar>("", [this] { context_.router.go("/dashboard"); });
  const auto& auth = context_.container.read(authProvider)->state();
  // Without a stored vertical the title is drawn as for "spa". Only "salon" gets the scissors
  // icon; other values share the second one.
  const std::string vertical = auth.vertical.value_or("spa");
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(vertical == "salon" ? "edit-cut-symbolic" : "emoji-nature-symbolic",
                           Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class(AppTheme::accentClass(vertical));
  title->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  words->set_valign(Gtk::ALIGN_CENTER);
  auto* name = Gtk::make_managed<Gtk::Label>("Service Desk");
  name->set_name("service-desk-title");
  name->set_xalign(0);
  name->get_style_context()->add_class("title");
  words->pack_start(*name, Gtk::PACK_SHRINK);
  // The second line is left out for a missing or empty name, and the centred box then holds the
  // title alone.
  if (auth.businessName && !auth.businessName->empty()) {
    auto* business = Gtk::make_managed<Gtk::Label>(*auth.businessName);
    business->set_name("service-desk-business");
    business->set_xalign(0);
    business->get_style_context()->add_class("desk-muted");
    business->get_style_context()->add_class("desk-small");
    mayBeCut(*business);
    words->pack_start(*business, Gtk::PACK_SHRINK);
  }
  title->pack_start(*words, Gtk::PACK_SHRINK);
  bar->pack_start(*title, Gtk::PACK_SHRINK);
  // pack_start appended the title after the bar's own children; this moves it to second place,
  // right behind the first of them.
  bar->reorder_child(*title, 1);

  auto* refresh = Gtk::make_managed<Gtk::Button>();
  nameWidget(*refresh, "service-desk-refresh", "Refresh");
  refresh->set_tooltip_text("Refresh");
  refresh->get_style_context()->add_class("icon");
  refresh->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  refresh->signal_clicked().connect([this] { this->refresh(); });
  // Children packed at the end run from right to left, so Refresh, packed first, is outermost and
  // the conflict badge sits to its left.
  bar->pack_end(*refresh, Gtk::PACK_SHRINK);

  nameWidget(conflictButton_, "conflict-badge", "Booking conflicts");
  conflictButton_.get_style_context()->add_class("icon");
  conflictButton_.get_style_context()->add_class("conflict-badge");
  conflictButton_.set_image_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  conflictButton_.signal_clicked().connect(
      [this] { spawn(showConflictReviewSheet(*this, context_), "booking conflicts"); });
  conflict_.add(conflictButton_);
  conflictCount_.set_name("conflict-count");
  conflictCount_.get_style_context()->add_class("conflict-count");
  conflictCount_.set_halign(Gtk::ALIGN_END);
  conflictCount_.set_valign(Gtk::ALIGN_START);
  conflict_.add_overlay(conflictCount_);
  // Lets pointer events through the count to the button beneath, so a click on the number opens
  // the review sheet too.
  conflict_.set_overlay_pass_through(conflictCount_, true);
  bar->pack_end(conflict_, Gtk::PACK_SHRINK);
  return bar;
}

void ServiceDeskScreen::showTab(ServiceDeskTab tab) {
  // The listener passes on each desk state it is given, including ones with the same tab. Stopping
  // here keeps the open tab's widgets, and what was entered in them, from being rebuilt.
  if (tab_ == tab) return;
  tab_ = tab;
  removeChildrenLater(left_);
  // The panel belongs to the children being removed. refresh uses this pointer to decide whether a
  // schedule is open, so it must not outlive that panel.
  schedule_ = nullptr;
  auto* tabs = Gtk::make_managed<TabBarHeader>(
      std::vector<Glib::ustring>{"Schedule", "Services", "CRM"}, static_cast<int>(tab),
      [this](int index) {
        // The labels, this table and the numeric values of ServiceDeskTab must keep one order:
        // index 1 is "Services" here, and the cast above selects the header's tab by the same
        // number.
        static constexpr ServiceDeskTab kTabs[] = {ServiceDeskTab::schedule,
                                                   ServiceDeskTab::services, ServiceDeskTab::crm};
        // Only the desk's state is changed; the rebuild follows from the listener, so a tab set
        // elsewhere takes the same path as a click.
        if (index >= 0 && index < 3) desk_->setTab(kTabs[index]);
      });
  tabs->set_name("service-desk-tabs");
  left_.pack_start(*tabs, Gtk::PACK_SHRINK);
  Gtk::Widget* content = nullptr;
  switch (tab) {
    case ServiceDeskTab::schedule: {
      // The callback captures its own copy of the desk handle instead of this, so a check-in does
      // not reach through the screen.
      auto desk = desk_;
      schedule_ = Gtk::make_managed<SchedulePanel>(
          context_.container.read(serviceDeskDataProvider), *context_.container.read(clockProvider),
          [desk](const nlohmann::json& appointment) { desk->startCheckIn(appointment); },
          watchStoredDay(context_.container));
      content = schedule_;
      break;
    }
    case ServiceDeskTab::services:
      content = Gtk::make_managed<ServiceGrid>(context_);
      break;
    case ServiceDeskTab::crm:
      content = Gtk::make_managed<CrmTab>(context_);
      break;
  }
  // Each case above sets content. A new ServiceDeskTab value needs its own case, or a null pointer
  // would be dereferenced here.
  left_.pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  // Each tab shows its own parts (the schedule hides its empty-day placeholder while the day has
  // appointments): showing it all would bring back what it hid.
  tabs->show_all();
  content->show();
}

void ServiceDeskScreen::showConflicts() {
  const auto& state = pending_->state();
  // A count not yet read and a failed read both count as zero, so the badge appears only for a
  // number that is known. A value of 3 shows "3" and the tooltip "3 booking conflict(s) to
  // review".
  const std::int64_t count = state.value && !state.error ? *state.value : 0;
  if (count <= 0) {
    conflict_.hide();
    return;
  }
  const std::string text = std::to_string(count);
  conflictCount_.set_text(text);
  conflictButton_.set_tooltip_text(text + " booking conflict(s) to review");
  conflict_.show();
  conflictButton_.show();
  conflictCount_.show();
}

// Lists no one has read yet are left alone: their first read is fresh anyway.
void ServiceDeskScreen::refresh() {
  ProviderContainer& container = context_.container;
  if (schedule_ != nullptr) {
    schedule_->refresh();  // the cards take their sections by what it reads
  } else if (container.exists(serviceDeskDataProvider)) {
    container.read(serviceDeskDataProvider)->reload();
  }
  // These two lists are reloaded whichever tab is open. exists is asked first so that a refresh
  // does not itself bring an unused list into being.
  if (container.exists(servicesListProvider)) container.read(servicesListProvider)->reload();
  if (container.exists(staffListProvider)) container.read(staffListProvider)->reload();
}

}  // namespace morvane
