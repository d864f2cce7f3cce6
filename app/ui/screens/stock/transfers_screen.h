// Route "/stock/transfers": stock moving between the business's locations. Inbound transfers come
// from the local mirror and are received line by line without a network (each receipt raises the
// line and queues it for the sync). Outbound transfers are scanned in, given a destination from the
// server's list and sent online: the transfer is stored as a draft first, so a send that fails
// leaves its draft stored with the server's error while the pane starts over. One send runs at a
// time.
#ifndef MORVANE_APP_UI_SCREENS_STOCK_TRANSFERS_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_STOCK_TRANSFERS_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/top_bar.h"
#include "database/tables/stock_transfers.h"

namespace morvane {

class ScannerInputListener;
class StockModule;
struct ApiResponse;
template <typename T>
class WatchedQuery;

class TransfersScreen : public Gtk::Box {
 public:
  static constexpr const char* kNoTransfers = "No inbound transfers have synced yet.";
  static constexpr const char* kNotReceivable = "This transfer is not receivable right now.";
  static constexpr const char* kReceived = "Received. Queued for sync.";
  static constexpr const char* kCannotReceive =
      "Cannot receive — the transfer is not in a receivable state.";
  static constexpr const char* kNotOnTransfer = "This product is not on the transfer.";
  static constexpr const char* kLineNotFound = "Product not found on this transfer.";
  static constexpr const char* kProductNotFound = "Product not found.";
  static constexpr const char* kNothingScanned = "Nothing scanned yet.";
  static constexpr const char* kNoDestination = "pick a destination (online)";
  static constexpr const char* kNoLocations = "No locations available.";
  static constexpr const char* kSent = "Transfer sent.";
  static constexpr const char* kUnreachable =
      "The server could not be reached; the draft is saved.";

  struct OutboundLine {
    std::string productId;
    std::string name;
    double quantity = 0;
  };

  // The operator's text for a send the server did not take: its own error text when it gave one.
  static std::string sendFailureText(const ApiResponse& response);

  explicit TransfersScreen(ScreenContext context);

  // The state the screen shows (tests).
  bool outboundTab() const { return outbound_; }
  const std::optional<std::string>& openTransfer() const { return open_; }
  const std::vector<OutboundLine>& outboundLines() const { return lines_; }
  const std::optional<nlohmann::ordered_json>& destination() const { return destination_; }
  bool sending() const { return sending_; }
  const std::string& lastMessage() const { return lastMessage_; }
  int messageCount() const { return messageCount_; }

  // A code from the wedge scanner: inbound receiving only, on an open transfer.
  void handleWedgeScan(const std::string& code);
  // A code from the camera page, for the tab it was opened on.
  void handleCameraScan(const std::string& code, bool outbound);

 private:
  void rebuild();
  void buildTabs();
  void buildInboundList(const std::vector<StockTransfer>& transfers);
  void buildInboundDetail(const StockTransfer& transfer);
  void buildOutbound();
  void message(const std::string& text, bool success);
  const StockTransfer* watched(const std::string& id) const;
  void addOutbound(const std::string& productId, const std::string& name);
  Task<void> inboundScan(std::string code);
  Task<void> outboundScan(std::string code);
  Task<void> receiveDialog(std::string itemId, std::string title);
  Task<void> pickDestination();
  Task<void> send();
  Task<void> openCamera(bool outbound);

  ScreenContext context_;
  std::shared_ptr<StockModule> module_;
  std::shared_ptr<WatchedQuery<std::vector<StockTransfer>>> transfers_;
  std::vector<Subscription> subscriptions_;
  std::unique_ptr<ScannerInputListener> scanner_;
  AliveGuard guard_{*this};

  bool outbound_ = false;
  std::optional<std::string> open_;
  std::vector<OutboundLine> lines_;  // in order of first scan
  std::optional<nlohmann::ordered_json> destination_;
  bool sending_ = false;
  std::string lastMessage_;
  int messageCount_ = 0;

  TopBar topBar_;
  Gtk::Box tabs_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box footer_{Gtk::ORIENTATION_VERTICAL, 8};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_STOCK_TRANSFERS_SCREEN_H_
