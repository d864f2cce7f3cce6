// The demo business's stock: purchase orders, a stock take and transfers at its location, served
// to the terminal by the pull and changed by the stock outbox push, the stock-take and transfer
// actions, locations and availability. A test can script the next operation on a document to be
// refused with a conflict code.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_STOCK_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_STOCK_H_

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class SyncBackend;

class DemoStock {
 public:
  static constexpr const char* kLocationId = "loc-main";

  // The next operation on the document is refused with this conflict code ("po_closed",
  // "count_completed", "transfer_cancelled", "stale_version"), once; the server's state is sent
  // along ("closed", "completed" or "cancelled" for the first three).
  std::map<std::string, std::string> conflictOnce;
  // Operations applied, in arrival order.
  std::vector<nlohmann::json> applied;

  // The document as the server holds it now (null when unknown).
  nlohmann::json document(const std::string& id) const;

 private:
  friend std::shared_ptr<DemoStock> installDemoStock(DevServer&, std::shared_ptr<SyncBackend>);
  struct Stored {
    std::string table;
    nlohmann::json row;
  };
  void put(const std::string& table, nlohmann::json row);
  nlohmann::json applyOp(const nlohmann::json& op);

  std::shared_ptr<SyncBackend> backend_;
  std::map<std::string, Stored> documents_;
  int transfers_ = 0;
};

std::shared_ptr<DemoStock> installDemoStock(DevServer& server, std::shared_ptr<SyncBackend> backend);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_STOCK_H_
