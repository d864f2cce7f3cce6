/*
 * Collects a walk-in and sends it. The picks live in the desk, not here: buttons change the desk,
 * and follow redraws the customer and the services from its state. Start runs startSession, which
 * asks for a staff member, builds the request from the desk's current picks, sends it and updates
 * the schedule. That coroutine can outlast the panel, so it checks its guard after each wait
 * before it touches the panel. The sending_ and hasServices_ flags together decide whether Start
 * can be pressed.
 */
#include "app/ui/widgets/common/toast_lane.h"
#include "app/ui/widgets/service_desk/walk_in_panel.h"

#include <string>
#include <utility>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/providers/service_desk/walk_in.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/customer_search_sheet.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "app/ui/widgets/service_desk/staff_picker_sheet.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

Gtk::Label* walkInCaption(const char* text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("desk-caption");
  return label;
}

}  // namespace

WalkInPanel::WalkInPanel(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      context_(context),
      desk_(context.container.read(serviceDeskUiProvider)) {
  set_name("walk-in-panel");
  installServiceDeskStyle(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(16);
  set_margin_bottom(kToastLane);  // its button stays clear of messages
  const auto vertical = context_.container.read(authProvider)->state().vertical;
  auto desk = desk_;
  pack_start(*deskPanelHeader("contact-new-symbolic", AppTheme::accentClass(vertical), "Walk-In",
                              "walk-in-close", [desk] { desk->reset(); }),
             Gtk::PACK_SHRINK);
  pack_start(*walkInCaption("CUSTOMER"), Gtk::PACK_SHRINK);
  pack_start(customer_, Gtk::PACK_SHRINK);

  auto* servicesHeader = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  servicesHeader->pack_start(*walkInCaption("SERVICES"), Gtk::PACK_EXPAND_WIDGET);
  count_.set_name("walk-in-service-count");
  count_.get_style_context()->add_class("desk-count");
  count_.get_style_context()->add_class("desk-muted");
  servicesHeader->pack_end(count_, Gtk::PACK_SHRINK);
  pack_start(*servicesHeader, Gtk::PACK_SHRINK);
  servicesScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  servicesScroll_.add(services_);
  tapsKeepScroll(servicesScroll_);
  // The services take the spare height and scroll vertically within it, so a long list does not
  // push the total and the Start button out of the panel.
  pack_start(servicesScroll_, Gtk::PACK_EXPAND_WIDGET);

  auto* totalCaption = Gtk::make_managed<Gtk::Label>("Total");
  totalCaption->get_style_context()->add_class("desk-heading");
  totalRow_.pack_start(*totalCaption, Gtk::PACK_SHRINK);
  total_.set_name("walk-in-total");
  total_.get_style_context()->add_class("desk-heading");
  totalRow_.pack_end(total_, Gtk::PACK_SHRINK);
  totalArea_.hold(totalRow_);
  pack_start(totalArea_, Gtk::PACK_SHRINK);

  nameWidget(start_, "walk-in-start", "Start Session");
  PressSettle::kind(start_, PressKind::Commits);
  auto* startContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  startContent->set_halign(Gtk::ALIGN_CENTER);
  startContent->pack_start(*deskIcon("media-playback-start-symbolic"), Gtk::PACK_SHRINK);
  startContent->pack_start(*Gtk::make_managed<Gtk::Label>("Start Session"), Gtk::PACK_SHRINK);
  start_.add(*startContent);
  start_.get_style_context()->add_class("desk-action");
  start_.get_style_context()->add_class("filled-accent");
  start_.get_style_context()->add_class(AppTheme::accentBackgroundClass(vertical));
  start_.signal_clicked().connect([this] {
    if (sending_ || !hasServices_) return;
    // Set before the staff picker opens, not when the request goes out, so a second press cannot
    // open another picker or send the walk-in twice.
    setSending(true);
    spawn(startSession(this, AliveGuard(*this), context_), "walk-in");
  });
  pack_start(start_, Gtk::PACK_SHRINK);
  show_all_children();

  changes_ = desk_->listen([this](const ServiceDeskUiState& state) { follow(state); });
  // Fills the panel from what the desk already holds; the subscription reports later changes only.
  follow(desk_->state());
}

void WalkInPanel::follow(const ServiceDeskUiState& state) {
  showCustomer(state);
  showServices(state);
}

void WalkInPanel::showCustomer(const ServiceDeskUiState& state) {
  // The customer part is rebuilt whole at each change. The button that caused the change may be
  // among the children removed, hence the deferred removal.
  removeChildrenLater(customer_);
  if (!state.selectedCustomer) {
    auto* select = Gtk::make_managed<Gtk::Button>();
    nameWidget(*select, "walk-in-select-customer", "Tap to select customer");
    select->get_style_context()->add_class("desk-search");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    content->pack_start(*deskIcon("system-search-symbolic", "desk-muted"), Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Label>("Tap to select customer");
    text->set_xalign(0);
    text->get_style_context()->add_class("desk-muted");
    content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    content->pack_end(*deskIcon("go-next-symbolic", "desk-muted"), Gtk::PACK_SHRINK);
    select->add(*content);
    auto desk = desk_;
    // The search callback captures the desk alone, so a customer chosen there can be stored
    // without relying on this panel.
    select->signal_clicked().connect([this, desk] {
      openCustomerSearchSheet(*this, context_,
                              [desk](nlohmann::json customer) { desk->selectCustomer(customer); });
    });
    customer_.pack_start(*select, Gtk::PACK_SHRINK);
  } else {
    const std::string name = mapText(*state.selectedCustomer, "name").value_or("");
    auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    chip->set_name("walk-in-customer-chip");
    chip->get_style_context()->add_class("desk-customer-card");
    auto* avatar = deskAvatar(name);
    avatar->set_name("walk-in-customer-avatar");
    chip->pack_start(*avatar, Gtk::PACK_SHRINK);
    // A customer without a name is labelled "Customer", while the avatar is given the empty name.
    auto* label = Gtk::make_managed<Gtk::Label>(
        mapText(*state.selectedCustomer, "name").value_or("Customer"));
    label->set_name("walk-in-customer-name");
    label->set_xalign(0);
    label->get_style_context()->add_class("desk-info-value");
    mayBeCut(*label);
    chip->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    auto* clear = Gtk::make_managed<Gtk::Button>();
    nameWidget(*clear, "walk-in-customer-clear", "Remove customer");
    clear->get_style_context()->add_class("icon");
    clear->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
    auto desk = desk_;
    clear->signal_clicked().connect([desk] { desk->clearCustomer(); });
    chip->pack_end(*clear, Gtk::PACK_SHRINK);
    customer_.pack_start(*chip, Gtk::PACK_SHRINK);
  }
  customer_.show_all();
}

// Rows are kept and written anew in place, never rebuilt: a finger removing services one after
// another presses the same icon again, and finds the icon it pressed there, now for the next
// service.
void WalkInPanel::showServices(const ServiceDeskUiState& state) {
  const JsonMaps& services = state.selectedServices;
  hasServices_ = !services.empty();
  count_.set_text(std::to_string(services.size()));
  // noServices_ doubles as the record of whether the hint is packed, so repeated changes with an
  // empty list do not add a second one.
  if (services.empty() && noServices_ == nullptr) {
    noServices_ = Gtk::make_managed<Gtk::Label>("Select services from the Services tab");
    noServices_->set_name("walk-in-no-services");
    noServices_->set_line_wrap(true);
    noServices_->get_style_context()->add_class("desk-boxed");
    services_.pack_start(*noServices_, Gtk::PACK_SHRINK);
  } else if (!services.empty() && noServices_ != nullptr) {
    removeChildLater(services_, *noServices_);
    noServices_ = nullptr;
  }
  // Rows are dropped and added at the back only, so row i stays at position i. With services A, B,
  // C and the first one removed, the third row goes, row 0 is rewritten to B and row 1 to C;
  // pressing row 0 again then removes B.
  while (serviceRows_.size() > services.size()) {
    removeChildLater(services_, *serviceRows_.back().row);
    serviceRows_.pop_back();
  }
  while (serviceRows_.size() < services.size())
    serviceRows_.push_back(serviceRow(serviceRows_.size()));
  for (std::size_t i = 0; i < services.size(); ++i) {
    serviceRows_[i].name->set_text(mapText(services[i], "name").value_or("Service"));
    serviceRows_[i].price->set_text(
        Formatters::currency(mapNumber(services[i], "price").value_or(0)));
  }
  services_.show_all();
  total_.set_text(Formatters::currency(walkInTotal(services)));
  totalArea_.reveal(hasServices_);
  // sending_ counts here too, or a change of the picks during a request would make Start pressable
  // again.
  start_.set_sensitive(hasServices_ && !sending_);
}

// Packs the row into services_ itself, so the caller only has to record it. Name and price stay
// blank until showServices writes them. The index must equal the row's coming position in
// serviceRows_, which is why the caller passes the current size.
WalkInPanel::ServiceRow WalkInPanel::serviceRow(std::size_t i) {
  const std::string suffix = std::to_string(i);
  ServiceRow made;
  made.row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  made.row->set_name("walk-in-service-" + suffix);
  made.row->get_style_context()->add_class("desk-customer-card");
  made.name = Gtk::make_managed<Gtk::Label>();
  made.name->set_name("walk-in-service-name-" + suffix);
  made.name->set_xalign(0);
  made.name->get_style_context()->add_class("desk-info-value");
  mayBeCut(*made.name);
  made.row->pack_start(*made.name, Gtk::PACK_EXPAND_WIDGET);
  auto* remove = Gtk::make_managed<Gtk::Button>();
  nameWidget(*remove, "walk-in-service-remove-" + suffix, "Remove service");
  remove->get_style_context()->add_class("icon");
  remove->get_style_context()->add_class("desk-remove");
  remove->set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_BUTTON);
  auto desk = desk_;
  // The index is fixed for the life of the row and means whichever service stands at that position
  // when the button is pressed, not the one shown when the row was made.
  remove->signal_clicked().connect([desk, i] { desk->removeService(i); });
  // Children packed from the end run inwards, so the remove button, packed first, sits at the
  // outer right and the price to its left.
  made.row->pack_end(*remove, Gtk::PACK_SHRINK);
  made.price = Gtk::make_managed<Gtk::Label>();
  made.price->set_name("walk-in-service-price-" + suffix);
  made.price->get_style_context()->add_class("desk-teal");
  made.row->pack_end(*made.price, Gtk::PACK_SHRINK);
  services_.pack_start(*made.row, Gtk::PACK_SHRINK);
  return made;
}

// Uses the same condition as showServices, so ending a request does not enable Start when no
// services are picked.
void WalkInPanel::setSending(bool sending) {
  sending_ = sending;
  start_.set_sensitive(hasServices_ && !sending_);
}

// Static, with self passed beside a guard, because the panel may be destroyed during either wait.
// The context is taken by value, so the providers can still be read after that. Start was disabled
// by the caller, so each path that leaves the panel in use must call setSending(false).
Task<void> WalkInPanel::startSession(WalkInPanel* self, AliveGuard alive, ScreenContext context) {
  auto picking = pickStaff(*self, context);
  const std::optional<nlohmann::json> staff = co_await std::move(picking);
  // Nothing has been sent yet, so if the panel is gone the walk-in is simply dropped, even when a
  // staff member was picked.
  if (!alive.alive()) co_return;
  if (!staff) {
    self->setSending(false);
    co_return;
  }
  auto desk = context.container.read(serviceDeskUiProvider);
  // Read after the staff choice, so the request carries the picks as they stand now, not as they
  // were when Start was pressed. The reference is not used again after the next wait.
  const ServiceDeskUiState& state = desk->state();
  auto sending = sendWalkIn(context.container.read(verticalApiProvider),
                            context.container.read(walkInLedgerProvider),
                            walkInBody(state.selectedServices, *staff, state.selectedCustomer));
  const WalkInOutcome outcome = co_await std::move(sending);
  // The schedule shows what the server holds after a walk-in it took, or may have: the walk-in
  // the server answered with at once, where its status puts it, and the list read again behind it.
  const bool mayBeQueued = outcome.result == WalkInResult::unconfirmed;
  // This runs before the guard is checked, since the schedule needs the update even when the panel
  // has gone. The exists check leaves a schedule that nobody has opened alone. An outcome that is
  // neither created nor unconfirmed skips it.
  if ((outcome.result == WalkInResult::created || mayBeQueued) &&
      context.container.exists(serviceDeskDataProvider)) {
    auto schedule = context.container.read(serviceDeskDataProvider);
    // The answered appointment can only be merged into a list that is already loaded; otherwise
    // the reload alone brings it in.
    if (outcome.appointment && schedule->state().value) {
      schedule->emit(withWalkIn(*schedule->state().value, *outcome.appointment));
    }
    schedule->reload();
  }
  if (outcome.result == WalkInResult::created) {
    // The toast comes before the reset, because emptying the desk makes the session panel replace
    // this one, and self is the toast's anchor. For the same reason sending_ is not released on
    // this path. The reset itself does not depend on the panel being alive.
    if (alive.alive()) showToast(*self, outcome.message, ToastKind::success);
    desk->reset();
    co_return;
  }
  if (!alive.alive()) co_return;
  // The desk is not reset here, so customer and services stay picked and Start becomes available
  // again. An unconfirmed walk-in warns instead of reporting an error, as the server may have
  // taken it.
  showToast(*self, outcome.message, mayBeQueued ? ToastKind::warning : ToastKind::error);
  self->setSending(false);
}

}  // namespace morvane
