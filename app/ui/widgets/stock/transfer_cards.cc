/*
 * Builds the transfer widgets, each filled once in its constructor from the data passed in. There
 * are no setters, so a changed transfer or quantity needs a new widget. Widget names end in the
 * record's id, which keeps rows apart as long as the ids differ. No click handlers are connected
 * here; whoever creates a card connects to its signal.
 */
#include "app/ui/widgets/stock/transfer_cards.h"

#include "app/services/stock/stock_lines.h"
#include "app/services/stock/stock_module.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/common/wrapped_label.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {

TransferCard::TransferCard(const StockTransfer& transfer) {
  // A transfer without a number goes by its id, in the heading and in the accessible name alike.
  const std::string title = transfer.transferNumber.value_or(transfer.id);
  nameWidget(*this, "transfer-card-" + transfer.id, title);
  get_style_context()->add_class("card");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* heading = wrappedLabel(title);
  heading->get_style_context()->add_class("title");
  texts->pack_start(*heading, Gtk::PACK_SHRINK);
  // A missing location shows as "?": from "Depot" to an unnamed place reads "Depot → ? · " and
  // then the status.
  texts->pack_start(*wrappedLabel(transfer.fromLocationName.value_or("?") + " → " +
                                      transfer.toLocationName.value_or("?") + " · " +
                                      transfer.status,
                                  "transfer-card-route-" + transfer.id),
                    Gtk::PACK_SHRINK);
  add(*texts);
  show_all_children();
}

// Copies the item id and name out of the line, so the accessors work after the JSON is gone. The
// item id stays optional, and a caller has to handle a line without one.
TransferLineCard::TransferLineCard(const nlohmann::ordered_json& line)
    : itemId_(stockLineItem(line)), name_(stockLineName(line)) {
  const std::string lineId = stockLineText(line, "id").value_or("");
  const double sent = stockLineQuantity(line, "quantity_sent");
  const double received = stockLineQuantity(line, "quantity_received");
  const double shrinkage = StockModule::transferShrinkage(line);
  nameWidget(*this, "transfer-line-" + lineId, name_);
  get_style_context()->add_class("card");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->pack_start(*wrappedLabel(name_), Gtk::PACK_SHRINK);
  std::string detail =
      "sent " + Formatters::trim(sent) + " · received " + Formatters::trim(received);
  // At zero or below, the shrinkage part is left out and the text keeps the secondary colour. The
  // label is named "transfer-shrinkage-" either way.
  if (shrinkage > 0) detail += " · shrinkage " + Formatters::trim(shrinkage);
  auto* subtitle = wrappedLabel(detail, "transfer-shrinkage-" + lineId);
  AppTheme::paintText(*subtitle, shrinkage > 0 ? AppColors::warning : AppColors::textSecondary);
  texts->pack_start(*subtitle, Gtk::PACK_SHRINK);
  add(*texts);
  show_all_children();
}

TransferOutboundLine::TransferOutboundLine(const std::string& productId, const std::string& name,
                                           double quantity)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_name("outbound-line-" + productId);
  get_style_context()->add_class("card");
  set_border_width(10);
  // An empty name falls back to the product id, so the row is never blank.
  pack_start(*wrappedLabel(name.empty() ? productId : name), Gtk::PACK_EXPAND_WIDGET);
  pack_end(*wrappedLabel("sending " + Formatters::trim(quantity),
                         "outbound-line-quantity-" + productId),
           Gtk::PACK_SHRINK);
  show_all_children();
}

}  // namespace morvane
