#include "app/ui/widgets/gym/gym_session_panel.h"

#include <string>
#include <utility>

#include "app/core/task.h"
#include "app/providers/gym/gym_actions.h"
#include "app/providers/gym/gym_data.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/member_card.h"
#include "app/ui/widgets/gym/tier_picker_sheet.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {

using nlohmann::json;

// One sub-panel: a header whose cross resets the reception, the content, and a footer with the
// main button. Its busy flag outlives a rebuild of its content.
class GymSubPanel : public Gtk::Box {
 public:
  GymSubPanel(ScreenContext context, const char* name)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        context_(context),
        gym_(context.container.read(gymReceptionUiProvider)),
        name_(name) {
    set_name(name);
    installGymStyle(*this);
  }

  // Shows `state`'s records; the panel's own flag and fields stay.
  virtual void update(const GymReceptionUiState& state) = 0;

 protected:
  // Empties the panel and starts it again under its header.
  void begin(const char* icon, const char* title) {
    clear();
    set_name(name_);
    set_margin_start(16);
    set_margin_end(16);
    set_margin_top(16);
    set_margin_bottom(16);
    auto gym = gym_;
    pack_start(*deskPanelHeader(icon, "gym-accent", title, (name_ + "-close").c_str(),
                                [gym] { gym->reset(); }),
               Gtk::PACK_SHRINK);
    content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->add(*content_);
    pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
    footer_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    pack_end(*footer_, Gtk::PACK_SHRINK);
    main_ = nullptr;
  }
  // The placeholder of a panel whose record is missing.
  void missing(const char* title, const char* message) {
    clear();
    set_name(name_ + "-missing");
    auto* empty = Gtk::make_managed<EmptyStatePanel>("dialog-information-symbolic", title, message);
    pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
    show_all_children();
  }
  void clear() {
    removeChildrenLater(*this);
    main_ = nullptr;
    content_ = nullptr;
    footer_ = nullptr;
  }
  Gtk::Box& content() { return *content_; }
  Gtk::Box& footer() { return *footer_; }

  // The footer's main button: an icon (a spinner while busy) and the label.
  Gtk::Button* mainButton(const char* name, const char* label, const char* icon) {
    main_ = Gtk::make_managed<Gtk::Button>();
    nameWidget(*main_, name, label);
    addGymClasses(*main_, "desk-action gym-filled");
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    inside->set_halign(Gtk::ALIGN_CENTER);
    mainIcon_ = Gtk::make_managed<Gtk::Image>();
    mainIcon_->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    inside->pack_start(*mainIcon_, Gtk::PACK_SHRINK);
    mainSpinner_ = Gtk::make_managed<Gtk::Spinner>();
    mainSpinner_->set_size_request(16, 16);
    // Shown while loading; the show_all of the screen holding it comes later.
    mainSpinner_->set_no_show_all(true);
    inside->pack_start(*mainSpinner_, Gtk::PACK_SHRINK);
    inside->pack_start(*Gtk::make_managed<Gtk::Label>(label), Gtk::PACK_SHRINK);
    main_->add(*inside);
    footer_->pack_start(*main_, Gtk::PACK_SHRINK);
    return main_;
  }
  // Whether the main action may run now (besides not being busy).
  virtual bool ready() const { return true; }
  void refreshMain() {
    if (main_ == nullptr) return;
    main_->set_sensitive(!busy_ && ready());
    mainIcon_->set_visible(!busy_);
    mainSpinner_->set_visible(busy_);
    if (busy_) {
      mainSpinner_->start();
    } else {
      mainSpinner_->stop();
    }
  }

  // Sends `action` unless one is under way (freeze is never held back).
  void perform(GymAction action, JsonBody body, std::string memberName) {
    if (action != GymAction::freeze) {
      if (busy_ || !ready()) return;
      busy_ = true;
      refreshMain();
    }
    spawn(run(this, AliveGuard(*this), context_, action, std::move(body), std::move(memberName)),
          "gym action");
  }

  static void readAgain(ProviderContainer& container, GymAction action) {
    // A list no one has read yet needs nothing: its first read is fresh anyway.
    if (action == GymAction::enrollment) {
      if (container.exists(gymSchedulesProvider)) container.read(gymSchedulesProvider)->reload();
    } else if (action != GymAction::freeze && container.exists(gymTodayProvider)) {
      container.read(gymTodayProvider)->reload();
    }
  }

  static Task<void> run(GymSubPanel* self, AliveGuard alive, ScreenContext context,
                        GymAction action, JsonBody body, std::string memberName) {
    auto api = context.container.read(verticalApiProvider);
    auto asked = performGymAction(api, action, std::move(body), std::move(memberName));
    const GymActionOutcome outcome = co_await std::move(asked);
    if (outcome.done) readAgain(context.container, action);
    // A panel that was closed or replaced meanwhile, or whose screen was left, says nothing more.
    if (!alive.alive() || !self->get_toplevel()->get_is_toplevel() ||
        self->get_parent() == nullptr) {
      co_return;
    }
    const ToastKind kind = !outcome.done                 ? ToastKind::error
                           : action == GymAction::freeze ? ToastKind::progress
                                                         : ToastKind::success;
    showToast(*self, outcome.message, kind);
    if (action == GymAction::freeze) co_return;
    if (!outcome.done) {
      self->busy_ = false;
      self->refreshMain();
      co_return;
    }
    context.container.read(gymReceptionUiProvider)->reset();
    if (action == GymAction::registration || action == GymAction::renewal) {
      context.router.go("/pos");
    }
  }

  // An icon, a caption 72 wide and the value.
  static void infoRow(Gtk::Box& into, const char* icon, const char* caption,
                      const std::string& value, const char* name) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*gymIcon(icon, "desk-muted"), Gtk::PACK_SHRINK);
    auto* label = gymLabel(caption, nullptr, "desk-info-label");
    label->set_size_request(72, -1);
    row->pack_start(*label, Gtk::PACK_SHRINK);
    auto* shown = gymLabel(value, name, "desk-info-value");
    shown->set_line_wrap(true);
    shown->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    row->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
    into.pack_start(*row, Gtk::PACK_SHRINK);
  }

  ScreenContext context_;
  std::shared_ptr<GymReceptionUiNotifier> gym_;
  std::string name_;
  bool busy_ = false;

 private:
  Gtk::Box* content_ = nullptr;
  Gtk::Box* footer_ = nullptr;
  Gtk::Button* main_ = nullptr;
  Gtk::Image* mainIcon_ = nullptr;
  Gtk::Spinner* mainSpinner_ = nullptr;
};

namespace {

class CheckInPanel : public GymSubPanel {
 public:
  explicit CheckInPanel(ScreenContext context) : GymSubPanel(context, "check-in-panel") {}

  void update(const GymReceptionUiState& state) override {
    if (!state.selectedMember) {
      missing("No Member", "Select a member to check in");
      return;
    }
    const json member = *state.selectedMember;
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
    refreshMain();
  }
};

class EnrollmentPanel : public GymSubPanel {
 public:
  explicit EnrollmentPanel(ScreenContext context) : GymSubPanel(context, "enrollment-panel") {}

  void update(const GymReceptionUiState& state) override {
    if (!state.selectedSchedule) {
      missing("No Class", "Select a class from the timetable");
      return;
    }
    const json schedule = *state.selectedSchedule;
    const std::optional<json> member = state.selectedMember;
    begin("x-office-calendar-symbolic", "Enroll in Class");
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    card->get_style_context()->add_class("gym-card");
    card->pack_start(*gymLabel(scheduleName(schedule), "enrollment-class", "gym-accent desk-heading"),
                     Gtk::PACK_SHRINK);
    infoRow(*card, "preferences-system-time-symbolic", "Time", gymText(schedule, "start_time"),
            "info-time");
    const std::string instructor = gymText(schedule, "instructor_name");
    if (!instructor.empty()) {
      infoRow(*card, "avatar-default-symbolic", "Instructor", instructor, "info-instructor");
    }
    infoRow(*card, "system-users-symbolic", "Capacity",
            std::to_string(gymCount(schedule, "enrolled_count", 0)) + " / " +
                std::to_string(gymCount(schedule, "capacity", 20)),
            "info-capacity");
    const double fee = scheduleFee(schedule);
    if (fee > 0) infoRow(*card, "view-list-symbolic", "Fee", Formatters::currency(fee), "info-fee");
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

class RegistrationPanel : public GymSubPanel {
 public:
  explicit RegistrationPanel(ScreenContext context) : GymSubPanel(context, "registration-panel") {
    begin("contact-new-symbolic", "New Member");
    field(nameField_, "new-member-name", "Name *", Gtk::INPUT_PURPOSE_FREE_FORM);
    field(phone_, "new-member-phone", "Phone", Gtk::INPUT_PURPOSE_PHONE);
    field(email_, "new-member-email", "Email", Gtk::INPUT_PURPOSE_EMAIL);
    nameField_.signal_changed().connect([this] { refreshMain(); });
    content().pack_start(*gymLabel("MEMBERSHIP TIER", nullptr, "desk-caption"), Gtk::PACK_SHRINK);
    nameWidget(tierBox_, "tier-box", "Membership tier");
    tierBox_.get_style_context()->add_class("gym-tier-box");
    tierText_.set_name("tier-box-text");
    tierText_.set_xalign(0);
    tierBox_.add(tierText_);
    tierBox_.signal_clicked().connect([this] { pickTier(); });
    content().pack_start(tierBox_, Gtk::PACK_SHRINK);
    mainButton("register-action", "REGISTER & SEND TO POS", "contact-new-symbolic")
        ->signal_clicked()
        .connect([this] {
          perform(GymAction::registration,
                  registrationBody(nameField_.get_text(), phone_.get_text(), email_.get_text(), tier_),
                  "");
        });
    show_all_children();
    refreshMain();
  }

  // The form stays as typed; only the tier follows.
  void update(const GymReceptionUiState& state) override {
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
    tierText_.get_style_context()->remove_class("gym-grey");
    tierText_.get_style_context()->add_class("gym-accent");
    tierText_.get_style_context()->add_class("mono");
    style->add_class("gym-chosen");
  }

 protected:
  bool ready() const override { return !trimmedText(nameField_.get_text()).empty(); }

 private:
  void field(Gtk::Entry& entry, const char* name, const char* label,
             Gtk::InputPurpose purpose) {
    content().pack_start(*gymLabel(label, nullptr, "desk-info-label"), Gtk::PACK_SHRINK);
    nameWidget(entry, name, label);
    entry.set_input_purpose(purpose);
    content().pack_start(entry, Gtk::PACK_SHRINK);
  }
  void pickTier() { spawn(showTierPickerSheet(*this, context_), "tier picker"); }

  Gtk::Entry nameField_;
  Gtk::Entry phone_;
  Gtk::Entry email_;
  Gtk::Button tierBox_;
  Gtk::Label tierText_;
  std::optional<json> tier_;
};

class RenewalPanel : public GymSubPanel {
 public:
  explicit RenewalPanel(ScreenContext context) : GymSubPanel(context, "renewal-panel") {}

  void update(const GymReceptionUiState& state) override {
    if (!state.selectedMember) {
      missing("No Member", "Select a member to renew");
      return;
    }
    const json member = *state.selectedMember;
    begin("view-refresh-symbolic", "Renew Membership");
    content().pack_start(*Gtk::make_managed<MemberCard>(member), Gtk::PACK_SHRINK);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    box->get_style_context()->add_class("gym-card");
    const std::string tier = gymText(member, "tier_name");
    infoRow(*box, "starred-symbolic", "Current Tier", tier.empty() ? "N/A" : tier, "renewal-tier");
    infoRow(*box, "x-office-calendar-symbolic", "Expires", gymText(member, "expiry_date", "N/A"),
            "renewal-expires");
    content().pack_start(*box, Gtk::PACK_SHRINK);
    mainButton("renew-action", "RENEW & SEND TO POS", "view-refresh-symbolic")
        ->signal_clicked()
        .connect([this, member] { perform(GymAction::renewal, memberBody(member), ""); });
    show_all_children();
    refreshMain();
  }
};

Gtk::Box* statBox(const std::string& value, const char* label, const char* name,
                  const char* colour) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  box->get_style_context()->add_class("gym-card");
  auto* figure = gymLabel(value, name, std::string("mono gym-figure ") + colour);
  figure->set_xalign(0.5);
  box->pack_start(*figure, Gtk::PACK_SHRINK);
  auto* caption = gymLabel(label, nullptr, "desk-muted desk-small");
  caption->set_xalign(0.5);
  box->pack_start(*caption, Gtk::PACK_SHRINK);
  return box;
}

class ProfilePanel : public GymSubPanel {
 public:
  explicit ProfilePanel(ScreenContext context) : GymSubPanel(context, "profile-panel") {}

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
    name->set_line_wrap(true);
    content().pack_start(*name, Gtk::PACK_SHRINK);
    const std::string status = memberShownStatus(member);
    auto* badge =
        Gtk::make_managed<StatusBadge>(Glib::ustring(status).uppercase(), memberStatusColor(status));
    badge->set_name("profile-status");
    badge->set_halign(Gtk::ALIGN_CENTER);
    content().pack_start(*badge, Gtk::PACK_SHRINK);
    auto* figures = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    figures->set_homogeneous(true);
    figures->pack_start(*statBox(std::to_string(gymCount(member, "visit_count", 0)),
                                 "Total Visits", "profile-visits", "gym-accent"));
    figures->pack_start(
        *statBox(gymText(member, "last_visit", "N/A"), "Last Visit", "profile-last-visit",
                 "gym-grey"));
    content().pack_start(*figures, Gtk::PACK_SHRINK);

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
    addGymClasses(*freeze, "desk-action gym-outlined-blue");
    freeze->signal_clicked().connect(
        [this, member] { perform(GymAction::freeze, memberBody(member), memberName(member)); });
    row->pack_start(*freeze);
    footer().pack_start(*row, Gtk::PACK_SHRINK);
    show_all_children();
  }
};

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
  follow(gym_->state());
}

void GymSessionPanel::follow(const GymReceptionUiState& state) {
  if (shown_ != state.activeContext) {
    shown_ = state.activeContext;
    removeChildrenLater(*this);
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
  if (panel_ != nullptr) panel_->update(state);
}

}  // namespace morvane
