/*
 * Keeps sales, versioned tables and stock levels in memory and answers the terminal's sync
 * requests from them. The handlers share one backend object with the caller of install, so a row
 * put or a setting changed there shows in the next request. A push sorts each sale into succeeded,
 * duplicates or failed, and remembers the taken ones for later pushes. A pull compares each table
 * with the version the terminal last got and returns what is newer; the version in the answer is
 * where the next pull goes on.
 */
#include "tools/dev_server/sync_backend.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace morvane::dev {

namespace {

using nlohmann::json;

// These tables go out under "stock_updates" in a pull; other tables go under "updates".
constexpr std::string_view kStockTables[] = {"inventory_levels", "purchase_orders", "stock_takes",
                                             "stock_transfers"};

bool isStockTable(const std::string& name) {
  return std::find(std::begin(kStockTables), std::end(kStockTables), name) !=
         std::end(kStockTables);
}

// A row without an integer "data_version" counts as version 0, so a pull that starts from 0 leaves
// it out: tablePart wants versions above the start.
std::int64_t dataVersion(const json& row) {
  auto it = row.find("data_version");
  return it != row.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Text that doesn't start with a number, or a number too large for int, gives the fallback. stoi
// stops at the first non-digit, so "12abc" reads as 12.
int intQuery(const DevRequest& request, const char* key, int fallback) {
  auto it = request.query.find(key);
  if (it == request.query.end()) return fallback;
  try {
    return std::stoi(it->second);
  } catch (...) {
    return fallback;
  }
}

}  // namespace

std::shared_ptr<SyncBackend> SyncBackend::install(DevServer& server) {
  auto backend = std::make_shared<SyncBackend>();
  server.api("POST", "/sync/push", [backend](DevRequest& r) { return backend->push(r); });
  server.api("POST", "/sync/voids", [backend](DevRequest& r) {
    const json body = r.json();
    backend->voids.push_back(body);
    json answer = {{"status", "voided"}};
    if (body.is_object() && body.contains("client_uuid"))
      answer["client_uuid"] = body["client_uuid"];
    return DevReply::json(answer);
  });
  server.api("POST", "/sync/reconcile", [backend](DevRequest& r) {
    const json body = r.json();
    backend->reconciliations.push_back(body);
    // The body is recorded before this choice, so a preset answer doesn't hide the request from
    // `reconciliations`.
    if (backend->reconcileAnswer) return *backend->reconcileAnswer;
    json answer = {{"status", "reconciled"}};
    if (body.is_object() && body.contains("client_uuid"))
      answer["client_uuid"] = body["client_uuid"];
    return DevReply::json(answer);
  });
  server.api("GET", "/sync/pull", [backend](DevRequest& r) { return backend->pull(r); });
  server.api("GET", "/inventory", [backend](DevRequest& r) { return backend->inventoryPage(r); });
  server.api("PATCH", "/devices/{id}/heartbeat", [backend](DevRequest& r) {
    backend->heartbeats.push_back(r.params["id"]);
    return DevReply::json({{"ok", true}});
  });
  return backend;
}

void SyncBackend::putRecord(const std::string& table, json record) {
  Table& t = tables_[table];
  // A numeric id is keyed by its JSON text, so id 7 is stored as "7", and deleteRecord must be
  // given "7" to remove it. A record without "id" throws.
  const std::string id =
      record.at("id").is_string() ? record.at("id").get<std::string>() : record.at("id").dump();
  // An id is either a row or a deletion, never both; otherwise a pull could send the row and
  // report it deleted in the same answer.
  t.deletions.erase(id);
  t.rows[id] = std::move(record);
}

void SyncBackend::deleteRecord(const std::string& table, const std::string& id,
                               std::int64_t version) {
  Table& t = tables_[table];
  t.rows.erase(id);
  t.deletions[id] = version;
}

std::int64_t SyncBackend::latestVersion(const std::string& table) const {
  const auto it = tables_.find(table);
  if (it == tables_.end()) return 0;
  std::int64_t latest = 0;
  for (const auto& [id, row] : it->second.rows) latest = std::max(latest, dataVersion(row));
  for (const auto& [id, at] : it->second.deletions) latest = std::max(latest, at);
  return latest;
}

DevReply SyncBackend::push(const DevRequest& request) {
  ++pushRequests;
  const json body = request.json();
  // Runs ahead of the check below, so the hook also sees bodies that are answered with 422.
  if (onPush) onPush(body);
  if (!body.is_object() || !body.contains("transactions") || !body["transactions"].is_array()) {
    return DevReply::error(422, "transactions missing", "invalid_request");
  }
  json succeeded = json::array();
  json duplicates = json::array();
  json failed = json::array();
  for (const json& sale : body["transactions"]) {
    const std::string id = sale.value("client_uuid", "");
    // Refusal is tested before the id enters `known_`, so a sale taken out of `refused` later is
    // accepted when it is sent again.
    if (auto refusal = refused.find(id); refusal != refused.end()) {
      json entry = {{"client_uuid", id}};
      if (refusal->second) entry["error"] = *refusal->second;
      failed.push_back(std::move(entry));
      continue;
    }
    if (!known_.insert(id).second) {
      duplicates.push_back({{"client_uuid", id}});
      continue;
    }
    sales.push_back(sale);
    const int number = nextNumber_++;
    json entry = {{"client_uuid", id},
                  {"server_id", "srv-" + std::to_string(number)},
                  {"txn_number", "T" + std::to_string(number)},
                  {"grand_total", sale.value("grand_total", 0.0)},
                  {"status", "completed"}};
    for (const auto& hook : onAccept) hook(sale, entry);
    // Laid on after the hooks, so an override wins over a price a hook has set; `accepted` then
    // keeps the same entry the terminal is sent.
    if (auto over = succeededOverrides.find(id); over != succeededOverrides.end()) {
      entry.update(over->second);
    }
    accepted[id] = entry;
    succeeded.push_back(std::move(entry));
  }
  // By now the sales are stored, so when the terminal repeats the push they come back as
  // duplicates. A push refused with 422 returns earlier and leaves the flag set.
  if (loseNextPushAnswer) {
    loseNextPushAnswer = false;
    return DevReply::drop();
  }
  return DevReply::json({{"succeeded", succeeded}, {"duplicates", duplicates}, {"failed", failed}});
}

json SyncBackend::tablePart(const Table& table, std::int64_t since,
                            const std::function<bool(const json&)>& visible) const {
  std::vector<const json*> newer;
  for (const auto& [id, row] : table.rows) {
    if (dataVersion(row) > since && visible(row)) newer.push_back(&row);
  }
  // Rows come out of the map in id order; sorting by version lets a page end at a version with
  // nothing older left behind, and the stable sort keeps id order within a version.
  std::stable_sort(newer.begin(), newer.end(),
                   [](const json* a, const json* b) { return dataVersion(*a) < dataVersion(*b); });
  std::int64_t version = since;
  json deleted = json::array();
  for (const auto& [id, at] : table.deletions) {
    if (at > since) {
      deleted.push_back(id);
      version = std::max(version, at);
    }
  }
  // Null tells pull to leave the table out of its answer.
  if (newer.empty() && deleted.empty()) return nullptr;

  // A page ends after a whole version: rows sharing the last version all come in it.
  std::size_t take = std::min(newer.size(), pageSize);
  // The next pull asks only for versions above the answered one, so a version split between pages
  // would lose its remaining rows. With pageSize 2 and versions 5, 6, 6, 7, take grows from 2 to 3
  // and the page answers version 6; the next pull brings 7.
  while (take > 0 && take < newer.size() &&
         dataVersion(*newer[take]) == dataVersion(*newer[take - 1])) {
    ++take;
  }
  const bool truncated = take < newer.size();
  json records = json::array();
  for (std::size_t i = 0; i < take; ++i) {
    records.push_back(*newer[i]);
    version = std::max(version, dataVersion(*newer[i]));
  }
  // Deletions may have raised the version past rows still waiting. With the last sent row at 6 and
  // a deletion at 9, the answer must say 6, or rows at 7 and 8 would be skipped; the deletion is
  // simply sent again next time.
  if (truncated) version = dataVersion(*newer[take - 1]);
  return {{"version", version},
          {"records", records},
          {"deleted_ids", deleted},
          {"records_truncated", truncated},
          {"deletions_truncated", false}};
}

DevReply SyncBackend::pull(const DevRequest& request) const {
  json versions = json::object();
  if (auto it = request.query.find("current_versions"); it != request.query.end()) {
    // With exceptions off, broken JSON parses to a discarded value, which is not an object and so
    // gets the 400 too. Without the parameter, each table is pulled from version 0.
    versions = json::parse(it->second, nullptr, false);
    if (!versions.is_object()) return DevReply::error(400, "current_versions is not an object");
  }
  json updates = json::object();
  json stockUpdates = json::object();
  for (const auto& [name, table] : tables_) {
    const std::int64_t since = versions.contains(name) && versions[name].is_number_integer()
                                   ? versions[name].get<std::int64_t>()
                                   : 0;
    // A lambda can't capture a structured binding before C++20, hence this plain reference.
    const std::string& tableName = name;
    json part = tablePart(table, since, [&](const json& row) {
      return !rowVisible || rowVisible(request, tableName, row);
    });
    if (part.is_null()) continue;
    (isStockTable(name) ? stockUpdates : updates)[name] = std::move(part);
  }
  return DevReply::json({{"updates", updates}, {"stock_updates", stockUpdates}});
}

DevReply SyncBackend::inventoryPage(const DevRequest& request) const {
  const int perPage = std::max(1, intQuery(request, "per_page", 100));
  const int page = std::max(1, intQuery(request, "page", 1));
  const std::size_t total = inventory.size();
  // Rounds up: 250 items at 100 per page give (250 + 99) / 100 = 3 pages, and page 3 holds indexes
  // 200 to 249. A page past the end has empty data, and an empty inventory still counts as one
  // page.
  const int totalPages = std::max<int>(1, static_cast<int>((total + perPage - 1) / perPage));
  json data = json::array();
  for (std::size_t i = static_cast<std::size_t>(page - 1) * perPage;
       i < total && i < static_cast<std::size_t>(page) * perPage; ++i) {
    data.push_back(inventory[i]);
  }
  return DevReply::json({{"data", data}, {"meta", {{"total_pages", totalPages}, {"page", page}}}});
}

}  // namespace morvane::dev
