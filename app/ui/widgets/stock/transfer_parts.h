// Parts of the transfers screen around its cards: the bar above an open transfer, what the
// receive dialog asks, and the destinations the outbound transfer can go to. The screen decides
// what a tap does.
#ifndef MORVANE_APP_UI_WIDGETS_STOCK_TRANSFER_PARTS_H_
#define MORVANE_APP_UI_WIDGETS_STOCK_TRANSFER_PARTS_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "database/tables/stock_transfers.h"

namespace morvane {

// Back to the list, the transfer's number, a camera scan and its status.
class TransferDetailBar : public Gtk::Box {
 public:
  TransferDetailBar(const StockTransfer& transfer, std::function<void()> onBack,
                    std::function<void()> onScan);
};

// The received quantity, "1" to begin with, kept in `text` as it is typed. Once the content is in
// its dialog, its confirming action refuses while the field is no number (refuseWhileNotANumber).
struct TransferReceiveContent {
  Gtk::Box* content = nullptr;
  Gtk::Entry* quantity = nullptr;
};
TransferReceiveContent makeTransferReceiveContent(std::shared_ptr<std::string> text);

// One button per location; a press closes the dialog with the location's index.
Gtk::Box* makeTransferDestinationList(const std::vector<nlohmann::ordered_json>& options);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_STOCK_TRANSFER_PARTS_H_
