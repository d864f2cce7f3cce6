/*
 * Shows one sub-panel at a time for the reception's active context and passes state changes on to
 * it. A state arrives through follow, which swaps the sub-panel when the context differs and then
 * calls its update. The sub-panels for check-in, enrolment, renewal and profile rebuild their
 * whole content on each update, or show a notice when their record is absent. Their buttons either
 * call the reception's notifier directly or go through the base class's perform, whose outcome may
 * reset the reception and so come back here as a new state.
 */
#include "app/ui/widgets/gym/gym_session_panel.h"

#include <string>
#include <utility>

#include "app/providers/gym/gym_actions.h"
#include "app/providers/gym/gym_data.h"
#include "app/providers/gym/gym_sale_fee.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/gym/gym_registration_panel.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/gym_sub_panel.h"
#include "app/ui/widgets/gym/member_card.h"
#include "app/utils/formatters.h"

namespace morvane {

using nlohmann::json;

namespace {

// Rebuilds everything from the selected member on each update. The busy flag lives in the base
// class and survives the rebuild, so a request under way still blocks the new button.
class CheckInPanel : public GymSubPanel {
 public:
  explicit CheckInPanel(ScreenContext context)
      : GymSubPanel(context, "check-in-panel") {}

  void update(const GymReceptionUiState& state) override {
    if (!state.selectedMember) {
      missing("No Member", "Select a member to check in");
      return;
    }
    // A copy, which the click handler captures too: the press acts on the member drawn on the
    // card, whatever the selection has become.
    const json member = *state.selectedMember;
    // Drops the former content and makes new boxes, so it has to run before content() or
    // mainButton() is used. It also lifts the hold that an unconfirmed answer left on the button.
    begin("emblem-ok-symbolic", "Check In");
    content().pack_start(*Gtk::make_managed<MemberCard>(member), Gtk::PACK_SHRINK);
    content().pack_start(*gymLabel("Access: Regular", "check-in-access", "gym-boxed"),
                         Gtk::PACK_SHRINK);
    mainButton("check-in-action", "CHECK IN", "emblem-ok-symbolic")
        ->signal_clicked()
        .connect([this, member] {
          perform(GymAction::checkIn, memberBody(member), memberName(member));
        });
    show_all_children();
    // Runs after show_all_children, which would otherwise bring back the icon that a busy button
    // hides in favour of its spinner.
    refreshMain();
  }
};

// Needs a class but not a member: without a schedule it shows the notice, while a missing member
// only leaves out the member card.
class EnrollmentPanel : public GymSubPanel {
 public:
  explicit EnrollmentPanel(ScreenContext context)
      : GymSubPanel(context, "enrollment-panel") {}

  void update(const GymReceptionUiState& state) override {
    if (!state.selectedSchedule) {
      missing("No Class", "Select a class from the timetable");
      return;
    }
    const json schedule = *state.selectedSchedule;
    // Stays optional up to enrollmentBody, so a press with no member chosen still goes to perform.
    const std::optional<json> member = state.selectedMember;
    begin("x-office-calendar-symbolic", "Enroll in Class");
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    card->get_style_context()->add_class("gym-card");
    card->pack_start(
        *gymLabel(scheduleName(schedule), "enrollment-class", "gym-accent desk-heading"),
        Gtk::PACK_SHRINK);
    infoRow(*card, "preferences-system-time-symbolic", "Time", gymText(schedule, "start_time"),
            "info-time");
    const std::string instructor = gymText(schedule, "instructor_name");
    // A class with no instructor gets no row, rather than a row with a blank value.
    if (!instructor.empty()) {
      infoRow(*card, "avatar-default-symbolic", "Instructor", instructor, "info-instructor");
    }
    // The last arguments stand in for missing counts: with 7 enrolled and no capacity sent, the
    // row reads "7 / 20".
    infoRow(*card, "system-users-symbolic", "Capacity",
            std::to_string(gymCount(schedule, "enrolled_count", 0)) + " / " +
                std::to_string(gymCount(schedule, "capacity", 20)),
            "info-capacity");
    const double fee = scheduleFee(schedule);
    // A class without a fee shows no fee row, not a zero amount.
    if (fee > 0) infoRow(*card, AppIcons::kBanknotes, "Fee", Formatters::currency(fee), "info-fee");
    content().pack_start(*card, Gtk::PACK_SHRINK);
    if (member) {
      content().pack_start(*gymLabel("ENROLLING MEMBER", "enrolling-member", "desk-caption"),
                           Gtk::PACK_SHRINK);
      content().pack_start(*Gtk::make_managed<MemberCard>(*member), Gtk::PACK_SHRINK);
    }
    mainButton("enroll-action", "ENROLL", "list-add-symbolic")
        ->signal_clicked()
        .connect([this, schedule, member] {
          perform(GymAction::enrollment, enrollmentBody(schedule, member), "");
        });
    show_all_children();
    refreshMain();
  }
};

// Keeps the member and the tier list beside the drawn content, because the fee texts are worked
// out when the action starts, not when the panel is drawn.
class RenewalPanel : public GymSubPanel {
 public:
  // The tiers are read for the fee the renewal leaves to collect.
  explicit RenewalPanel(ScreenContext context)
      : GymSubPanel(context, "renewal-panel"),
        tiers_(context.container.read(gymTiersProvider)) {}

  // The tier is known only with a member, a loaded tier list and no read error; otherwise an empty
  // tier goes to the message. The list's state is read at the call, so tiers that arrive after the
  // panel was drawn still count.
  std::optional<std::string> doneMessage() const override {
    const auto& tiers = tiers_->state();
    const std::optional<json> tier =
        member_ && tiers.value && !tiers.error ? renewedTier(*member_, *tiers.value) : std::nullopt;
    return membershipSaleMessage(true, tier);
  }
  // Same lookup as doneMessage, for the text the base class writes down before it sends the
  // request and adds to an unconfirmed answer.
  std::optional<std::string> feeIfRecorded() const override {
    const auto& tiers = tiers_->state();
    const std::optional<json> tier =
        member_ && tiers.value && !tiers.error ? renewedTier(*member_, *tiers.value) : std::nullopt;
    return membershipFeeIfRecorded(true, tier);
  }

  void update(const GymReceptionUiState& state) override {
    // Set before the early return, so losing the selection also drops the old member from the fee
    // lookup.
    member_ = state.selectedMember;
    if (!state.selectedMember) {
      missing("No Member", "Select a member to renew");
      return;
    }
    const json member = *state.selectedMember;
    begin("view-refresh-symbolic", "Renew Membership");
    content().pack_start(*Gtk::make_managed<MemberCard>(member), Gtk::PACK_SHRINK);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    box->get_style_context()->add_class("gym-card");
    // Read without a fallback and tested below, so a tier name sent as empty text shows "N/A" too.
    const std::string tier = gymText(member, "tier_name");
    infoRow(*box, "starred-symbolic", "Current Tier", tier.empty() ? "N/A" : tier, "renewal-tier");
    infoRow(*box, "x-office-calendar-symbolic", "Expires", gymText(member, "expiry_date", "N/A"),
            "renewal-expires");
    content().pack_start(*box, Gtk::PACK_SHRINK);
    mainButton("renew-action", "RENEW & SEND TO POS", "view-refresh-symbolic")
        ->signal_clicked()
        .connect([this, member] {
          perform(GymAction::renewal, memberBody(member), memberName(member));
        });
    show_all_children();
    refreshMain();
  }

 private:
  std::shared_ptr<AsyncNotifier<GymRecords>> tiers_;
  std::optional<json> member_;
};

// Returns a managed box that the caller has to pack, with the figure above its caption, both
// centred.
Gtk::Box* statBox(const std::string& value, const char* label, const char* name,
                  const char* colour) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  box->get_style_context()->add_class("gym-card");
  // A figure as sent ("last_visit" may be a whole date and time, with its zone) is drawn smaller
  // and on up to two lines when it is longer than a date, so the time fits its half of the panel
  // too; past that it is cut.
  const bool longFigure = Glib::ustring(value).length() > 10;
  // The length is counted in characters, not bytes: "2024-05-01" has 10 and keeps the large size,
  // while "2024-05-01T09:30:00Z" has 20 and takes the smaller one.
  auto* figure = gymCutLabel(
      value, name,
      std::string("mono gym-figure ") + (longFigure ? "gym-figure-long " : "") + colour);
  if (longFigure) {
    // The two-line limit takes effect only on a label that both wraps and is ellipsized;
    // gymCutLabel brings the ellipsis, this line the wrapping.
    figure->set_line_wrap(true);
    figure->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    figure->set_lines(2);
    figure->set_justify(Gtk::JUSTIFY_CENTER);
  }
  figure->set_xalign(0.5);
  box->pack_start(*figure, Gtk::PACK_SHRINK);
  auto* caption = gymLabel(label, nullptr, "desk-muted desk-small");
  caption->set_xalign(0.5);
  box->pack_start(*caption, Gtk::PACK_SHRINK);
  return box;
}

// Makes its own buttons instead of calling mainButton, so the base class has no main button to
// refresh here and update ends without refreshMain.
class ProfilePanel : public GymSubPanel {
 public:
  explicit ProfilePanel(ScreenContext context)
      : GymSubPanel(context, "profile-panel") {}

  void update(const GymReceptionUiState& state) override {
    if (!state.selectedMember) {
      missing("No Member", "Select a member from the list");
      return;
    }
    const json member = *state.selectedMember;
    begin("avatar-default-symbolic", "Member Profile");
    auto* avatar = gymAvatar(gymText(member, "name"), "gym-avatar-large");
    content().pack_start(*avatar, Gtk::PACK_SHRINK);
    auto* name = gymLabel(memberName(member), "profile-name", "desk-heading");
    name->set_xalign(0.5);
    name->set_justify(Gtk::JUSTIFY_CENTER);
    name->set_line_wrap(true);
    name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    content().pack_start(*name, Gtk::PACK_SHRINK);
    // One status feeds both the badge's text and its colour, so the two cannot disagree.
    const std::string status = memberShownStatus(member);
    auto* badge = Gtk::make_managed<StatusBadge>(Glib::ustring(status).uppercase(),
                                                 memberStatusColor(status));
    badge->set_name("profile-status");
    badge->set_halign(Gtk::ALIGN_CENTER);
    content().pack_start(*badge, Gtk::PACK_SHRINK);
    auto* figures = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    // Gives both boxes the same width, however long the last visit is.
    figures->set_homogeneous(true);
    figures->pack_start(*statBox(std::to_string(gymCount(member, "visit_count", 0)), "Total Visits",
                                 "profile-visits", "gym-accent"));
    figures->pack_start(*statBox(gymText(member, "last_visit", "N/A"), "Last Visit",
                                 "profile-last-visit", "gym-grey"));
    content().pack_start(*figures, Gtk::PACK_SHRINK);

    // The check-in and renew handlers hold the notifier, not this panel: their calls can change
    // the context and so have this panel replaced while the press is still being handled.
    auto gym = gym_;
    auto* checkIn = Gtk::make_managed<Gtk::Button>("Check In");
    nameWidget(*checkIn, "profile-check-in", "Check In");
    addGymClasses(*checkIn, "desk-action gym-filled");
    checkIn->signal_clicked().connect([gym, member] { gym->selectMemberForCheckIn(member); });
    footer().pack_start(*checkIn, Gtk::PACK_SHRINK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_homogeneous(true);
    auto* renew = Gtk::make_managed<Gtk::Button>("Renew");
    nameWidget(*renew, "profile-renew", "Renew");
    addGymClasses(*renew, "desk-action gym-outlined");
    renew->signal_clicked().connect([gym, member] { gym->startRenewal(member); });
    row->pack_start(*renew);
    auto* freeze = Gtk::make_managed<Gtk::Button>("Freeze");
    nameWidget(*freeze, "profile-freeze", "Freeze");
    PressSettle::kind(*freeze, PressKind::Commits);
    addGymClasses(*freeze, "desk-action gym-outlined-blue");
    // Freeze skips perform's busy, held and ready checks, and its answer neither resets the
    // reception nor opens another screen, so the profile stays as it is.
    freeze->signal_clicked().connect(
        [this, member] { perform(GymAction::freeze, memberBody(member), memberName(member)); });
    row->pack_start(*freeze);
    footer().pack_start(*row, Gtk::PACK_SHRINK);
    show_all_children();
  }
};

// Returns a managed widget, owned by the container it is packed into, or null for the empty
// context. The switch has no default, so a compiler that checks enum switches can point out a new
// context with no case.
GymSubPanel* subPanelFor(GymContext context, ScreenContext screen) {
  switch (context) {
    case GymContext::checkIn:
      return Gtk::make_managed<CheckInPanel>(screen);
    case GymContext::enrollment:
      return Gtk::make_managed<EnrollmentPanel>(screen);
    case GymContext::registration:
      return Gtk::make_managed<RegistrationPanel>(screen);
    case GymContext::renewal:
      return Gtk::make_managed<RenewalPanel>(screen);
    case GymContext::crmView:
      return Gtk::make_managed<ProfilePanel>(screen);
    case GymContext::empty:
      break;
  }
  return nullptr;
}

}  // namespace

GymSessionPanel::GymSessionPanel(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      gym_(context.container.read(gymReceptionUiProvider)) {
  set_name("gym-session-panel");
  installGymStyle(*this);
  get_style_context()->add_class("desk-panel");
  changes_ = gym_->listen([this](const GymReceptionUiState& state) { follow(state); });
  // Draws the present state at once. shown_ has no value yet, so it differs from every context,
  // the empty one included, and this first call always builds a page.
  follow(gym_->state());
  show_all_children();
}

void GymSessionPanel::follow(const GymReceptionUiState& state) {
  // Only a change of context replaces the sub-panel. Choosing another member within the same
  // context keeps the object, and with it the busy flag.
  if (shown_ != state.activeContext) {
    shown_ = state.activeContext;
    // The removal is deferred because the state change may come from a button inside the very
    // sub-panel being removed, such as its close button.
    removeChildrenLater(*this);
    // Overwritten at once, so no later state reaches the outgoing sub-panel; in the empty context
    // it becomes null.
    panel_ = subPanelFor(state.activeContext, context_);
    if (panel_ == nullptr) {
      auto* empty = Gtk::make_managed<EmptyStatePanel>("system-users-symbolic", "No Selection",
                                                       "Select a member or class");
      empty->set_name("gym-no-selection");
      pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
      empty->show_all();
      return;
    }
    pack_start(*panel_, Gtk::PACK_EXPAND_WIDGET);
    panel_->show();
  }
  // Reached for a new sub-panel as well as a kept one, so a new one is filled in the same call.
  // The null check covers further states in the empty context.
  if (panel_ != nullptr) panel_->update(state);
}

}  // namespace morvane
