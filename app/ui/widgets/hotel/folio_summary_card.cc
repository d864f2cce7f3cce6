/*
 * Builds a card for one guest's folio, entirely within the constructor; nothing here updates it
 * afterwards, so a changed folio needs a new card. The header comes first, then either a single
 * message when there are no lines, or the outlet groups followed by the totals. The helpers either
 * pack into the card themselves or return a managed widget to be packed, so the order of the calls
 * is the order on screen. Totals, subtotals and the balance are taken as the folio gives them and
 * only formatted here.
 */
#include "app/ui/widgets/hotel/folio_summary_card.h"

#include <cmath>

#include "app/models/folio_outlets.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// The label is managed, so the container it is packed into owns it; the reference serves to style
// it and pack it once. `xalign` runs from 0 (left) to 1 (right).
Gtk::Label& folioText(const std::string& name, const std::string& value, float xalign = 0) {
  auto* label = Gtk::make_managed<Gtk::Label>(value);
  label->set_name(name);
  label->set_xalign(xalign);
  return *label;
}

// A label and its amount at the right.
Gtk::Box& folioSummaryRow(const char* caption, const std::string& name, double amount) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(folioText("", caption), Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(folioText(name, Formatters::currency(amount), 1), Gtk::PACK_SHRINK);
  return *row;
}

}  // namespace

std::string FolioSummaryCard::quantityText(double quantity) {
  std::string written = Formatters::trim(quantity);
  // Only a text with neither a point nor an exponent gets the decimal: "3" becomes "3.0", while
  // "2.5" and "1e+20" stay as they are. The finite check keeps "inf" from turning into "inf.0".
  if (written.find_first_of(".eE") == std::string::npos && std::isfinite(quantity)) {
    written += ".0";
  }
  return written;
}

FolioSummaryCard::FolioSummaryCard(const FolioData& folio)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("folio-card");
  installHotelStyle(*this);
  get_style_context()->add_class("hotel-card");
  pack_start(buildHeader(folio), Gtk::PACK_SHRINK);
  // Without lines the totals are left out as well, whatever amounts the folio carries.
  if (folio.lines.empty()) {
    Gtk::Label& none = folioText("folio-empty", "No charges on this folio");
    none.get_style_context()->add_class("hotel-muted");
    pack_start(none, Gtk::PACK_SHRINK);
  } else {
    addOutlets(folio);
    addTotals(folio);
  }
  // Comes last because it reaches just the widgets packed by now; showing the card itself is left
  // to whoever places it.
  show_all_children();
}

Gtk::Widget& FolioSummaryCard::buildHeader(const FolioData& folio) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->pack_start(
      *Gtk::make_managed<Gtk::Image>("document-properties-symbolic", Gtk::ICON_SIZE_BUTTON),
      Gtk::PACK_SHRINK);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  titles->pack_start(hotelHeading("Guest Folio"), Gtk::PACK_SHRINK);
  if (!folio.guestName.empty()) {
    Gtk::Label& guest = folioText("folio-guest", folio.guestName);
    guest.get_style_context()->add_class("hotel-muted");
    titles->pack_start(guest, Gtk::PACK_SHRINK);
  }
  header->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  if (!folio.roomName.empty()) {
    auto* room = Gtk::make_managed<StatusBadge>("Room " + folio.roomName, AppColors::primary);
    room->set_name("folio-room");
    room->set_valign(Gtk::ALIGN_CENTER);
    header->pack_end(*room, Gtk::PACK_SHRINK);
  }
  return *header;
}

// Each outlet's heading in its colour with its subtotal, its lines beneath.
void FolioSummaryCard::addOutlets(const FolioData& folio) {
  // The two results are matched by position alone, so outletSubtotals() must list the outlets in
  // the order of groupedByOutlet() and hold at least as many entries.
  const auto subtotals = folio.outletSubtotals();
  // Runs on across the groups instead of restarting, which keeps the line names unique: outlets
  // with two lines and one line give "folio-line-1", "folio-line-2" and then "folio-line-3".
  int n = 0;
  std::size_t group = 0;
  for (const auto& [outlet, lines] : folio.groupedByOutlet()) {
    pack_start(outletHeading(outlet, subtotals[group++].second), Gtk::PACK_SHRINK);
    for (const FolioLineItem& line : lines) pack_start(lineRow(line, ++n), Gtk::PACK_SHRINK);
  }
}

Gtk::Widget& FolioSummaryCard::outletHeading(const std::string& outlet, double subtotal) {
  const Color colour = outletColor(outlet);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  head->set_name("folio-outlet-" + outlet);
  head->set_border_width(6);
  paintBox(*head, colour.withOpacity(0.12));
  auto* dot = Gtk::make_managed<Gtk::Label>("\u25CF");
  paintText(*dot, colour);
  head->pack_start(*dot, Gtk::PACK_SHRINK);
  Gtk::Label& label = folioText("folio-outlet-label-" + outlet, outletLabel(outlet));
  paintText(label, colour);
  head->pack_start(label, Gtk::PACK_EXPAND_WIDGET);
  Gtk::Label& amount = folioText("folio-subtotal-" + outlet, Formatters::currency(subtotal), 1);
  paintText(amount, colour);
  head->pack_end(amount, Gtk::PACK_SHRINK);
  return *head;
}

Gtk::Widget& FolioSummaryCard::lineRow(const FolioLineItem& line, int n) {
  const std::string id = std::to_string(n);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_name("folio-line-" + id);
  row->set_margin_start(20);
  Gtk::Label& description =
      folioText("folio-line-desc-" + id, line.description.empty() ? "Charge" : line.description);
  description.set_line_wrap(true);
  row->pack_start(description, Gtk::PACK_EXPAND_WIDGET);
  // Packed from the start after the expanding description, so it ends up just left of the amount.
  Gtk::Label& quantity = folioText("folio-line-qty-" + id, "\u00D7" + quantityText(line.quantity));
  quantity.get_style_context()->add_class("hotel-muted");
  row->pack_start(quantity, Gtk::PACK_SHRINK);
  row->pack_end(folioText("folio-line-amount-" + id, Formatters::currency(line.amount), 1),
                Gtk::PACK_SHRINK);
  return *row;
}

// The total, what was paid, and the balance due (or settled) on a box in its colour.
void FolioSummaryCard::addTotals(const FolioData& folio) {
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  pack_start(folioSummaryRow("Total charges", "folio-total", folio.totalAmount), Gtk::PACK_SHRINK);
  Gtk::Box& paid = folioSummaryRow("Paid", "folio-paid", folio.amountPaid);
  for (Gtk::Widget* child : paid.get_children()) paintText(*child, kSettled);
  pack_start(paid, Gtk::PACK_SHRINK);

  // Zero and negative balances both count as settled. The sign is dropped when the amount is
  // written, so -12.5 shows the same figure as 12.5, but under "Settled" and in kSettled.
  const bool due = folio.balance > 0;
  const Color colour = due ? kDue : kSettled;
  auto* balance = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  balance->set_margin_top(4);
  paintBox(*balance, colour.withOpacity(0.12), colour);
  Gtk::Label& caption = folioText("folio-balance-label", due ? "Balance due" : "Settled");
  Gtk::Label& amount =
      folioText("folio-balance", Formatters::currency(std::fabs(folio.balance)), 1);
  // The margins sit on the labels because paintBox sets no padding; without them the text would
  // touch the coloured edge.
  for (Gtk::Label* label : {&caption, &amount}) {
    label->set_margin_top(10);
    label->set_margin_bottom(10);
    label->set_margin_start(12);
    label->set_margin_end(12);
    paintText(*label, colour);
    label->get_style_context()->add_class("hotel-heading");
  }
  balance->pack_start(caption, Gtk::PACK_EXPAND_WIDGET);
  balance->pack_end(amount, Gtk::PACK_SHRINK);
  pack_start(*balance, Gtk::PACK_SHRINK);
}

}  // namespace morvane
