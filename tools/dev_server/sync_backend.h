// The server's half of the terminal's sync, in memory: it takes pushed sales (once per
// client_uuid, so a sale sent twice is reported as a duplicate), voids and heartbeats, serves
// versioned master data and stock documents page by page through "/sync/pull", and ingredient
// stock levels through "/inventory". Tests read back what it took and set how it answers; the
// dev_server program serves the demo business's sync through one.
#ifndef MORVANE_TOOLS_DEV_SERVER_SYNC_BACKEND_H_
#define MORVANE_TOOLS_DEV_SERVER_SYNC_BACKEND_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class SyncBackend {
 public:
  // Adds "/sync/push", "/sync/voids", "/sync/reconcile", "/sync/pull", "/inventory" and
  // "/devices/{id}/heartbeat" to the server's API; the routes keep the backend alive.
  static std::shared_ptr<SyncBackend> install(DevServer& server);

  // ---- what arrived and was taken ----
  std::vector<nlohmann::json> sales;  // each accepted sale once, in arrival order
  // The "succeeded" entry each accepted sale was answered with, by client_uuid: the server's
  // total and number.
  std::map<std::string, nlohmann::json> accepted;
  std::vector<nlohmann::json> voids;            // each void body, in arrival order
  std::vector<nlohmann::json> reconciliations;  // each "/sync/reconcile" body, in arrival order
  std::vector<std::string> heartbeats;          // device ids
  int pushRequests = 0;

  // ---- how the sale push answers ----
  // Sales reported as "failed", with this "error" (none: no "error" member).
  std::map<std::string, std::optional<std::string>> refused;
  // Members laid over a sale's "succeeded" entry ("grand_total", "status", ...).
  std::map<std::string, nlohmann::json> succeededOverrides;
  // The next push is taken, and its answer lost on the way (the connection closes).
  bool loseNextPushAnswer = false;
  // Runs with the request body as a push arrives, before it is answered.
  std::function<void(const nlohmann::json& body)> onPush;
  // Run in order for each sale the server takes for the first time, before it is answered: they
  // file it (under a shift, say) and may price it, changing the "grand_total" of its "succeeded"
  // entry (a stamp-card reward).
  std::vector<std::function<void(const nlohmann::json& sale, nlohmann::json& entry)>> onAccept;

  // ---- how "/sync/reconcile" answers (none: {"status": "reconciled", "client_uuid"}) ----
  std::optional<DevReply> reconcileAnswer;

  // ---- master data and stock documents served by "/sync/pull" ----
  // Adds or replaces a row (by "id"); its "data_version" orders it.
  void putRecord(const std::string& table, nlohmann::json record);
  // Removes the row and reports its id as deleted from `version` on.
  void deleteRecord(const std::string& table, const std::string& id, std::int64_t version);
  // The highest version of the table's rows and deletions (0 when it has none).
  std::int64_t latestVersion(const std::string& table) const;
  // Rows per table per page.
  std::size_t pageSize = 500;

  // ---- ingredient levels served by "/inventory" ({"item_type", "item_id", "quantity_on_hand"})
  // ----
  std::vector<nlohmann::json> inventory;

  // Which rows of a table a pull may see (all when unset): one server can hold several
  // businesses.
  std::function<bool(const DevRequest& request, const std::string& table,
                     const nlohmann::json& row)>
      rowVisible;

 private:
  struct Table {
    std::map<std::string, nlohmann::json> rows;     // by id
    std::map<std::string, std::int64_t> deletions;  // id -> version
  };

  DevReply push(const DevRequest& request);
  DevReply pull(const DevRequest& request) const;
  DevReply inventoryPage(const DevRequest& request) const;
  nlohmann::json tablePart(const Table& table, std::int64_t since,
                           const std::function<bool(const nlohmann::json&)>& visible) const;

  std::set<std::string> known_;
  std::map<std::string, Table> tables_;
  int nextNumber_ = 1;
};

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_SYNC_BACKEND_H_
