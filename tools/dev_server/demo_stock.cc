/*
 * Keeps purchase orders, stock takes, stock levels and transfers in memory and plays the server's
 * side of working on them. Each document lives in DemoStock under its id, and every change takes
 * the same path: copy the row with document(), edit the copy, raise data_version, and hand it to
 * put(), which stores it and passes it to the sync backend. Queued operations arrive in batches
 * and are answered one by one as succeeded, duplicate or failed, while stock takes and transfers
 * also have routes of their own. Locations and availability are fixed answers, and waste records
 * are answered without being stored.
 */
#include "tools/dev_server/demo_stock.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "tools/dev_server/sync_backend.h"

namespace morvane::dev {
namespace {

using json = nlohmann::json;

// The id given here is that of the product or ingredient and sits one level down, under kind;
// line() adds the line's own id at the top level, so the two do not collide.
json item(const char* kind, const char* id, const char* name) {
  return {{kind, {{"id", id}, {"name", name}}}};
}

json line(const char* lineId, json item, std::initializer_list<std::pair<const char*, json>> more) {
  json out = std::move(item);
  out["id"] = lineId;
  for (const auto& [key, value] : more) out[key] = value;
  return out;
}

json location() { return {{"id", DemoStock::kLocationId}, {"name", "Main"}}; }

// Quantities occur both as numbers and as text, such as the "6" of stl-2, and both come out as a
// double. Text that std::stod cannot read, and any other type, gives 0.0, so callers can always
// take a double from the result.
json number(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    try {
      return std::stod(value.get<std::string>());
    } catch (...) {
    }
  }
  return 0.0;
}

// A null result means the code implies no status, and the caller then leaves the document's status
// as it is.
const char* conflictStatus(const std::string& code) {
  if (code == "po_closed") return "closed";
  if (code == "count_completed") return "completed";
  if (code == "transfer_cancelled") return "cancelled";
  return nullptr;
}

}  // namespace

json DemoStock::document(const std::string& id) const {
  // The row is returned by value, so edits to it count only after put(). An unknown id gives a
  // null json, which callers detect with is_object().
  auto it = documents_.find(id);
  return it == documents_.end() ? json() : it->second.row;
}

void DemoStock::put(const std::string& table, json row) {
  // The row must carry a text id, and backend_ must be set before the first call. Ids are the only
  // key across all tables, so two documents of different tables must not share one. The id and the
  // stored copy are taken before the row is moved away.
  const std::string id = row["id"].get<std::string>();
  documents_[id] = {table, row};
  backend_->putRecord(table, std::move(row));
}

// Applies one operation to its document; the document as it is now.
// Applies one operation to its document; what the server renders back: the counted line for a
// count, else the document as it is now.
json DemoStock::applyOp(const json& op) {
  const std::string id = op.value("document_id", "");
  auto it = documents_.find(id);
  // The caller still reports such an operation as succeeded, only without a document.
  if (it == documents_.end()) return json();
  json row = it->second.row;
  const json& payload = op["payload"];
  const std::string lineId = payload.is_object() ? payload.value("id", "") : "";
  const std::string type = op.value("op_type", "");
  json counted;
  for (auto& l : row["items"]) {
    if (l.value("id", "") != lineId) continue;
    if (type == "receipt_line" || type == "transfer_receipt") {
      // A receipt is an amount that adds up: 8 received and 5 more gives 13. That is why an
      // operation must not be applied twice.
      l["quantity_received"] =
          number(l.value("quantity_received", json(0))).get<double>() +
          number(payload.value("quantity_received", json(0))).get<double>();
    } else if (type == "count_line") {
      // A count replaces the earlier figure instead of adding to it. The line is copied after the
      // change, so the answer shows the new count.
      l["counted_quantity"] = number(payload.value("counted_quantity", json(0)));
      counted = l;
    }
  }
  // The version rises even when no line matched the payload's id, and the document's status is
  // left alone: an order received in full keeps the status it had.
  row["data_version"] = row.value("data_version", 0) + 1;
  put(it->second.table, row);
  return type == "count_line" ? counted : row;
}

std::shared_ptr<DemoStock> installDemoStock(DevServer& server, std::shared_ptr<SyncBackend> backend) {
  auto stock = std::make_shared<DemoStock>();
  stock->backend_ = std::move(backend);
  const json place = location();
  stock->put("purchase_orders",
             {{"id", "po-1"},
              {"po_number", "PO-1001"},
              {"status", "sent"},
              {"supplier", {{"id", "sup-1"}, {"name", "Bakery Supplies"}}},
              {"location", place},
              {"items",
               json::array({line("pol-1", item("product", "prod-croissant", "Croissant"),
                                 {{"quantity_ordered", 10}, {"quantity_received", 0}}),
                            line("pol-2", item("product", "prod-sandwich", "Club Sandwich"),
                                 {{"quantity_ordered", 5}, {"quantity_received", "0"}})})},
              {"data_version", 1}});
  stock->put("purchase_orders",
             {{"id", "po-2"},
              {"po_number", "PO-1002"},
              {"status", "partial"},
              {"supplier", {{"id", "sup-2"}, {"name", "Tea Traders"}}},
              {"location", place},
              {"items", json::array({line("pol-3", item("product", "prod-green-tea", "Green Tea"),
                                          {{"quantity_ordered", 20}, {"quantity_received", 8}})})},
              {"data_version", 2}});
  // Croissants are kept in two places, so they are counted in two zones.
  stock->put("stock_takes",
             {{"id", "st-1"},
              {"status", "in_progress"},
              {"scope_type", "location"},
              {"location", place},
              {"items", json::array({line("stl-1", item("product", "prod-croissant", "Croissant"),
                                          {{"item_name", "Croissant"},
                                           {"zone", "Front"},
                                           {"unit", "pcs"},
                                           {"system_quantity", 12}}),
                                     line("stl-2", item("product", "prod-croissant", "Croissant"),
                                          {{"item_name", "Croissant"},
                                           {"zone", "Back"},
                                           {"unit", "pcs"},
                                           {"system_quantity", "6"}}),
                                     line("stl-3", item("product", "prod-sandwich", "Club Sandwich"),
                                          {{"item_name", "Club Sandwich"},
                                           {"unit", "pcs"},
                                           {"system_quantity", 4}})})},
              {"data_version", 1}});
  // What this location holds, as the server counts it.
  stock->put("inventory_levels", {{"id", "lvl-croissant"},
                                  {"location_id", DemoStock::kLocationId},
                                  {"location_name", "Main"},
                                  {"item_type", "product"},
                                  {"item_id", "prod-croissant"},
                                  {"item_name", "Croissant"},
                                  {"unit", "pcs"},
                                  {"quantity_on_hand", 18},
                                  {"quantity_reserved", 2.5},
                                  {"quantity_on_order", 10},
                                  {"reorder_point", 6},
                                  {"data_version", 1}});
  // This row states quantity_available itself and has no reserved figure, the reverse of the
  // croissant row. Receipts, counts and shipments change their own documents only, so these levels
  // stay as set here.
  stock->put("inventory_levels", {{"id", "lvl-green-tea"},
                                  {"location_id", DemoStock::kLocationId},
                                  {"location_name", "Main"},
                                  {"item_type", "product"},
                                  {"item_id", "prod-green-tea"},
                                  {"item_name", "Green Tea"},
                                  {"unit", "cups"},
                                  {"quantity_on_hand", 40},
                                  {"quantity_available", 35},
                                  {"data_version", 2}});
  stock->put("inventory_levels", {{"id", "lvl-flour"},
                                  {"location_id", DemoStock::kLocationId},
                                  {"location_name", "Main"},
                                  {"item_type", "ingredient"},
                                  {"item_id", "ing-flour"},
                                  {"item_name", "Flour"},
                                  {"quantity_on_hand", 2000},
                                  {"data_version", 3}});
  stock->put("stock_transfers",
             {{"id", "tr-1"},
              {"transfer_number", "TR-1"},
              {"status", "in_transit"},
              {"from_location", {{"id", "loc-kitchen"}, {"name", "Kitchen"}}},
              {"to_location", place},
              {"items", json::array({line("trl-1", item("product", "prod-croissant", "Croissant"),
                                          {{"quantity_sent", 10}, {"quantity_received", 0}})})},
              {"data_version", 1}});

  // Operations already applied, by client id: a resent one is reported as a duplicate.
  auto applied = std::make_shared<std::set<std::string>>();
  server.api("POST", "/sync/stock_ops", [stock, applied](DevRequest& r) {
    const auto body = r.json();
    if (!body.is_object() || !body.contains("ops") || !body["ops"].is_array()) {
      return DevReply::error(422, "ops is required", "invalid_stock_op");
    }
    json succeeded = json::array();
    json duplicates = json::array();
    json failed = json::array();
    for (const auto& op : body["ops"]) {
      // Without a text client_uuid there is nothing to name the operation by in the answer, so it
      // appears in none of the three lists.
      if (!op.is_object() || !op.contains("client_uuid") || !op["client_uuid"].is_string()) {
        continue;
      }
      const std::string id = op["client_uuid"].get<std::string>();
      const std::string documentId = op.value("document_id", "");
      // Checked before the id is recorded, so the same id can be sent again with a proper payload.
      // applyOp relies on it too, as it indexes the payload on a const object, where the key has
      // to exist.
      if (!op.contains("payload") || !op["payload"].is_object()) {
        failed.push_back({{"client_uuid", id}, {"code", "invalid_stock_op"}});
      } else if (auto conflict = stock->conflictOnce.find(documentId);
                 conflict != stock->conflictOnce.end()) {
        // A conflict set for this document is used up by one operation. With "po_closed" on po-1
        // the answer shows the order as "closed", while the stored row keeps its status. The id is
        // not recorded as applied, so sending the operation again goes through.
        json state = stock->document(documentId);
        if (!state.is_object()) state = json::object();
        if (const char* status = conflictStatus(conflict->second)) state["status"] = status;
        failed.push_back({{"client_uuid", id},
                          {"code", conflict->second},
                          {"conflict", conflict->second},
                          {"error", "The document changed on the server"},
                          {"server", state}});
        // Erased last, because the entry above still reads the code through this iterator.
        stock->conflictOnce.erase(conflict);
      } else if (!applied->insert(id).second) {
        // The insert in the condition both tests and records the id, so a resent receipt of 5 is
        // acknowledged without being added again.
        duplicates.push_back({{"client_uuid", id}, {"result", "ok"}});
      } else {
        stock->applied.push_back(op);
        // The captured set named applied holds ids, while stock->applied keeps the whole
        // operations. The id is already in the set here, so the first operation becomes sop-1.
        json entry = {{"client_uuid", id},
                      {"op_type", op.value("op_type", "")},
                      {"server_id", "sop-" + std::to_string(applied->size())},
                      {"status", "applied"}};
        if (json document = stock->applyOp(op); document.is_object()) entry["document"] = document;
        succeeded.push_back(entry);
      }
    }
    return DevReply::json(
        {{"succeeded", succeeded}, {"duplicates", duplicates}, {"failed", failed}});
  });

  server.api("GET", "/locations", [](DevRequest&) {
    return DevReply::json({{"data", json::array({location(), {{"id", "loc-kitchen"},
                                                              {"name", "Kitchen"}}})}});
  });
  server.api("GET", "/inventory/availability", [](DevRequest& r) {
    // Indexing the query makes a missing item_id an empty one, so both are refused. Any other item
    // gets the same figures, whether it exists or not.
    if (r.query["item_id"].empty()) return DevReply::error(422, "item_id is required", "invalid");
    return DevReply::json(
        {{"data", json::array({{{"location_id", DemoStock::kLocationId},
                                {"location_name", "Main"},
                                {"quantity_on_hand", 12},
                                {"quantity_available", 10}},
                               {{"location_id", "loc-kitchen"},
                                {"location_name", "Kitchen"},
                                {"quantity_on_hand", 4},
                                {"quantity_available", 4}}})}});
  });

  // Completing flags every line whose count differs from the system figure and holds the take
  // for review; a recount sends the named lines back to be counted again.
  using LineChange = std::function<void(json& line)>;
  auto takeAction = [stock](const std::string& id, const char* status, const LineChange& change) {
    // The shared path of complete, approve and recount: change runs on each line of a copy, and
    // nothing is visible to others until put() stores it. The new status is set whatever the old
    // one was.
    json take = stock->document(id);
    if (!take.is_object()) return DevReply::error(404, "Stock take not found", "not_found");
    take["status"] = status;
    for (auto& l : take["items"]) change(l);
    take["data_version"] = take.value("data_version", 0) + 1;
    stock->put("stock_takes", take);
    return DevReply::json(take);
  };
  server.api("POST", "/stock_takes/{id}/complete", [takeAction](DevRequest& r) {
    return takeAction(r.params["id"], "pending_review", [](json& l) {
      // A line nobody counted is skipped, not taken as a count of 0. For stl-2, a count of 5
      // against the system's "6" gives a variance of -1 and flags the line; a count of 6 gives 0
      // and no flag.
      if (!l.contains("counted_quantity")) return;
      const double variance = number(l["counted_quantity"]).get<double>() -
                              number(l.value("system_quantity", json(0))).get<double>();
      l["variance"] = variance;
      if (variance != 0) l["review_status"] = "flagged";
    });
  });
  server.api("POST", "/stock_takes/{id}/approve", [takeAction](DevRequest& r) {
    // The lines are left as they are, so variances and flags from completing remain on the
    // approved take.
    return takeAction(r.params["id"], "completed", [](json&) {});
  });
  server.api("POST", "/stock_takes/{id}/recount", [takeAction](DevRequest& r) {
    const json body = r.json();
    std::set<std::string> ids;
    if (body.is_object() && body.contains("stock_take_item_ids")) {
      for (const auto& id : body["stock_take_item_ids"]) {
        if (id.is_string()) ids.insert(id.get<std::string>());
      }
    }
    // Only the named lines are reset; with no ids the take goes back to in_progress and its counts
    // stay. Erasing the count makes a later complete skip the line until it is counted again.
    // Capturing ids by reference works because takeAction calls this before it returns.
    return takeAction(r.params["id"], "in_progress", [&ids](json& l) {
      if (ids.count(l.value("id", "")) == 0) return;
      l.erase("counted_quantity");
      l.erase("variance");
      l["review_status"] = "awaiting_recount";
      l["recount_count"] = l.value("recount_count", 0) + 1;
    });
  });

  // Transfers made, by the client_uuid they came with: one sent again under another key is the
  // one already made.
  auto transfersByUuid = std::make_shared<std::map<std::string, std::string>>();
  server.api("POST", "/stock_transfers", [&server, stock, transfersByUuid](DevRequest& r) {
    const auto body = r.json();
    if (!body.is_object() || !body.contains("stock_transfer") ||
        !body["stock_transfer"].is_object()) {
      return DevReply::error(422, "stock_transfer is required", "invalid_stock_transfer");
    }
    const json& sent = body["stock_transfer"];
    const json uuid = sent.value("client_uuid", json());
    if (uuid.is_string()) {
      if (auto made = transfersByUuid->find(uuid.get<std::string>());
          made != transfersByUuid->end()) {
        // The answer is the transfer as it stands now, so after shipping it reads "in_transit",
        // not the draft first returned.
        return DevReply::json(201, stock->document(made->second));
      }
    }
    // The counter is raised before use and also feeds the number, so the first transfer made here
    // is TR-101. A request without a text client_uuid makes a new transfer each time.
    const std::string id = server.uniqueId("tr-new", ++stock->transfers_);
    if (uuid.is_string()) (*transfersByUuid)[uuid.get<std::string>()] = id;
    json transfer = {{"id", id},
                     {"transfer_number", "TR-" + std::to_string(100 + stock->transfers_)},
                     {"status", "draft"},
                     {"from_location", {{"id", sent.value("from_location_id", "")}}},
                     {"to_location", {{"id", sent.value("to_location_id", "")}}},
                     {"notes", sent.value("notes", json())},
                     {"items", sent.value("items", json::array())},
                     {"data_version", 1}};
    stock->put("stock_transfers", transfer);
    return DevReply::json(201, transfer);
  });
  server.api("POST", "/stock_transfers/{id}/ship", [stock](DevRequest& r) {
    json transfer = stock->document(r.params["id"]);
    if (!transfer.is_object()) return DevReply::error(404, "Transfer not found", "not_found");
    // Only the status and the version change: a new draft goes from version 1 to 2, and its lines
    // stay as they were sent.
    transfer["status"] = "in_transit";
    transfer["data_version"] = transfer.value("data_version", 0) + 1;
    stock->put("stock_transfers", transfer);
    return DevReply::json(transfer);
  });

  auto wasteCount = std::make_shared<int>(0);
  server.api("POST", "/waste_records", [&server, wasteCount](DevRequest& r) {
    const auto body = r.json();
    if (!body.is_object() || !body.contains("waste_record") || !body["waste_record"].is_object()) {
      return DevReply::error(422, "waste_record is required", "invalid_waste_record");
    }
    json record = body["waste_record"];
    // Overwrites any id the client sent. The record goes back in the answer only, neither to
    // DemoStock nor to the backend, and the same record sent twice gets two ids.
    record["id"] = server.uniqueId("wr", ++*wasteCount);
    return DevReply::json(201, record);
  });
  // The handlers hold this same object, so a conflict the caller puts in conflictOnce takes effect
  // at the next operation on that document.
  return stock;
}

}  // namespace morvane::dev
