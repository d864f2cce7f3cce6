#include "app/ui/widgets/common/toast_lane.h"
#include "app/ui/widgets/gym/gym_sub_panel.h"

#include <utility>

#include "app/providers/gym/gym_actions.h"
#include "app/providers/gym/gym_data.h"
#include "app/providers/gym/gym_pending_action.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {

GymSubPanel::GymSubPanel(ScreenContext context, const char* name)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      context_(context),
      gym_(context.container.read(gymReceptionUiProvider)),
      name_(name) {
  set_name(name);
  installGymStyle(*this);
  show_all_children();
}

void GymSubPanel::begin(const char* icon, const char* title) {
  clear();
  set_name(name_);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(16);
  set_margin_bottom(kToastLane);  // the footer's buttons stay clear of messages
  auto gym = gym_;
  pack_start(*deskPanelHeader(icon, "gym-accent", title, (name_ + "-close").c_str(),
                              [gym] { gym->reset(); }),
             Gtk::PACK_SHRINK);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*content_);
  tapsKeepScroll(*scroll);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  footer_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  pack_end(*footer_, Gtk::PACK_SHRINK);
  main_ = nullptr;
}

void GymSubPanel::missing(const char* title, const char* message) {
  clear();
  set_name(name_ + "-missing");
  auto* empty = Gtk::make_managed<EmptyStatePanel>("dialog-information-symbolic", title, message);
  pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

void GymSubPanel::clear() {
  removeChildrenLater(*this);
  main_ = nullptr;
  content_ = nullptr;
  footer_ = nullptr;
  held_ = false;  // the panel shows its record afresh: staff chose it again
}

Gtk::Button* GymSubPanel::mainButton(const char* name, const char* label, const char* icon) {
  main_ = Gtk::make_managed<Gtk::Button>();
  nameWidget(*main_, name, label);
  PressSettle::kind(*main_, PressKind::Commits);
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

void GymSubPanel::refreshMain() {
  if (main_ == nullptr) return;
  main_->set_sensitive(!busy_ && !held_ && ready());
  mainIcon_->set_visible(!busy_);
  mainSpinner_->set_visible(busy_);
  if (busy_) {
    mainSpinner_->start();
  } else {
    mainSpinner_->stop();
  }
}

void GymSubPanel::perform(GymAction action, JsonBody body, std::string memberName) {
  if (action != GymAction::freeze) {
    if (busy_ || held_ || !ready()) return;
    busy_ = true;
    refreshMain();
  }
  spawn(run(this, AliveGuard(*this), context_, action, std::move(body), std::move(memberName)),
        "gym action");
}

void GymSubPanel::readAgain(ProviderContainer& container, GymAction action) {
  // A list no one has read yet needs nothing: its first read is fresh anyway.
  if (action == GymAction::enrollment) {
    if (container.exists(gymSchedulesProvider)) container.read(gymSchedulesProvider)->reload();
  } else if (action != GymAction::freeze && container.exists(gymTodayProvider)) {
    container.read(gymTodayProvider)->reload();
  }
}

Task<void> GymSubPanel::run(GymSubPanel* self, AliveGuard alive, ScreenContext context,
                            GymAction action, JsonBody body, std::string memberName) {
  auto api = context.container.read(verticalApiProvider);
  auto gym = context.container.read(gymReceptionUiProvider);
  // Read while the panel is shown: the answer may come after it is gone.
  const std::shared_ptr<const GymReceptionUiState> stateBefore = gym->stateObject();
  const std::optional<nlohmann::json> memberBefore = stateBefore->selectedMember;
  const std::optional<std::string> feeMessage = self->doneMessage();
  const std::optional<std::string> feeIfRecorded = self->feeIfRecorded();
  OverlayHost* host = OverlayHost::of(*self);
  std::optional<AliveGuard> hostAlive;
  if (host != nullptr) hostAlive.emplace(*host);

  // An action that leaves a fee is written down until its answer: a terminal stopped meanwhile
  // tells of the fee at the next sign-in.
  auto store = context.container.read(secureStoreProvider);
  std::string record;
  if (feeIfRecorded) {
    auto writing = rememberGymAction(store, action, memberName, *feeIfRecorded);
    record = co_await std::move(writing);
  }
  auto asked = performGymAction(api, action, std::move(body), std::move(memberName),
                                action == GymAction::checkIn ? memberBefore : std::nullopt,
                                context.container.read(gymActionSendsProvider));
  const GymActionOutcome outcome = co_await std::move(asked);
  auto striking = forgetGymAction(store, std::move(record));
  co_await std::move(striking);
  // What the server shows is read again after an action it took, and after one it may have.
  if (outcome.done || outcome.unconfirmed) readAgain(context.container, action);
  const ToastKind kind = outcome.unconfirmed           ? ToastKind::warning
                         : !outcome.done               ? ToastKind::error
                         : action == GymAction::freeze ? ToastKind::progress
                                                       : ToastKind::success;
  std::string message = outcome.message;
  bool longer = false;  // a fee to collect stays up twice as long
  if (outcome.done && feeMessage) {
    message = *feeMessage;
    longer = true;
  } else if (outcome.unconfirmed && feeIfRecorded) {
    message += " " + *feeIfRecorded;
    // Said here only, where the renewal panel shows the expiry: a record told after a restart
    // comes with no expiry on screen.
    if (action == GymAction::renewal) message += " The expiry shown is from before the renewal.";
    longer = true;
  }
  const auto duration = longer ? 2 * OverlayHost::kToastDuration : OverlayHost::kToastDuration;
  const bool shown = alive.alive() && self->get_toplevel()->get_is_toplevel() &&
                     self->get_parent() != nullptr;
  if (!shown) {
    // Left meanwhile: what the server took (or may have) is said where staff are now, and the
    // reception, if it still shows that action for that member, no longer offers it. A refusal
    // changed nothing.
    if (!outcome.done && !outcome.unconfirmed) co_return;
    const GymReceptionUiState& now = gym->state();
    if (action != GymAction::freeze && now.activeContext == stateBefore->activeContext &&
        now.selectedMember == stateBefore->selectedMember) {
      gym->reset();
    }
    if (host != nullptr && hostAlive->alive()) host->showToast(message, kind, duration);
    co_return;
  }
  showToast(*self, message, kind, duration);
  if (action == GymAction::freeze) co_return;
  if (!outcome.done) {
    self->busy_ = false;
    self->held_ = outcome.unconfirmed;
    self->refreshMain();
    co_return;
  }
  gym->reset();
  if (action == GymAction::registration || action == GymAction::renewal) {
    // An order already in the cart stays: the fee is collected beside it.
    context.container.read(cartProvider)->keepForNextSale();
    context.router.go("/pos");
  }
}

void GymSubPanel::infoRow(Gtk::Box& into, const char* icon, const char* caption,
                          const std::string& value, const char* name) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*gymIcon(icon, "desk-muted"), Gtk::PACK_SHRINK);
  // The caption column is 72 wide for every row: a longer caption wraps inside it, so the values
  // line up.
  auto* label = gymLabel(caption, nullptr, "desk-info-label");
  label->set_size_request(72, -1);
  label->set_line_wrap(true);
  label->set_max_width_chars(1);
  row->pack_start(*label, Gtk::PACK_SHRINK);
  auto* shown = gymLabel(value, name, "desk-info-value");
  shown->set_line_wrap(true);
  shown->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  row->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
  into.pack_start(*row, Gtk::PACK_SHRINK);
}

}  // namespace morvane
