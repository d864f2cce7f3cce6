/*
 * Shows one event as a sheet and, when the event has a reservation, lets an extra be charged to
 * it. The constructor stacks the header, the scrolling rows and the charge button, all filled once
 * from the sheet's own copy of the event. A click on the button starts chargeExtras, which asks
 * for amount and description in a dialog repeated until it is cancelled or acceptable, then swaps
 * the event's guest into the shared room-charge state, shows the charge sheet and puts the earlier
 * state back. Since the sheet may go away during a wait, its coroutines check an AliveGuard before
 * using it again.
 */
#include "app/ui/widgets/hotel/event_detail_sheet.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/models/bill_totals.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/sales/room_charge_lines.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/ui/widgets/pos/charge_to_room_sheet.h"
#include "app/utils/formatters.h"
#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

constexpr Color kChargeTeal{0xFF0F766E};
constexpr Color kDepositPaid{0xFF22C55E};
constexpr Color kDepositPending{0xFFF59E0B};

Gtk::Label& eventValue(const std::string& name, const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  return *label;
}

// An icon, a caption and the value beneath.
void addEventRow(Gtk::Box& into, const char* icon, const char* caption, Gtk::Widget& value) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* image = Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_valign(Gtk::ALIGN_START);
  row->pack_start(*image, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* label = Gtk::make_managed<Gtk::Label>(caption);
  label->set_xalign(0);
  label->get_style_context()->add_class("hotel-muted");
  column->pack_start(*label, Gtk::PACK_SHRINK);
  column->pack_start(value, Gtk::PACK_SHRINK);
  row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  into.pack_start(*row, Gtk::PACK_SHRINK);
}

// Absent and empty text count alike, so callers need only one test before they dereference.
bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

std::vector<DialogAction> eventChargeActions() { return cancelAndConfirm("continue", "Continue"); }

// What was typed last, kept across a refusal.
struct EventChargeDraft {
  std::string amount;
  std::string description;
  std::string refusal;
};

// Builds a new set of fields for each showing of the dialog. The draft is the only thing carried
// from one showing to the next: it fills the entries here, and each edit is written back to it.
// The signal handlers hold the shared pointer, so the draft lives as long as they do.
Gtk::Widget& eventChargeFields(std::shared_ptr<EventChargeDraft> draft) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  // The refusal's lines are there while empty: the dialog shown again with it is the size it
  // was, and its buttons lie where the finger that pressed "Continue" still is.
  auto* error = Gtk::make_managed<Gtk::Label>(draft->refusal);
  error->set_name("event-charge-error");
  error->set_xalign(0);
  error->get_style_context()->add_class("status-text-red");
  keepRefusalLine(*error, 2);
  // Adds a caption and an entry bound to one member of the draft, chosen by `into`. The lambda
  // captures by reference because it is called only within this function; the handlers it connects
  // outlive the call and therefore copy the pointers they need.
  auto field = [&](const char* caption, const char* name, const std::string& text,
                   std::string EventChargeDraft::*into, bool decimal) {
    auto* label = Gtk::make_managed<Gtk::Label>(caption);
    label->set_xalign(0);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    nameWidget(*entry, name, caption);
    // The text is set before the handlers are connected, so filling the entry does not count as an
    // edit.
    entry->set_text(text);
    if (decimal) {
      asNumberField(*entry, [error](bool refused) {
        if (refused) {
          // The label is shared by both fields. A valid amount clears only the amount's own
          // refusal, so a message about the missing description stays until "Continue" is pressed
          // again.
          error->set_text(kChargeAmountRefusal);
        } else if (error->get_text() == kChargeAmountRefusal) {
          error->set_text("");
        }
      });
    }
    // Every edit goes straight to the draft, so the text can be checked after the dialog has
    // closed without reaching for its widgets.
    entry->signal_changed().connect(
        [draft, entry, into] { (*draft).*into = entry->get_text().raw(); });
    box->pack_start(*entry, Gtk::PACK_SHRINK);
  };
  field("Amount", "event-charge-amount", draft->amount, &EventChargeDraft::amount, true);
  field("Description", "event-charge-description", draft->description,
        &EventChargeDraft::description, false);
  box->pack_start(*error, Gtk::PACK_SHRINK);
  box->show_all();
  return *box;
}

// The refusal of a draft, or none when it can be charged.
std::optional<std::string> eventChargeRefusal(const EventChargeDraft& draft) {
  // A barcode scanned into the field types a number too: 13 digits are no extra on a folio.
  if (!boundedChargeOf(draft.amount)) return std::string(kChargeAmountRefusal);
  // A description of spaces alone is refused, since it is trimmed first. The amount is checked
  // before it, so with both fields wrong the user sees the amount's refusal first and this one on
  // the next try.
  if (trimmed(draft.description).empty()) return std::string("Enter what the charge is for");
  return std::nullopt;
}

// Shows the dialog again and again until the draft can be charged, or returns nothing when the
// user leaves it or the anchor is gone. A refused draft comes back with its text and its refusal
// in place.
Task<std::optional<EventExtraCharge>> askEventCharge(Gtk::Widget* anchor) {
  // Made once, outside the loop: a draft made inside it would lose what was typed at each refusal.
  auto draft = std::make_shared<EventChargeDraft>();
  AliveGuard alive(*anchor);
  while (true) {
    auto shown = showDialog(*anchor, "Charge Extras to Room", "", eventChargeActions(),
                            &eventChargeFields(draft));
    const std::optional<std::string> chosen = co_await std::move(shown);
    // A dialog closed without a choice gives an empty optional, which also differs from "continue"
    // and so counts as cancelled. The anchor is checked too, because the next turn of the loop
    // would show a dialog on it.
    if (chosen != "continue" || !alive.alive()) co_return std::nullopt;
    const std::optional<std::string> refusal = eventChargeRefusal(*draft);
    if (!refusal) break;
    draft->refusal = *refusal;
  }
  // The loop ends only when eventChargeRefusal finds nothing wrong, so boundedChargeOf has a value
  // for this same text and can be dereferenced.
  co_return EventExtraCharge{*boundedChargeOf(draft->amount), trimmedText(draft->description)};
}

}  // namespace

Task<std::optional<EventExtraCharge>> askEventExtraCharge(Gtk::Widget& anchor) {
  return askEventCharge(&anchor);
}

// The container is kept by reference and must outlive the sheet, while the event is owned. The
// rows go into the scrolled window; the header and the charge button are packed outside it, so
// they stay in view however long the notes are.
EventDetailSheet::EventDetailSheet(ProviderContainer& container, EventBooking event)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), container_(container), event_(std::move(event)) {
  set_name("event-sheet");
  set_border_width(16);
  installHotelStyle(*this);
  pack_start(header(), Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Never scrolls sideways, so long values have to wrap, as eventValue sets them to do.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->add(rows());
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  // chargeExtras dereferences the reservation id without a test of its own. This condition is what
  // guarantees it, so the button must not be offered without it.
  if (hasText(event_.reservationId)) {
    auto* charge = Gtk::make_managed<Gtk::Button>();
    nameWidget(*charge, "event-charge", "Charge Extras to Room");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    content->set_halign(Gtk::ALIGN_CENTER);
    content->pack_start(*Gtk::make_managed<Gtk::Image>("go-home-symbolic", Gtk::ICON_SIZE_BUTTON),
                        Gtk::PACK_SHRINK);
    content->pack_start(*Gtk::make_managed<Gtk::Label>("Charge Extras to Room"), Gtk::PACK_SHRINK);
    charge->add(*content);
    paintBox(*charge, Color{0}, kChargeTeal, 1.5);
    paintText(*charge, kChargeTeal);
    // The icon and the label are painted one by one, in addition to the button itself.
    for (Gtk::Widget* child : content->get_children()) paintText(*child, kChargeTeal);
    // The handler returns at once and the charge goes on as a spawned task, which watches for the
    // sheet's end by itself.
    charge->signal_clicked().connect([this] { spawn(chargeExtras(this), "event charge"); });
    pack_start(*charge, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

void EventDetailSheet::open(Gtk::Widget& anchor, ProviderContainer& container, EventBooking event) {
  auto* sheet = Gtk::make_managed<EventDetailSheet>(container, std::move(event));
  spawn(showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), *sheet, kMaxHeight, true,
                  SheetHeight::share),
        "event sheet");
}

Gtk::Widget& EventDetailSheet::header() {
  const EventLook type = eventTypeLook(event_.eventType);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* bar = Gtk::make_managed<Gtk::Box>();
  // Four pixels wide; -1 leaves the height to the row, so the bar runs along the whole header.
  bar->set_size_request(4, -1);
  paintBox(*bar, type.color);
  row->pack_start(*bar, Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>(event_.name);
  name->set_name("event-sheet-name");
  name->set_xalign(0);
  name->get_style_context()->add_class("hotel-heading");
  mayBeCut(*name);
  // The name takes the spare width and may be cut, so a long one does not push the chips and the
  // close button out.
  row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  auto* typeChip = Gtk::make_managed<StatusBadge>(eventTypeTitle(event_.eventType), type.color);
  typeChip->set_name("event-sheet-type");
  typeChip->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*typeChip, Gtk::PACK_SHRINK);
  const EventLook status = eventStatusLook(event_.status);
  auto* statusChip = Gtk::make_managed<StatusBadge>(status.label, status.color);
  statusChip->set_name("event-sheet-status");
  statusChip->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*statusChip, Gtk::PACK_SHRINK);
  auto* close = Gtk::make_managed<Gtk::Button>();
  nameWidget(*close, "event-sheet-close", "Close");
  close->get_style_context()->add_class("icon");
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
  row->pack_end(*close, Gtk::PACK_SHRINK);
  return *row;
}

// Builds one row for each fact the event has; a missing fact leaves out its row, caption included.
// The deposit is the exception and is always shown.
Gtk::Widget& EventDetailSheet::rows() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  if (event_.guestName) {
    auto* guest = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    guest->pack_start(eventValue("event-guest", *event_.guestName), Gtk::PACK_SHRINK);
    // Adds a phone or email line under the guest's name. Both sit inside the guest's row, so an
    // event without a guest name shows neither.
    auto contact = [&](const std::optional<std::string>& text, const char* icon, const char* name) {
      if (!text) return;
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
      line->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
      Gtk::Label& value = eventValue(name, *text);
      value.get_style_context()->add_class("hotel-muted");
      line->pack_start(value, Gtk::PACK_SHRINK);
      guest->pack_start(*line, Gtk::PACK_SHRINK);
    };
    contact(event_.guestPhone, "call-start-symbolic", "event-phone");
    contact(event_.guestEmail, "mail-unread-symbolic", "event-email");
    addEventRow(*box, "avatar-default-symbolic", "Guest", *guest);
  }
  if (event_.venueName) {
    std::string venue = *event_.venueName;
    // A venue "Hall" with a capacity of 120 reads "Hall (cap. 120)"; without a capacity the name
    // stands alone.
    if (event_.venueCapacity) venue += " (cap. " + std::to_string(*event_.venueCapacity) + ")";
    addEventRow(*box, "mark-location-symbolic", "Venue", eventValue("event-venue", venue));
  }
  if (event_.startDate) {
    addEventRow(*box, "x-office-calendar-symbolic", "When",
                eventValue("event-when", eventWhenText(event_.startDate, event_.endDate)));
  }
  if (event_.guestCount > 0) {
    addEventRow(*box, "system-users-symbolic", "Guests",
                eventValue("event-guests", std::to_string(event_.guestCount)));
  }
  if (hasText(event_.cateringSummary)) {
    addEventRow(*box, "emoji-food-symbolic", "Catering",
                eventValue("event-catering", *event_.cateringSummary));
  }
  if (!event_.services.empty()) {
    auto* chips = Gtk::make_managed<Gtk::FlowBox>();
    chips->set_name("event-services");
    chips->set_selection_mode(Gtk::SELECTION_NONE);
    chips->set_max_children_per_line(8);
    // The row's whole width, so that the chips run side by side before they wrap.
    chips->set_halign(Gtk::ALIGN_FILL);
    chips->set_hexpand(true);
    int n = 0;
    for (const std::string& service : event_.services) {
      auto* chip = Gtk::make_managed<StatusBadge>(service, AppColors::textSecondary);
      // Counted up before use, so the first chip is "event-service-1".
      chip->set_name("event-service-" + std::to_string(++n));
      chips->add(*chip);
    }
    addEventRow(*box, "view-list-symbolic", "Services", *chips);
  }
  auto* deposit = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  deposit->pack_start(eventValue("event-deposit", Formatters::currency(event_.depositAmount)),
                      Gtk::PACK_SHRINK);
  auto* paid = Gtk::make_managed<StatusBadge>(event_.depositPaid ? "Paid" : "Pending",
                                              event_.depositPaid ? kDepositPaid : kDepositPending);
  paid->set_name("event-deposit-status");
  deposit->pack_start(*paid, Gtk::PACK_SHRINK);
  addEventRow(*box, "emblem-documents-symbolic", "Deposit", *deposit);
  if (hasText(event_.notes)) {
    addEventRow(*box, "accessories-text-editor-symbolic", "Notes",
                eventValue("event-notes", *event_.notes));
  }
  return *box;
}

// Runs across two waits, one for the dialog and one for the charge sheet, and the event sheet may
// be destroyed in either. It is static and takes the sheet as a pointer, so each use of `self`
// after a wait has to follow a check of `alive`.
Task<void> EventDetailSheet::chargeExtras(EventDetailSheet* self) {
  AliveGuard alive(*self);
  auto asked = askEventExtraCharge(*self);
  const std::optional<EventExtraCharge> charge = co_await std::move(asked);
  if (!charge || !alive.alive()) co_return;

  // The event's guest is chosen for this charge only: the guest a sale chose stays chosen after.
  auto notifier = self->container_.read(chargeToRoomProvider);
  // Copied before selectGuest overwrites the state; restoreGuest needs it once the charge sheet
  // has closed.
  const ChargeToRoomState earlier = notifier->state();
  notifier->selectGuest(self->event_.guestName.value_or("Event Guest"), *self->event_.reservationId,
                        self->event_.venueName.value_or("---"));
  // A single item carries the whole charge. For an amount of 40 the item, the total given to
  // roomChargeLines and the amount given to the sheet are all 40, and they have to stay equal.
  const std::vector<RoomChargeItem> items = {{charge->description, 1, charge->amount}};
  auto shown = ChargeToRoomSheet::show(*self, self->container_, charge->amount,
                                       roomChargeLines(items, BillTotals{}, false, charge->amount),
                                       "events", nullptr);
  const std::optional<std::string> closed = co_await std::move(shown);
  // Done before the outcome or `alive` is looked at, so the earlier guest returns after a charge,
  // a cancel or the loss of the event sheet. It goes through the local notifier and does not touch
  // `self`.
  notifier->restoreGuest(earlier);
  // After the charge sheet's own word, the event's, while its sheet is still shown.
  if (closed == "charged" && alive.alive()) {
    showToast(*self, "Event charge posted to room", ToastKind::success);
  }
}

}  // namespace morvane
