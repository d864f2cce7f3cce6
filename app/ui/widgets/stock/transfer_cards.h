// The cards of the transfers screen: a transfer on the inbound list, and a line of an open transfer
// with what was sent, received and lost on the way. The screen decides what a tap does.
#ifndef MORVANE_APP_UI_WIDGETS_STOCK_TRANSFER_CARDS_H_
#define MORVANE_APP_UI_WIDGETS_STOCK_TRANSFER_CARDS_H_

#include <gtkmm.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "database/tables/stock_transfers.h"

namespace morvane {

// Its number, and where it goes from and to with its status.
class TransferCard : public Gtk::Button {
 public:
  explicit TransferCard(const StockTransfer& transfer);
};

// A line of an open transfer; shrinkage shows in the warning colour.
class TransferLineCard : public Gtk::Button {
 public:
  explicit TransferLineCard(const nlohmann::ordered_json& line);
  const std::optional<std::string>& itemId() const { return itemId_; }
  const std::string& name() const { return name_; }

 private:
  std::optional<std::string> itemId_;
  std::string name_;
};

// A product scanned into the outbound transfer, and how much of it goes.
class TransferOutboundLine : public Gtk::Box {
 public:
  TransferOutboundLine(const std::string& productId, const std::string& name, double quantity);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_STOCK_TRANSFER_CARDS_H_
