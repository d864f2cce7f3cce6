#include "app/ui/widgets/pos/charge_to_room_sheet.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app/models/folio_outlets.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/customer_search_panel.h"
#include "app/ui/widgets/pos/payment_look.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"
#include "database/tables/pending_room_charges.h"

namespace morvane {
namespace {

constexpr std::size_t kListedLines = 5;
constexpr int kRoomSheetGap = 10;  // between the sheet's rows

Glib::ustring coloured(const std::string& text, Color color) {
  return "<span foreground=\"" + color.css() + "\">" + Glib::Markup::escape_text(text) + "</span>";
}

Gtk::Label& label(Gtk::Box& into, const std::string& name, const Glib::ustring& text,
                  bool expand = false) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  if (!name.empty()) l->set_name(name);
  l->set_xalign(0);
  into.pack_start(*l, expand ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
  return *l;
}

// A line of the confirmation: an icon, a label, and the value at the right.
Gtk::Label& confirmRow(Gtk::Box& into, const char* icon, const std::string& caption,
                       const std::string& name, const std::string& value) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  if (icon)
    row->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
  label(*row, "", caption, true);
  Gtk::Label& shown = label(*row, name, value);
  shown.set_xalign(1);
  into.pack_start(*row, Gtk::PACK_SHRINK);
  return shown;
}

std::string textOr(const nlohmann::ordered_json& line, const char* key, const char* fallback) {
  const auto it = line.find(key);
  if (it == line.end() || it->is_null()) return fallback;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

double numberOr(const nlohmann::ordered_json& line, const char* key, double fallback) {
  const auto it = line.find(key);
  return it != line.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

ChargeToRoomSheet::ChargeToRoomSheet(ProviderContainer& container, double amount,
                                     std::vector<nlohmann::ordered_json> lines,
                                     std::string outletType, std::function<void()> onCharged,
                                     RoomChargeWriteAhead ahead)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kRoomSheetGap),
      amount_(amount),
      lines_(std::move(lines)),
      outletType_(std::move(outletType)),
      onCharged_(std::move(onCharged)),
      ahead_(std::move(ahead)),
      notifier_(container.read(chargeToRoomProvider)),
      guests_(container.read(checkedInReservationsProvider)) {
  set_name("charge-to-room-sheet");
  set_border_width(16);
  installPaymentLook(*this);
  pack_start(buildHeader(), Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  // The chosen guest shows under the search in room kept for it, so choosing one moves no guest
  // of the list under the finger; an error under the list leaves no gap while hidden.
  auto* searchAndChoice = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  searchAndChoice->pack_start(buildSearch(), Gtk::PACK_SHRINK);
  searchAndChoice->pack_start(buildSelected(), Gtk::PACK_SHRINK);
  pack_start(*searchAndChoice, Gtk::PACK_SHRINK);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_propagate_natural_height(true);
  scroll_.add(list_);
  tapsKeepScroll(scroll_);
  auto* listAndError = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  listAndError->pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  listAndError->pack_start(buildError(), Gtk::PACK_SHRINK);
  pack_start(*listAndError, Gtk::PACK_EXPAND_WIDGET);
  buildCharge();

  // Each opening is for one order: another sale's error and Retry are not shown on it.
  notifier_->openFor(lines_, outletType_, amount_, ahead_.target);
  subscriptions_.push_back(notifier_->listen([this](const ChargeToRoomState&) {
    showState();
    showGuests();
  }));
  subscriptions_.push_back(guests_->listen([this](const auto&) { showGuests(); }));
  show_all_children();
  showState();
  showGuests();
}

Gtk::Widget& ChargeToRoomSheet::buildHeader() {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->pack_start(*Gtk::make_managed<Gtk::Image>("go-home-symbolic", Gtk::ICON_SIZE_DND),
                     Gtk::PACK_SHRINK);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  label(*titles, "", "Charge to Room").get_style_context()->add_class("title");
  Gtk::Label& outlet = label(*titles, "room-outlet", "");
  outlet.set_markup(coloured(outletLabel(outletType_), outletColor(outletType_)));
  outlet.get_style_context()->add_class("label-small");
  header->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  auto* close = Gtk::make_managed<Gtk::Button>();
  nameWidget(*close, "room-close", "Close");
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
  header->pack_end(*close, Gtk::PACK_SHRINK);
  return *header;
}

Gtk::Widget& ChargeToRoomSheet::buildSearch() {
  nameWidget(searchField_, "room-search", "Search guest or room");
  searchField_.set_placeholder_text("Search guest or room...");
  searchField_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  searchField_.signal_changed().connect([this] {
    search_ = lowerCased(searchField_.get_text().raw());
    showGuests();
  });
  return searchField_;
}

Gtk::Widget& ChargeToRoomSheet::buildSelected() {
  selected_.set_name("room-selected");
  selected_.get_style_context()->add_class("card");
  selected_.get_style_context()->add_class("padded-card");
  selected_.set_spacing(12);
  selectedInitial_.get_style_context()->add_class("avatar");
  selected_.pack_start(selectedInitial_, Gtk::PACK_SHRINK);
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  selectedName_.set_name("room-selected-name");
  selectedRoom_.set_name("room-selected-room");
  for (Gtk::Label* l : {&selectedName_, &selectedRoom_}) {
    l->set_xalign(0);
    who->pack_start(*l, Gtk::PACK_SHRINK);
  }
  selected_.pack_start(*who, Gtk::PACK_EXPAND_WIDGET);
  // Every figure here is written as the bill or the payment page writes the same amount: the
  // button and the total it names never read two roundings of one charge.
  selectedAmount_.set_text(Formatters::currency(amount_));
  selectedAmount_.set_name("room-selected-amount");
  selectedAmount_.get_style_context()->add_class("label-large");
  selected_.pack_start(selectedAmount_, Gtk::PACK_SHRINK);
  selectedInitial_.set_valign(Gtk::ALIGN_CENTER);  // round, not stretched to the card's height
  holdSteadyPart(selectedArea_, selected_, kRoomSheetGap);
  return selectedArea_;
}

Gtk::Widget& ChargeToRoomSheet::buildError() {
  error_.set_name("room-error");
  error_.set_xalign(0);
  error_.get_style_context()->add_class("error-text");
  // Its room is kept while no reason shows: a refusal appearing would grow the sheet upwards and
  // move the search and the guests from under the next tap.
  keepRefusalLine(error_, 2);
  auto* banner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->get_style_context()->add_class("error-text");
  icon->set_valign(Gtk::ALIGN_START);
  banner->pack_start(*icon, Gtk::PACK_SHRINK);
  banner->pack_start(error_, Gtk::PACK_EXPAND_WIDGET);
  banner->show_all();
  holdSteadyPart(errorArea_, *banner, kRoomSheetGap);
  errorBanner_ = banner;
  return errorArea_;
}

void ChargeToRoomSheet::buildCharge() {
  nameWidget(charge_, "room-charge", "Charge to Room");
  charge_.get_style_context()->add_class("filled");
  charge_.signal_clicked().connect([this] { spawn(confirmAndPost(this), "room charge"); });
  pack_start(charge_, Gtk::PACK_SHRINK);
}

ChargeToRoomSheet::~ChargeToRoomSheet() = default;

Task<std::optional<std::string>> ChargeToRoomSheet::show(
    Gtk::Widget& anchor, ProviderContainer& container, double amount,
    std::vector<nlohmann::ordered_json> lines, std::string outletType,
    std::function<void()> onCharged, RoomChargeWriteAhead ahead) {
  auto* sheet = Gtk::make_managed<ChargeToRoomSheet>(container, amount, std::move(lines),
                                                     std::move(outletType), std::move(onCharged),
                                                     std::move(ahead));
  return showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), *sheet, 0.75);
}

void ChargeToRoomSheet::open(Gtk::Widget& anchor, ProviderContainer& container, double amount,
                             std::vector<nlohmann::ordered_json> lines, std::string outletType,
                             std::function<void()> onCharged) {
  spawn(show(anchor, container, amount, std::move(lines), std::move(outletType),
             std::move(onCharged)),
        "room charge sheet");
}

void ChargeToRoomSheet::showState() {
  const ChargeToRoomState& state = notifier_->state();
  const bool chosen = state.reservationId.has_value();
  showSteadyPart(selected_, chosen);
  if (chosen) {
    selectedInitial_.set_text(CustomerSearchPanel::initial(state.guestName.value_or("")));
    selectedName_.set_text(state.guestName.value_or(""));
    selectedRoom_.set_text("Room " + state.roomName.value_or(""));
  }
  showSteadyPart(*errorBanner_, state.error.has_value());
  error_.set_text(state.error.value_or(""));
  // While this order's charge is unconfirmed, it is the only one it may have: the sheet offers its
  // Retry and nothing else (no other guest), or closes.
  const bool locked = notifier_->holdsUnconfirmedFor(ahead_.target);
  charge_.set_sensitive((chosen || locked) && !state.isProcessing);
  // While a charge posts, the guest it goes to is the one on the card: nothing here can choose
  // another over it, nor for the next sale. The close button stays: the post goes on without it.
  searchField_.set_sensitive(!state.isProcessing && !locked);
  if (state.isProcessing) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    charge_.set_image(*spinner);
    charge_.set_always_show_image(true);
    charge_.set_label("");
  } else {
    charge_.set_always_show_image(false);
    if (locked || (chosen && notifier_->isUnconfirmed(lines_, outletType_, amount_, ahead_.target))) {
      charge_.set_label("Retry");
    } else {
      charge_.set_label(chosen ? "Charge " + Formatters::currency(amount_) + " to Room"
                               : "Select a Guest");
    }
  }
}

void ChargeToRoomSheet::showGuests() {
  removeChildrenLater(list_);
  const auto& guests = guests_->state();
  auto status = [this](const std::string& text) {
    Gtk::Label& l = label(list_, "room-list-status", text);
    l.set_xalign(0.5);
    l.set_line_wrap(true);
  };
  if (guests.error) {
    status("Error loading guests: " + guests.errorText());
  } else if (!guests.value) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    list_.pack_start(*spinner, Gtk::PACK_SHRINK);
  } else {
    const std::optional<std::string>& chosen = notifier_->state().reservationId;
    int shown = 0;
    for (const HotelReservation& stay : *guests.value) {
      if (!search_.empty() && lowerCased(stay.guestName).find(search_) == std::string::npos &&
          lowerCased(stay.roomName.value_or("")).find(search_) == std::string::npos) {
        continue;
      }
      ++shown;
      auto* row = Gtk::make_managed<Gtk::Button>();
      nameWidget(*row, "room-guest-" + stay.id, stay.guestName);
      row->set_relief(Gtk::RELIEF_NONE);
      auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
      auto* badge = Gtk::make_managed<Gtk::Label>(CustomerSearchPanel::initial(stay.guestName));
      badge->get_style_context()->add_class(chosen == stay.id ? "avatar-filled" : "avatar");
      content->pack_start(*badge, Gtk::PACK_SHRINK);
      auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      label(*text, "", stay.guestName);
      label(*text, "room-guest-room-" + stay.id, "Room " + stay.roomName.value_or("?"));
      content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
      if (chosen == stay.id) {
        auto* check = Gtk::make_managed<Gtk::Image>("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON);
        check->set_name("room-guest-check-" + stay.id);
        content->pack_start(*check, Gtk::PACK_SHRINK);
      }
      row->add(*content);
      const bool locked = notifier_->holdsUnconfirmedFor(ahead_.target);
      row->set_sensitive(!notifier_->state().isProcessing && !locked);
      row->signal_clicked().connect([this, stay] {
        if (notifier_->state().isProcessing || notifier_->holdsUnconfirmedFor(ahead_.target)) {
          return;
        }
        notifier_->selectGuest(stay.guestName, stay.id, stay.roomName.value_or("---"));
      });
      list_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    if (shown == 0) status(search_.empty() ? "No checked-in guests" : "No matching guests");
  }
  list_.show_all();
  answered_.answered(searchField_.get_text());
}

Gtk::Widget& ChargeToRoomSheet::confirmation() {
  const ChargeToRoomState& state = notifier_->state();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  confirmRow(*box, "avatar-default-symbolic", "Guest", "confirm-guest",
             state.guestName.value_or("Guest"));
  confirmRow(*box, "go-home-symbolic", "Room", "confirm-room", state.roomName.value_or("---"));
  confirmRow(*box, "emblem-shared-symbolic", "Outlet", "confirm-outlet", "")
      .set_markup(coloured(outletLabel(outletType_), outletColor(outletType_)));
  if (!lines_.empty()) {
    box->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    label(*box, "", "Items").get_style_context()->add_class("label-small");
    const std::size_t listed = std::min(lines_.size(), kListedLines);
    for (std::size_t i = 0; i < listed; ++i) {
      const auto& line = lines_[i];
      confirmRow(*box, nullptr,
                 textOr(line, "description", "Item") + " × " +
                     Formatters::trim(numberOr(line, "quantity", 1)),
                 "confirm-item-" + std::to_string(i),
                 Formatters::currency(numberOr(line, "unit_price", 0)));
    }
    if (lines_.size() > listed) {
      label(*box, "confirm-more", fmt::format("… and {} more", lines_.size() - listed));
    }
  }
  box->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  confirmRow(*box, nullptr, "Total", "confirm-total", Formatters::currency(amount_));
  box->show_all();
  return *box;
}

namespace {

// "700 K, Hiro Tanaka": the charge as staff know it, in the messages that reach them wherever
// they are.
std::string chargeNamed(double amount, const std::optional<std::string>& guest) {
  return Formatters::currency(amount) + ", " + guest.value_or("Guest");
}

}  // namespace

Task<void> ChargeToRoomSheet::announceUnconfirmed(OverlayHost* host, AliveGuard hostAlive,
                                                  std::shared_ptr<ChargeToRoomNotifier> notifier,
                                                  std::string chargeId, double amount,
                                                  std::optional<std::string> guest) {
  // The sheet is gone: the outcome is told over whatever staff look at now, with its Retry.
  while (hostAlive.alive()) {
    const std::string text = "Charge not confirmed — " + chargeNamed(amount, guest) +
                             ". The server may have booked it. Retry sends this same charge "
                             "again, so the room is charged once; until the server confirms it, "
                             "the sync keeps sending it.";
    std::vector<DialogAction> actions{
        {"close", "Close", DialogActionStyle::text},
        {"retry", "Retry", DialogActionStyle::filled, ActionCommits::yes}};
    auto asking = showDialog(*host, "Charge to Room", text, std::move(actions));
    const std::optional<std::string> answer = co_await std::move(asking);
    if (answer != "retry" || !hostAlive.alive()) co_return;
    auto retrying = notifier->retryCharge(chargeId);
    const bool posted = co_await std::move(retrying);
    if (!hostAlive.alive()) co_return;
    if (posted) {
      host->showToast("Charge posted to room — " + chargeNamed(amount, guest), ToastKind::success);
      co_return;
    }
    if (notifier->unconfirmedCharge() != chargeId) {
      host->showToast(notifier->state().error.value_or("Charge not posted"), ToastKind::error);
      co_return;
    }
  }
}

Task<void> ChargeToRoomSheet::confirmAndPost(ChargeToRoomSheet* self) {
  // The order's unconfirmed charge is retried under its own id, to its own guest, whoever is
  // chosen now: never a second guest for the same order.
  const std::optional<std::string> held =
      self->notifier_->holdsUnconfirmedFor(self->ahead_.target)
          ? self->notifier_->unconfirmedCharge()
          : std::nullopt;
  if ((!held && !self->notifier_->state().reservationId) || self->notifier_->state().isProcessing) {
    co_return;
  }
  const AliveGuard alive(*self);
  // A retry sends the charge already confirmed, under the same id.
  if (!held && !self->notifier_->isUnconfirmed(self->lines_, self->outletType_, self->amount_,
                                               self->ahead_.target)) {
    // The same lines on the same stay confirmed before: a second post is a second, real charge.
    std::optional<PendingRoomCharge> before;
    try {
      auto finding =
          self->notifier_->confirmedBefore(self->lines_, self->outletType_, self->amount_);
      before = co_await std::move(finding);
    } catch (...) {
      before.reset();  // unreadable: the confirmation below still asks
    }
    if (!alive.alive()) co_return;
    if (before) {
      const DateTime at = before->syncedAt.value_or(before->createdAt);
      const std::string text = Formatters::currency(self->amount_) +
                               " for these lines was posted at " +
                               Formatters::time(at.toTimePoint()) + " — post again?";
      auto asking =
          showDialog(*self, "Posted already", text, cancelAndConfirm("post-again", "Post Again"));
      const auto again = co_await std::move(asking);
      if (!alive.alive() || again != "post-again") co_return;
    }
    const auto answer = co_await showDialog(
        *self, "Confirm Charge to Room", "",
        cancelAndConfirm("post", "Post Charge", ActionCommits::yes), &self->confirmation());
    if (!alive.alive() || answer != "post") co_return;
  }
  OverlayHost* host = OverlayHost::of(*self);
  const std::optional<AliveGuard> hostAlive =
      host ? std::optional<AliveGuard>(std::in_place, *host) : std::nullopt;
  const std::string outlet = self->outletType_;
  const double amount = self->amount_;
  const std::optional<std::string> guest = self->notifier_->state().guestName;
  const std::shared_ptr<ChargeToRoomNotifier> notifier = self->notifier_;
  // Held apart from the sheet: a charge posted while the sheet was dismissed still gets its sale.
  std::function<void()> onCharged = self->onCharged_;
  Task<bool> posting =
      held ? self->notifier_->retryCharge(*held)
           : self->notifier_->postCharge(self->lines_, self->outletType_, self->amount_,
                                         self->ahead_);
  const bool posted = co_await std::move(posting);
  // A closed sheet may outlive its closing for a moment: only one still drawn is shown.
  const bool shown = alive.alive() && self->get_mapped();
  if (!posted) {
    // Shown, the sheet tells it in its banner. Closed meanwhile, nobody would know: staff are
    // told where they are, and a charge left unconfirmed is offered for Retry.
    if (shown || !host || !hostAlive->alive()) co_return;
    if (const auto& pending = notifier->unconfirmedCharge()) {
      spawn(announceUnconfirmed(host, *hostAlive, notifier, *pending, amount, guest),
            "room charge outcome");
    } else {
      host->showToast("Charge not posted — " + chargeNamed(amount, guest) + ": " +
                          notifier->state().error.value_or("refused"),
                      ToastKind::error);
    }
    co_return;
  }
  if (shown) closeModal(*self, "charged");  // releases the sheet
  // The charge stands whatever happens next: the action cannot undo it.
  if (onCharged) onCharged();
  if (host && hostAlive->alive()) {
    // Shown, the sheet closes under staff's eyes: its outlet says which; the amount and guest
    // say what went where.
    host->showToast(
        shown ? "Charge posted to room — " + outletLabel(outlet) + ": " + chargeNamed(amount, guest)
              : "Charge posted to room — " + chargeNamed(amount, guest),
        ToastKind::success);
  }
}

Task<bool> askCancelRoomCharge(Gtk::Widget& anchor, double amount, std::string roomName) {
  const std::string message =
      "The server did not confirm the charge of " + Formatters::currency(amount) + " to Room " +
      roomName +
      ". If it booked it anyway, the charge shows on the guest's folio and must be removed there "
      "before the guest pays another way.";
  const std::vector<DialogAction> actions = {
      {"keep", "Keep charge", DialogActionStyle::text},
      {"cancel-charge", "Cancel charge", DialogActionStyle::destructive, ActionCommits::yes}};
  auto asking = showDialog(anchor, "Cancel charge?", message, actions);
  const std::optional<std::string> answer = co_await std::move(asking);
  co_return answer == "cancel-charge";
}

}  // namespace morvane
