/*
 * Shows the bill of an ended KTV session and settles it: closed after payment at the till, or
 * charged to a room. open() and openKept() put bills on screen, skipping a session already counted
 * in shownBills(). The amounts are laid out once from bill_, while the stored charge is watched
 * and showCharge() switches the buttons to match it. payNow() and chargeToRoom() first ask
 * settledByCharge(), so a bill with a charge takes no second settlement; retryPending() and
 * cancelPending() deal with that charge. These coroutines check an AliveGuard after a wait before
 * touching the sheet again.
 */
#include "app/ui/widgets/hotel/ktv_end_breakdown.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/core/log.h"
#include "app/core/task.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/hospitality/ktv_providers.h"
#include "app/services/hospitality/room_charge_order.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/ktv_room_card.h"
#include "app/ui/widgets/hotel/ktv_style.h"
#include "app/ui/widgets/hotel/room_charge_settlement.h"
#include "app/ui/widgets/pos/charge_to_room_sheet.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

Gtk::Label& billCaption(Gtk::Box& into, const Glib::ustring& text, const char* name = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (name != nullptr) label->set_name(name);
  label->get_style_context()->add_class("ktv-caption");
  label->set_xalign(0);
  label->set_margin_top(6);
  into.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

// A label on the left and its value on the right; `valueClass` colours the value.
void billRow(Gtk::Box& into, const Glib::ustring& label, const std::string& value,
             const std::string& name, const char* valueClass = nullptr) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* left = Gtk::make_managed<Gtk::Label>(label);
  left->get_style_context()->add_class("ktv-row-label");
  left->set_xalign(0);
  left->set_line_wrap(true);
  auto* right = Gtk::make_managed<Gtk::Label>(value);
  right->set_name(name);
  right->get_style_context()->add_class("ktv-row-value");
  if (valueClass != nullptr) {
    right->get_style_context()->add_class(valueClass);
    // "bold" marks a whole row and so reaches the label too; "grace" and "overtime" touch the
    // value alone.
    if (std::string(valueClass) == "bold") left->get_style_context()->add_class("bold");
  }
  line->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
  line->pack_end(*right, Gtk::PACK_SHRINK);
  into.pack_start(*line, Gtk::PACK_SHRINK);
}

std::string billMinutes(std::int64_t count) { return std::to_string(count) + " min"; }

// The sessions whose bill is on screen, counted: a bill shown again may be made before the one it
// replaces is gone.
std::map<std::string, int>& shownBills() {
  // One map for the whole process, made on first use. open() tests for the key alone, so a count
  // that reaches zero must be erased and not left at 0.
  static std::map<std::string, int> shown;
  return shown;
}

}  // namespace

void KtvEndBreakdown::open(Gtk::Widget& host, ProviderContainer& container,
                           KtvBillingBreakdown bill, std::string roomName, std::string sessionId) {
  // A session whose bill is already up is skipped, so openKept() can run at every visit without
  // stacking copies.
  if (shownBills().contains(sessionId)) return;
  auto* breakdown = Gtk::make_managed<KtvEndBreakdown>(container, std::move(bill),
                                                       std::move(roomName), std::move(sessionId));
  openKtvSheet(host, *breakdown, kMaxHeight, false);
}

// The caller must keep both pointers valid until the read starts. The guard covers only the host;
// container is used again after the wait, so it must outlive the task.
Task<void> KtvEndBreakdown::openKept(Gtk::Widget* host, ProviderContainer* container) {
  const AliveGuard alive(*host);
  std::vector<KtvKeptBill> bills;
  try {
    auto reading = container->read(ktvSessionServiceProvider)->openBills();
    bills = co_await std::move(reading);
  } catch (const std::exception& e) {
    // A failed read leaves `bills` empty: the loop below then opens nothing, and the screen
    // carries on without the kept bills.
    logLine("KTV", "kept bills not read: " + std::string(e.what()));
  }
  if (!alive.alive()) co_return;
  for (KtvKeptBill& kept : bills) {
    open(*host, *container, std::move(kept.bill), std::move(kept.roomName),
         std::move(kept.sessionId));
  }
}

// The wording matches payNow(), which calls closeBill() with the session id alone and passes on no
// amount.
std::string KtvEndBreakdown::payNowQuestion(double grandTotal) {
  return "Pay Now records no payment: take " + Formatters::currency(grandTotal) +
         " at the till, then close the bill. The bill stays stored with the session.";
}

// sessionId_ must be declared before stored_: members are initialised in declaration order, and
// the watch reads the member because the parameter has been moved from.
KtvEndBreakdown::KtvEndBreakdown(ProviderContainer& container, KtvBillingBreakdown bill,
                                 std::string roomName, std::string sessionId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      container_(container),
      bill_(std::move(bill)),
      roomName_(std::move(roomName)),
      sessionId_(std::move(sessionId)),
      stored_(watchKtvBill(container, sessionId_)) {
  // Counted from construction, not from being shown; leaveShownBills() takes it off again, at the
  // latest in the destructor.
  ++shownBills()[sessionId_];
  set_name("ktv-bill");
  installKtvStyle(*this);
  set_margin_start(20);
  set_margin_end(20);
  set_margin_bottom(16);
  pack_start(buildHeader(), Gtk::PACK_SHRINK);
  pack_start(buildBody(), Gtk::PACK_EXPAND_WIDGET);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  pack_start(buildGrandTotal(), Gtk::PACK_SHRINK);
  note_.set_name("ktv-bill-note");
  note_.get_style_context()->add_class("ktv-dialog-error");
  note_.set_xalign(0);
  note_.set_line_wrap(true);
  holdOptionalPart(noteArea_, note_);
  pack_start(noteArea_, Gtk::PACK_SHRINK);
  pack_start(buildPending(), Gtk::PACK_SHRINK);
  pack_start(buildButtons(), Gtk::PACK_SHRINK);
  show_all_children();
  storedChanges_ = stored_->listen([this](const AsyncValue<KtvStoredBill>&) { showCharge(); });
  // Must follow show_all_children(), which would make the buttons hidden here visible again. The
  // direct call shows the charge already stored, without waiting for a first change.
  showCharge();
}

KtvEndBreakdown::~KtvEndBreakdown() { leaveShownBills(); }

// Takes effect once per sheet, guarded by counted_, because Set Aside and chargeToRoom() call it
// early and the destructor calls it again. With an old and a new bill of one session the count is
// 2; the first to leave makes it 1 and keeps the key, the second makes it 0 and removes it.
void KtvEndBreakdown::leaveShownBills() {
  if (!counted_) return;
  counted_ = false;
  if (--shownBills()[sessionId_] <= 0) shownBills().erase(sessionId_);
}

// Lays out both answers to a stored charge, the waiting buttons and the Close button; which of
// them is seen is left to showCharge().
Gtk::Widget& KtvEndBreakdown::buildPending() {
  pendingText_.set_name("ktv-bill-pending");
  pendingText_.get_style_context()->add_class("ktv-note");
  pendingText_.get_style_context()->add_class("warning");
  pendingText_.set_xalign(0);
  pendingText_.set_line_wrap(true);
  pendingBox_.pack_start(pendingText_, Gtk::PACK_SHRINK);
  Gtk::Box* buttons = &waitingButtons_;
  buttons->set_homogeneous(true);
  auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
  nameWidget(*retry, "ktv-bill-retry", "Retry");
  PressSettle::kind(*retry, PressKind::Commits);
  retry->get_style_context()->add_class("ktv-charge");
  retry->signal_clicked().connect([this] {
    // settling_ is shared by Retry, Cancel charge and Set Aside, so all three ignore presses while
    // a retry or a cancellation is under way.
    if (!settling_) spawn(retryPending(this), "ktv bill retry charge");
  });
  auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel charge");
  nameWidget(*cancel, "ktv-bill-cancel-charge", "Cancel charge");
  cancel->get_style_context()->add_class("ktv-charge");
  cancel->signal_clicked().connect([this] {
    if (!settling_) spawn(cancelPending(this), "ktv bill cancel charge");
  });
  // While the server is away the bill may wait a long time: it is set aside with its session
  // (which keeps the bill and its charge) and comes back at the next "Hotel", still refusing
  // every other way of settling it; the terminal stays free meanwhile.
  auto* aside = Gtk::make_managed<Gtk::Button>("Set Aside");
  nameWidget(*aside, "ktv-bill-set-aside", "Set Aside");
  aside->get_style_context()->add_class("ktv-charge");
  aside->signal_clicked().connect([this] {
    if (settling_) return;
    // Host and room are taken before closeModal(), as the sheet may not be usable after it and the
    // toast needs both.
    OverlayHost* host = OverlayHost::of(*this);
    const std::string room = roomName_;
    // Gone from the screen now, however long the widget itself lingers: "Hotel" shows it again.
    leaveShownBills();
    closeModal(*this, std::nullopt);
    if (host != nullptr) {
      host->showToast("Bill of " + room +
                          " set aside: its room charge still waits for the server. \"Hotel\" "
                          "shows the bill again.",
                      ToastKind::info);
    }
  });
  buttons->pack_start(*retry);
  buttons->pack_start(*cancel);
  buttons->pack_start(*aside);
  pendingBox_.pack_start(*buttons, Gtk::PACK_SHRINK);
  // Once the charge stands on the folio the bill is settled: closing it is all that is left.
  nameWidget(done_, "ktv-bill-done", "Close");
  done_.get_style_context()->add_class("ktv-pay");
  done_.signal_clicked().connect([this] { closeModal(*this, std::string("charged")); });
  pendingBox_.pack_start(done_, Gtk::PACK_SHRINK);
  holdOptionalPart(pendingArea_, pendingBox_);
  return pendingArea_;
}

Gtk::Widget& KtvEndBreakdown::buildHeader() {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon =
      Gtk::make_managed<Gtk::Image>("x-office-document-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class("ktv-receipt-icon");
  auto* title = Gtk::make_managed<Gtk::Label>("Session Ended — " + roomName_);
  title->set_name("ktv-bill-title");
  title->get_style_context()->add_class("ktv-sheet-title");
  title->set_xalign(0);
  title->set_line_wrap(true);
  header->pack_start(*icon, Gtk::PACK_SHRINK);
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  return *header;
}

// The sections top to bottom, scrolling when the food and drink make the bill longer than the
// sheet.
Gtk::Widget& KtvEndBreakdown::buildBody() {
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  fillTime(*body);
  if (bill_.fbTotal > 0) fillFood(*body);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // A bar that stays while there is more below, so that lines out of sight are not taken for none.
  scroll->set_overlay_scrolling(false);
  scroll->set_propagate_natural_height(true);
  scroll->add(*body);
  return *scroll;
}

// Prints the figures as bill_ holds them and computes none. With 130 elapsed and 10 grace minutes
// the rows read "130 min" and "-10 min", but Billable comes from its own field, not from the
// subtraction.
void KtvEndBreakdown::fillTime(Gtk::Box& time) {
  billCaption(time, "TIME");
  billRow(time, "Elapsed", billMinutes(bill_.elapsedMinutes), "ktv-bill-elapsed");
  billRow(time, "Grace period", "-" + billMinutes(bill_.graceMinutes), "ktv-bill-grace", "grace");
  billRow(time, "Billable", billMinutes(bill_.billableMinutes), "ktv-bill-billable");
  if (bill_.overtimeMinutes > 0) {
    billRow(time, "Overtime (1.5×)", "+" + billMinutes(bill_.overtimeMinutes), "ktv-bill-overtime",
            "overtime");
  }
  billCaption(time, bill_.isPeak ? "RATE (PEAK)" : "RATE", "ktv-bill-rate-title");
  billRow(time, "Rate/hr", ktvWholeNumber(bill_.rate) + " K", "ktv-bill-rate");
  billRow(time, "Time charges", Formatters::currency(bill_.timeCharge), "ktv-bill-time");
  if (bill_.overtimeCharge > 0) {
    billRow(time, "Overtime charges", Formatters::currency(bill_.overtimeCharge),
            "ktv-bill-overtime-charge");
  }
}

void KtvEndBreakdown::fillFood(Gtk::Box& food) {
  billCaption(food, "F&B");
  for (std::size_t i = 0; i < bill_.fbItems.size(); ++i) {
    const KtvFbItem& item = bill_.fbItems[i];
    // The row shows quantity times unit price: 3 at 45 gives 135. Rows are named by position, so
    // two entries for the same item still get different widget names.
    billRow(food, item.name + " ×" + std::to_string(item.qty),
            ktvWholeNumber(static_cast<double>(item.qty) * item.price) + " K",
            "ktv-bill-fb-" + std::to_string(i));
  }
  food.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  billRow(food, "F&B total", Formatters::currency(bill_.fbTotal), "ktv-bill-fb-total", "bold");
}

Gtk::Widget& KtvEndBreakdown::buildGrandTotal() {
  auto* grand = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* grandLabel = Gtk::make_managed<Gtk::Label>("GRAND TOTAL");
  grandLabel->get_style_context()->add_class("ktv-grand-label");
  auto* grandValue = Gtk::make_managed<Gtk::Label>(ktvWholeNumber(bill_.grandTotal) + " K");
  grandValue->set_name("ktv-bill-grand");
  grandValue->get_style_context()->add_class("ktv-grand-value");
  grand->pack_start(*grandLabel, Gtk::PACK_SHRINK);
  grand->pack_end(*grandValue, Gtk::PACK_SHRINK);
  return *grand;
}

Gtk::Widget& KtvEndBreakdown::buildButtons() {
  Gtk::Box* buttons = &actions_;
  buttons->set_homogeneous(true);
  auto* charge = Gtk::make_managed<Gtk::Button>("Charge to Room");
  nameWidget(*charge, "ktv-bill-charge", "Charge to Room");
  charge->set_image_from_icon_name("go-home-symbolic", Gtk::ICON_SIZE_BUTTON);
  charge->set_always_show_image(true);
  charge->get_style_context()->add_class("ktv-charge");
  charge->signal_clicked().connect([this] {
    // asking_ covers both buttons: a press on either is ignored while a check or the closing
    // question is under way.
    if (!asking_) spawn(chargeToRoom(this), "ktv bill charge");
  });
  auto* pay = Gtk::make_managed<Gtk::Button>("Pay Now");
  nameWidget(*pay, "ktv-bill-pay", "Pay Now");
  pay->set_image_from_icon_name("morvane-banknotes-symbolic", Gtk::ICON_SIZE_BUTTON);
  pay->set_always_show_image(true);
  pay->get_style_context()->add_class("ktv-pay");
  pay->signal_clicked().connect([this] {
    if (!asking_) spawn(payNow(this), "ktv bill pay now");
  });
  buttons->pack_start(*charge);
  buttons->pack_start(*pay);
  return *buttons;
}

// Checks for a charge, asks, checks again, then closes. asking_ is put back on the ways out that
// leave the sheet open; when the sheet is gone, there is nothing left to put back.
Task<void> KtvEndBreakdown::payNow(KtvEndBreakdown* self) {
  const AliveGuard alive(*self);
  self->asking_ = true;
  auto checking = settledByCharge(self);
  const bool charged = co_await std::move(checking);
  if (!alive.alive()) co_return;
  // True also covers a failed read, so it means "stop here" and not strictly "a charge exists";
  // settledByCharge() has already updated the sheet.
  if (charged) {
    self->asking_ = false;
    co_return;
  }
  auto asking = showConfirmDialog(*self, "Close the bill?", payNowQuestion(self->bill_.grandTotal),
                                  "Close Bill");
  const bool close = co_await std::move(asking);
  if (!alive.alive()) co_return;
  if (!close) {
    self->asking_ = false;
    co_return;
  }
  // Asked again: the charge's row may have moved while the question was up.
  auto checkingAgain = settledByCharge(self);
  const bool chargedMeanwhile = co_await std::move(checkingAgain);
  if (!alive.alive()) co_return;
  if (chargedMeanwhile) {
    self->asking_ = false;
    co_return;
  }
  const std::string sessionId = self->sessionId_;  // the bill may be gone when the close returns
  try {
    auto closing = self->container_.read(ktvSessionServiceProvider)->closeBill(sessionId);
    co_await std::move(closing);
  } catch (const std::exception& e) {
    // Shown again at the next visit: nothing is lost, the bill only comes back.
    logLine("KTV", "bill of session " + sessionId + " not marked closed: " + e.what());
  }
  if (!alive.alive()) co_return;
  self->asking_ = false;
  // Reached after a failed closeBill() too: the user has confirmed, and the sheet goes either way.
  closeModal(*self, std::string("closed"));
}

namespace {

// Whether `widget` is, or holds, the charge-to-room sheet.
bool holdsChargeSheet(Gtk::Widget& widget) {
  if (dynamic_cast<ChargeToRoomSheet*>(&widget) != nullptr) return true;
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (container == nullptr) return false;
  // Searches depth first, since the sheet may sit inside other containers; a widget that is no
  // container ends its branch.
  for (Gtk::Widget* child : container->get_children()) {
    if (holdsChargeSheet(*child)) return true;
  }
  return false;
}

// The charge sheet's outcome, shared with its callback: a charge posted after the sheet was
// dismissed still closes the bill shown again meanwhile.
struct KtvBillCharge {
  bool charged = false;
  std::optional<AliveGuard> shownAgain;
  // Not owned, and usable only while shownAgain holds a guard that is alive.
  Gtk::Widget* bill = nullptr;
};

}  // namespace

// Closes this bill, opens the charge sheet in its place and shows a fresh bill if no charge comes
// of it. From closeModal() on, only locals are used, as self may be destroyed.
Task<void> KtvEndBreakdown::chargeToRoom(KtvEndBreakdown* self) {
  std::vector<nlohmann::ordered_json> lines = ktvRoomChargeLines(self->bill_, self->roomName_);
  // Written as a negated comparison, so a total that is not a number is refused along with zero
  // and negative ones.
  if (!(self->bill_.grandTotal > 0) || lines.empty()) {
    self->note_.set_text(kNothingToCharge);
    self->noteArea_.set_reveal_child(true);
    co_return;
  }
  const AliveGuard alive(*self);
  self->asking_ = true;
  auto checking = settledByCharge(self);
  const bool charged = co_await std::move(checking);
  if (!alive.alive()) co_return;
  // Released before the answer is looked at: if a charge was found the sheet stays open and its
  // buttons must work again.
  self->asking_ = false;
  if (charged) co_return;
  OverlayHost* host = OverlayHost::of(*self);
  if (host == nullptr) co_return;
  const AliveGuard hostAlive(*host);
  ProviderContainer& container = self->container_;
  KtvBillingBreakdown bill = self->bill_;
  std::string roomName = self->roomName_;
  std::string sessionId = self->sessionId_;
  // The session names its charge in the transaction that queues it, before the request leaves.
  RoomChargeWriteAhead ahead = ktvBillChargeWriteAhead(container, sessionId);
  auto outcome = std::make_shared<KtvBillCharge>();
  // This sheet is gone from here on; a bill shown again for the session is a new one.
  self->leaveShownBills();
  closeModal(*self, std::nullopt);
  // A post left unconfirmed closes the charge sheet: the bill comes back naming the charge, and no
  // other guest can be chosen for it meanwhile.
  auto notifier = container.read(chargeToRoomProvider);
  // The subscription lives in this coroutine's frame, so the watch lasts through the wait for the
  // charge sheet and ends when the function returns.
  const Subscription unconfirmedWatch =
      notifier->listen([host, hostAlive](const ChargeToRoomState& state) {
        // Acts only once the request is no longer in progress and its result is unconfirmed; other
        // state changes pass by.
        if (!state.unconfirmed || state.isProcessing || !hostAlive.alive()) return;
        // Once the notifier has told everyone: the sheet is one of its listeners.
        Glib::signal_idle().connect_once([host, hostAlive] {
          if (!hostAlive.alive()) return;
          // Only the topmost modal is considered, so a dialog lying over the charge sheet is not
          // closed in its place.
          if (Gtk::Widget* top = host->topModal(); top != nullptr && holdsChargeSheet(*top)) {
            host->closeTop(std::nullopt);
          }
        });
      });
  // Holds only the shared outcome, so it can run after this coroutine has ended and self is gone.
  std::function<void()> onCharged = [outcome] {
    outcome->charged = true;
    if (outcome->shownAgain && outcome->shownAgain->alive()) {
      closeModal(*outcome->bill, std::nullopt);
    }
  };
  auto charging = ChargeToRoomSheet::show(*host, container, bill.grandTotal, std::move(lines),
                                          "ktv", std::move(onCharged), std::move(ahead));
  const std::optional<std::string> result = co_await std::move(charging);
  // Two signs of a charge are tested, as the callback may have run though the sheet gave another
  // result. With the host gone there is nowhere to show the bill.
  if (result == "charged" || outcome->charged || !hostAlive.alive()) co_return;
  // Closed without a charge: the bill is shown again, to be charged or closed on purpose.
  auto* again = Gtk::make_managed<KtvEndBreakdown>(container, std::move(bill), std::move(roomName),
                                                   std::move(sessionId));
  outcome->bill = again;
  outcome->shownAgain.emplace(*again);
  openKtvSheet(*host, *again, kMaxHeight, false);
}

// Tells whether the caller must stop. True means a charge that is unconfirmed or posted, a read
// that failed, or a sheet that is gone; false alone lets a payment go on. It reads the bill
// through readKtvBill() instead of relying on the watched state.
Task<bool> KtvEndBreakdown::settledByCharge(KtvEndBreakdown* self) {
  const AliveGuard alive(*self);
  std::optional<PendingRoomCharge> charge;
  // Kept apart from `charge`, because an empty charge is also the normal result for a bill that
  // was never charged.
  bool unread = false;
  try {
    auto reading = readKtvBill(self->container_, self->sessionId_);
    const KtvStoredBill stored = co_await std::move(reading);
    charge = stored.charge;
  } catch (const std::exception& e) {
    logLine("KTV", "bill's charge not read: " + std::string(e.what()));
    unread = true;
  }
  if (!alive.alive()) co_return true;
  if (unread) {
    // Not knowing whether a guest was charged, the bill takes no other way.
    self->note_.set_text("The bill's charge could not be read: try again");
    self->noteArea_.set_reveal_child(true);
    co_return true;
  }
  const bool settled = standingOf(charge) != ChargeStanding::none;
  if (settled) self->showCharge();
  co_return settled;
}

// A watch without a value gives the same empty result as a bill without a charge. That serves the
// display, Retry and Cancel charge; payments go by settledByCharge().
std::optional<PendingRoomCharge> KtvEndBreakdown::storedCharge() const {
  const AsyncValue<KtvStoredBill>& stored = stored_->state();
  return stored.value ? stored.value->charge : std::nullopt;
}

// Can be called repeatedly, as it sets the full look from the stored charge. None hides the
// pending area, unconfirmed shows the waiting buttons, and posted shows Close and hides Charge to
// Room and Pay Now.
void KtvEndBreakdown::showCharge() {
  const std::optional<PendingRoomCharge> charge = storedCharge();
  const ChargeStanding standing = standingOf(charge);
  const bool posted = standing == ChargeStanding::posted;
  if (standing != ChargeStanding::none) {
    // Both texts dereference the charge, so standingOf() must answer none for an empty one.
    pendingText_.set_text(posted ? ktvPostedChargeText(*charge) : ktvPendingChargeText(*charge));
    // An earlier note is folded away so that it does not contradict the charge's text.
    noteArea_.set_reveal_child(false);
  }
  auto style = pendingText_.get_style_context();
  if (posted) {
    style->remove_class("warning");
    style->add_class("success");
  } else {
    style->remove_class("success");
    style->add_class("warning");
  }
  // While the charge is unconfirmed, Charge to Room and Pay Now stay in sight, but
  // settledByCharge() turns their presses away.
  waitingButtons_.set_visible(standing == ChargeStanding::unconfirmed);
  done_.set_visible(posted);
  // On the folio, the bill is settled: no other way of settling it is offered.
  actions_.set_visible(!posted);
  pendingArea_.set_reveal_child(standing != ChargeStanding::none);
}

Task<void> KtvEndBreakdown::retryPending(KtvEndBreakdown* self) {
  const std::optional<PendingRoomCharge> charge = self->storedCharge();
  if (!charge) co_return;
  const AliveGuard alive(*self);
  self->settling_ = true;
  auto notifier = self->container_.read(chargeToRoomProvider);
  OverlayHost* host = OverlayHost::of(*self);
  auto retrying = notifier->retryCharge(charge->id);
  const bool posted = co_await std::move(retrying);
  if (!alive.alive()) co_return;
  self->settling_ = false;
  auto reading = readRoomCharge(self->container_, charge->id);
  const std::optional<PendingRoomCharge> now = co_await std::move(reading);
  if (!alive.alive()) co_return;
  // The notifier's yes is not enough: the stored charge is read back and must stand as posted too
  // before the bill is closed.
  if (posted && standingOf(now) == ChargeStanding::posted) {
    closeModal(*self, std::string("charged"));
    if (host != nullptr) {
      host->showToast("Charge posted to room — KTV: " + ktvChargeNamed(*now), ToastKind::success);
    }
    co_return;
  }
  if (const auto& error = notifier->state().error) {
    self->note_.set_text(*error);
    self->noteArea_.set_reveal_child(true);
  }
}

// Asks first, then cancels, and goes to a manager when the outcome is unclear. The sheet closes
// only if the charge proves to be on the folio; otherwise it stays, with a note once a
// cancellation was tried.
Task<void> KtvEndBreakdown::cancelPending(KtvEndBreakdown* self) {
  const std::optional<PendingRoomCharge> stored = self->storedCharge();
  if (!stored) co_return;
  const AliveGuard alive(*self);
  self->settling_ = true;
  const PendingRoomCharge charge = *stored;
  auto asking = askCancelRoomCharge(*self, charge.totalAmount, charge.roomName.value_or("?"));
  const bool cancel = co_await std::move(asking);
  if (!alive.alive()) co_return;
  if (!cancel) {
    self->settling_ = false;
    co_return;
  }
  auto notifier = self->container_.read(chargeToRoomProvider);
  OverlayHost* host = OverlayHost::of(*self);
  auto cancelling = notifier->cancelCharge(charge.id);
  const ChargeToRoomNotifier::Cancelled cancelled = co_await std::move(cancelling);
  if (!alive.alive()) co_return;
  self->settling_ = false;
  if (cancelled == ChargeToRoomNotifier::Cancelled::alreadyPosted) {
    closeModal(*self, std::string("charged"));
    if (host != nullptr) {
      host->showToast("The server had confirmed the charge: it stands on the folio",
                      ToastKind::success);
    }
    co_return;
  }
  // Holds for a busy notifier and for a cancellation that went through; for indistinct and unknown
  // it is replaced below before being shown.
  std::string note = cancelled == ChargeToRoomNotifier::Cancelled::busy
                         ? "The charge is being sent: wait for its answer"
                         : kChargeCancelled;
  if (cancelled == ChargeToRoomNotifier::Cancelled::indistinct ||
      cancelled == ChargeToRoomNotifier::Cancelled::unknown) {
    // Its answer is unknown: the bill takes no other payment until a manager's word settles it.
    const std::string why = cancelled == ChargeToRoomNotifier::Cancelled::unknown
                                ? ChargeToRoomNotifier::kAnswerUnknown
                                : ChargeToRoomNotifier::kCheckFolioAtDesk;
    // Set again because it was released after the cancellation, and the manager's decision is
    // another wait during which Retry must not start.
    self->settling_ = true;
    auto settling = settleRoomChargeByManager(
        *self, self->container_, charge.id, charge.totalAmount, charge.roomName.value_or("?"), why);
    const StaffSettlement settled = co_await std::move(settling);
    if (!alive.alive()) co_return;
    self->settling_ = false;
    if (settled == StaffSettlement::onFolio) {
      closeModal(*self, std::string("charged"));
      if (host != nullptr) {
        host->showToast("Room charge settled as on the folio: it pays the bill",
                        ToastKind::success);
      }
      co_return;
    }
    // A result other than the two named repeats the reason, so the user still sees why the charge
    // is open.
    note = settled == StaffSettlement::notOnFolio
               ? "Room charge settled as not on the folio. The bill can now be paid or charged."
               : why;
  }
  self->note_.set_text(note);
  self->noteArea_.set_reveal_child(true);
}

}  // namespace morvane
