/*
 * Builds the gym front desk as a page with a check-in button laid over it: a title bar on top,
 * then a left panel that changes with the tab beside a session panel that stays. A tap on a tab
 * does not redraw anything itself. It writes the tab to the shared reception state, whose listener
 * calls showTab, and that replaces what the left panel holds. The business name follows the auth
 * state in the same way. Checking in runs as a coroutine that may outlast the screen, so it
 * carries its own guard and context.
 */
#include "app/ui/screens/gym/gym_reception_screen.h"

#include <string>
#include <vector>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/gym/gym_data.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/tab_bar_header.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/two_panel_layout.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/gym/class_timetable.h"
#include "app/ui/widgets/gym/gym_session_panel.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/member_list_panel.h"
#include "app/ui/widgets/gym/member_search_sheet.h"
#include "app/ui/widgets/gym/today_panel.h"

namespace morvane {

GymReceptionScreen::GymReceptionScreen(ScreenContext context)
    : context_(context), gym_(context.container.read(gymReceptionUiProvider)) {
  set_name("gym-reception-screen");
  get_style_context()->add_class("screen");
  installGymStyle(*this);
  page_.pack_start(*titleBar(), Gtk::PACK_SHRINK);
  auto* session = Gtk::make_managed<GymSessionPanel>(context_);
  // left_ goes in empty here and is filled by showTab at the end of the constructor. The session
  // panel gets exactly kWidth, a width the floating button's margin counts on.
  page_.pack_start(*Gtk::make_managed<TwoPanelLayout>(left_, *session, GymSessionPanel::kWidth,
                                                      SideWidth::exactly),
                   Gtk::PACK_EXPAND_WIDGET);
  add(page_);

  nameWidget(checkIn_, "gym-check-in-button", "Check In");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON);
  content->pack_start(*icon, Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::make_managed<Gtk::Label>("Check In"), Gtk::PACK_SHRINK);
  checkIn_.add(*content);
  checkIn_.get_style_context()->add_class("gym-fab");
  checkIn_.get_style_context()->add_class(AppTheme::accentBackgroundClass("gym"));
  checkIn_.set_halign(Gtk::ALIGN_END);
  checkIn_.set_valign(Gtk::ALIGN_END);
  // The button floats over the whole page, session panel included. The panel's width plus 24
  // pixels keeps it over the left side, so a change to the panel's width must go through kWidth.
  checkIn_.set_margin_end(GymSessionPanel::kWidth + 24);
  checkIn_.set_margin_bottom(kGymFloatingButtonLift);
  // The guard is made at the click, while the screen surely exists, and travels with the
  // coroutine, which waits for the sheet to close.
  checkIn_.signal_clicked().connect([this] {
    spawn(findMemberToCheckIn(this, AliveGuard(*this), context_), "member search sheet");
  });
  add_overlay(checkIn_);
  show_all_children();

  // The listener hears of each change in the reception state, not just of the tab; showTab returns
  // at once when the tab is the same. The direct call after it draws the tab the state already
  // holds, which may be another than Today.
  changes_ = gym_->listen([this](const GymReceptionUiState& state) { showTab(state.activeTab); });
  showTab(gym_->state().activeTab);
}

// Returns a managed widget for the caller to pack. It also packs the business_ member and starts
// the auth subscription, so it is meant to run once, from the constructor.
Gtk::Widget* GymReceptionScreen::titleBar() {
  auto* bar = Gtk::make_managed<TopBar>("", [this] { context_.router.go("/dashboard"); });
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("emoji-activities-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class("gym-accent");
  title->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>("Gym Reception");
  name->set_name("gym-title");
  name->get_style_context()->add_class("title");
  title->pack_start(*name, Gtk::PACK_SHRINK);
  business_.set_name("gym-business");
  business_.set_valign(Gtk::ALIGN_CENTER);
  business_.get_style_context()->add_class("desk-muted");
  business_.get_style_context()->add_class("desk-small");
  business_.set_no_show_all(true);  // shown only with a business name, whatever shows the page
  mayBeCut(business_);
  title->pack_start(business_, Gtk::PACK_SHRINK);
  // The business is renamed while the screen is open (a sync of the settings): follow it.
  auto auth = context_.container.read(authProvider);
  // Listening covers later changes, and the call below fills the label from the state held now.
  businessChanges_ = auth->listen([this](const AuthState& state) { showBusiness(state); });
  showBusiness(auth->state());
  bar->pack_start(*title, Gtk::PACK_SHRINK);
  // pack_start puts the title after what TopBar packed itself; position 1 moves it to right behind
  // the bar's first child.
  bar->reorder_child(*title, 1);

  auto* refresh = Gtk::make_managed<Gtk::Button>();
  nameWidget(*refresh, "gym-refresh", "Refresh");
  refresh->set_tooltip_text("Refresh");
  refresh->get_style_context()->add_class("icon");
  refresh->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  // The local button named refresh hides the method of that name here, so the call needs this->.
  refresh->signal_clicked().connect([this] { this->refresh(); });
  bar->pack_end(*refresh, Gtk::PACK_SHRINK);
  return bar;
}

// No name and an empty name are treated alike: the label is hidden, and takes no room in the
// title.
void GymReceptionScreen::showBusiness(const AuthState& auth) {
  const std::string shown = auth.businessName.value_or("");
  business_.set_text(shown);
  business_.set_visible(!shown.empty());
}

// Builds the tab header and the panel below it anew whenever the tab differs from the one drawn.
// tab_ is empty at first, so the first call draws in any case.
void GymReceptionScreen::showTab(GymTab tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  // The change often starts with a tap on the header inside left_, whose callback may still be
  // running, so the old children must not be destroyed on the spot.
  removeChildrenLater(left_);
  // The callbacks below hold the notifier through this copy and not the screen, so they do not
  // depend on the screen's lifetime.
  auto gym = gym_;
  auto* tabs = Gtk::make_managed<TabBarHeader>(
      std::vector<Glib::ustring>{"Today", "Classes", "Members", "Manage"}, static_cast<int>(tab),
      [gym](int index) {
        // The order must match both the labels above and the values of GymTab, since
        // static_cast<int>(tab) marks the current one. Index 2, for example, is "Members" and sets
        // GymTab::members. A tab added needs the bound of 4 raised as well.
        static constexpr GymTab kTabs[] = {GymTab::today, GymTab::classes, GymTab::members,
                                           GymTab::manage};
        if (index >= 0 && index < 4) gym->setTab(kTabs[index]);
      });
  tabs->set_name("gym-tabs");
  left_.pack_start(*tabs, Gtk::PACK_SHRINK);
  // Each case has to set content, as it is dereferenced after the switch; a new GymTab needs a
  // case of its own.
  Gtk::Widget* content = nullptr;
  switch (tab) {
    case GymTab::today:
      content = Gtk::make_managed<TodayPanel>(context_);
      break;
    case GymTab::classes:
      // A class that is picked goes into the reception state, not straight to another widget.
      content = Gtk::make_managed<ClassTimetable>(
          context_.container.read(gymSchedulesProvider),
          [gym](const nlohmann::json& schedule) { gym->selectForEnrollment(schedule); });
      break;
    case GymTab::members:
      content = Gtk::make_managed<MemberListPanel>(context_);
      break;
    case GymTab::manage: {
      auto* note = Gtk::make_managed<EmptyStatePanel>(
          "preferences-system-symbolic", "Class & Schedule Management",
          "Use the admin dashboard for full management");
      note->set_name("manage-tab");
      content = note;
      break;
    }
  }
  left_.pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  // The constructor's show_all_children does not reach widgets added later, so each new set is
  // shown here.
  left_.show_all();
}

// Lists no one has read yet are left alone: their first read is fresh anyway.
void GymReceptionScreen::refresh() {
  ProviderContainer& container = context_.container;
  if (container.exists(gymTodayProvider)) container.read(gymTodayProvider)->reload();
  if (container.exists(gymSchedulesProvider)) container.read(gymSchedulesProvider)->reload();
  if (container.exists(gymTiersProvider)) container.read(gymTiersProvider)->reload();
}

// Static, with the guard and context passed by value, so the coroutine's frame holds them itself.
// self is used before the wait to open the sheet, and not after it.
Task<void> GymReceptionScreen::findMemberToCheckIn(GymReceptionScreen* self, AliveGuard alive,
                                                   ScreenContext context) {
  auto shown = showMemberSearchSheet(*self, context);
  const std::optional<nlohmann::json> member = co_await std::move(shown);
  // Either the screen went away while the sheet was open or the sheet gave no member; in both
  // cases the reception state stays as it was.
  if (!alive.alive() || !member) co_return;
  context.container.read(gymReceptionUiProvider)->selectMemberForCheckIn(*member);
}

}  // namespace morvane
