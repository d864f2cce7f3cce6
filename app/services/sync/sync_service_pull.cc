// The pull of master data and the ingredient stock refresh.
//
// One table's part of a page is applied in one database transaction together with its new
// version, so an interrupted pull resumes from the last page applied completely. A server record
// that cannot be read (not an object, a value of the wrong kind) is logged and passed over, and so
// is a table part of the wrong shape: one bad record never holds up the rest of the pull nor the
// steps after it. The next change of that record on the server raises its version and sends it
// again.
#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/daos/material_dao.h"
#include "app/database/daos/stock_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/master_record.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/bounded_json.h"
#include "app/utils/input_bounds.h"
#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"

namespace morvane {

namespace {

using nlohmann::json;
using Row = nlohmann::ordered_json;

constexpr int kMaxDeltaPages = 40;
constexpr int kMaxResyncPages = 40;
constexpr std::size_t kMaxResyncRows = 20000;
constexpr int kMaxStockPages = 20;

// clang-format off
constexpr std::array<std::string_view, 19> kMasterTables = {
    "products", "categories", "modifier_groups", "modifiers", "assets", "membership_tiers",
    "entities", "ingredients", "recipes", "recipe_items", "room_types", "rooms",
    "hotel_reservations", "housekeeping_tasks", "maintenance_work_orders", "staff_schedules",
    "staff_services", "customer_packages", "appointments"};
// clang-format on

constexpr std::array<std::string_view, 4> kStockTables = {"inventory_levels", "purchase_orders",
                                                          "stock_takes", "stock_transfers"};

Row toRow(const json& value) { return Row::parse(value.dump()); }

bool isStockTable(std::string_view name) {
  return std::find(kStockTables.begin(), kStockTables.end(), name) != kStockTables.end();
}

// A table this terminal stores. Only these are kept in sync_meta and sent back with a pull: a
// name the server made up (70,000 characters, say) would otherwise ride along in every later
// pull's address.
bool isKnownTable(std::string_view name) {
  return isStockTable(name) || name == "users" || name == "business_settings" ||
         std::find(kMasterTables.begin(), kMasterTables.end(), name) != kMasterTables.end();
}

// A table name as a log line shows it.
std::string shortName(std::string_view name) {
  constexpr std::size_t kShown = 60;
  return name.size() <= kShown ? std::string(name) : std::string(name.substr(0, kShown)) + "...";
}

// A table part of the answer that cannot be read as one.
class PullShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One table's part of one answer.
struct MasterTableUpdate {
  std::int64_t version = 0;
  std::vector<Row> records;
  std::vector<std::string> deletedIds;
  bool recordsTruncated = false;
  bool reportsRecordsTruncated = false;
  bool deletionsTruncated = false;
  // Elements of "records" that are not objects, passed over.
  int unreadableRecords = 0;
  // The ids of records passed over for a value this terminal cannot read.
  std::vector<std::string> recordsWithUnreadableValues;

  static MasterTableUpdate from(const json& member, std::string_view table) {
    if (!member.is_object()) {
      throw PullShapeError(fmt::format("{} is a {}, not an object", table, member.type_name()));
    }
    MasterTableUpdate u;
    if (auto it = member.find("version"); it != member.end() && !it->is_null()) {
      // Past a signed 64-bit number it would be stored wrapped, as a version below every other.
      const std::optional<std::int64_t> version = jsonIntegerValue(*it);
      if (!version) {
        throw PullShapeError(fmt::format("{} has a version that is not a signed 64-bit integer: {}",
                                         table, it->dump()));
      }
      u.version = *version;
    }
    if (auto it = member.find("records"); it != member.end() && !it->is_null()) {
      if (!it->is_array()) throw PullShapeError(fmt::format("{} records are not a list", table));
      for (const json& record : *it) {
        if (!record.is_object()) {
          ++u.unreadableRecords;
        } else if (holdsUnreadableValue(record)) {
          u.recordsWithUnreadableValues.push_back(record.contains("id") &&
                                                          !holdsUnreadableValue(record["id"])
                                                      ? jsonValueText(toRow(record["id"]))
                                                      : std::string("?"));
        } else {
          u.records.push_back(toRow(record));
        }
      }
    }
    if (auto it = member.find("deleted_ids"); it != member.end() && !it->is_null()) {
      if (!it->is_array())
        throw PullShapeError(fmt::format("{} deleted_ids are not a list", table));
      for (const json& id : *it) {
        if (!holdsUnreadableValue(id)) u.deletedIds.push_back(jsonValueText(toRow(id)));
      }
    }
    u.reportsRecordsTruncated = member.contains("records_truncated");
    u.recordsTruncated = member.value("records_truncated", json(false)) == json(true);
    u.deletionsTruncated = member.value("deletions_truncated", json(false)) == json(true);
    return u;
  }

  // The page stops short of its version: applying it and storing the version would skip the rows
  // between.
  bool overshootsHighWaterMark() const {
    if (!recordsTruncated || records.empty()) return false;
    std::int64_t highest = 0;
    for (const Row& record : records) {
      std::int64_t v = 0;
      if (auto it = record.find("data_version"); it != record.end()) {
        if (auto n = jsonNumberValue(*it)) v = truncateToInteger(*n).value_or(0);
      }
      highest = std::max(highest, v);
    }
    return highest < version;
  }
};

std::string versionsText(const std::map<std::string, std::int64_t>& versions) {
  json out = json::object();
  for (const auto& [name, version] : versions) {
    if (isKnownTable(name)) out[name] = version;
  }
  return out.dump();
}

std::int64_t versionOf(const std::map<std::string, std::int64_t>& versions,
                       const std::string& name) {
  auto it = versions.find(name);
  return it == versions.end() ? 0 : it->second;
}

void logUnreadable(const std::string& table, const MasterTableUpdate& u) {
  if (u.unreadableRecords > 0) {
    logf("SYNC", "{}: {} record(s) that are not objects skipped", table, u.unreadableRecords);
  }
  for (const std::string& id : u.recordsWithUnreadableValues) {
    logf("SYNC", "{} record \"{}\" skipped: it holds a value this terminal cannot read", table, id);
  }
}

// The outcome of applying one table's part of a page.
struct PartOutcome {
  bool held = false;
  std::vector<std::string> notes;  // log lines, written on the main loop
};

std::string recordId(const Row& record) {
  auto it = record.find("id");
  return it == record.end() ? std::string("?") : jsonValueText(*it);
}

// A product or category whose version is above the one the server gives its table on the same
// page: no version it issued (a page's version is the highest of its table). Taken, it would hold
// the row against every later record of the server's.
bool aboveItsTable(const std::string& table, const Row& record, std::int64_t tableVersion) {
  if ((table != "products" && table != "categories") || tableVersion <= 0) return false;
  const auto it = record.find("data_version");
  if (it == record.end()) return false;
  if (it->is_number_unsigned()) {
    return it->get<std::uint64_t>() > static_cast<std::uint64_t>(tableVersion);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>() > tableVersion;
  if (it->is_number_float()) return it->get<double>() > static_cast<double>(tableVersion);
  if (it->is_string()) {
    const std::optional<double> number = parseNumberText(it->get<std::string>());
    return number && *number > static_cast<double>(tableVersion);
  }
  return false;
}

}  // namespace

std::vector<std::string> masterDataApplyOrder(const std::vector<std::string>& names) {
  std::vector<std::string> ordered;
  for (std::string_view known : kMasterTables) {
    if (std::find(names.begin(), names.end(), known) != names.end()) {
      ordered.emplace_back(known);
    }
  }
  for (const std::string& name : names) {
    if (std::find(kMasterTables.begin(), kMasterTables.end(), name) == kMasterTables.end()) {
      ordered.push_back(name);
    }
  }
  return ordered;
}

Task<int> SyncService::pullMasterData() {
  const auto thisRun = runCancel();
  db().stockDao();  // the stock rows are written through it on the worker
  Versions versions = co_await db().syncDao().getAllSyncVersions();
  std::vector<std::string> resyncSet;
  int count = co_await pullDeltas(&versions, &resyncSet, thisRun);
  for (const std::string& name : masterDataApplyOrder(resyncSet)) {
    if (runEnded(thisRun)) break;
    try {
      count += co_await fullResyncTable(name, &versions, thisRun);
    } catch (...) {
      logf("SYNC", "full resync of {} was refused: {}", name, errorText(std::current_exception()));
    }
  }
  co_return count;
}

Task<std::optional<nlohmann::json>> SyncService::pullPage(QueryParams query) {
  const ApiResponse response = co_await api().getResult("/sync/pull", std::move(query));
  json answer;
  if (response.isSuccess()) {
    answer = response.data;
    notePullAnswered();
  } else if (!response.statusCode && !response.rawBody.empty()) {
    // A value the parser refuses (a number past a double's range, a lone surrogate, a byte that
    // is not UTF-8) would hide the whole page for as long as the server sends it; marked, it
    // costs only the record that holds it.
    answer = parseBoundedJson(markUnreadableValues(response.rawBody));
    if (answer.is_object()) {
      notePullAnswered();
      logf("SYNC",
           "the pull answer holds values this terminal cannot read; the records holding "
           "them are skipped");
    }
  }
  if (answer.is_null() || answer.is_discarded()) co_return std::nullopt;
  if (!answer.is_object()) {
    throw std::runtime_error(std::string("GET /sync/pull: expected a JSON object, got ") +
                             answer.type_name());
  }
  co_return answer;
}

Task<int> SyncService::pullDeltas(Versions* versions, std::vector<std::string>* resyncSet,
                                  std::shared_ptr<const RequestCancel> run) {
  int count = 0;
  for (int page = 1; page <= kMaxDeltaPages; ++page) {
    // A run that has ended asks for no further page, even if what it waited for came back.
    if (runEnded(run)) co_return count;
    if (page > 1) enterStep(run, fmt::format("the pull, page {}", page));
    QueryParams query;
    query["current_versions"] = versionsText(*versions);
    const std::optional<json> answer = co_await pullPage(std::move(query));
    if (!answer) co_return count;
    const Versions before = *versions;

    bool more = false;
    auto updates = answer->find("updates");
    if (updates != answer->end() && updates->is_object() && !updates->empty()) {
      more = co_await applyCatalogPage(*updates, versions, resyncSet, count);
      count = pulledCount_;
    }
    const auto [stockCount, stockMore] = co_await applyStockPage(*answer, versions);
    count += stockCount;
    if (!more && !stockMore) co_return count;
    if (*versions == before) {
      // Asking again with the same versions would bring the same page back.
      logf("SYNC", "master pull made no progress on page {}; stopping until the next cycle", page);
      co_return count;
    }
  }
  logf("SYNC", "master pull still had more records after {} pages; stopping until the next cycle",
       kMaxDeltaPages);
  co_return count;
}

Task<bool> SyncService::applyCatalogPage(json updates, Versions* versions,
                                         std::vector<std::string>* resyncSet, int countSoFar) {
  pulledCount_ = countSoFar;
  bool more = false;
  std::vector<std::string> names;
  for (const auto& member : updates.items()) names.push_back(member.key());

  for (const std::string& name : masterDataApplyOrder(names)) {
    if (isStockTable(name)) continue;
    if (!isKnownTable(name)) {
      logf("SYNC", "pull names table \"{}\" that this terminal does not keep; skipped",
           shortName(name));
      continue;
    }
    MasterTableUpdate u;
    try {
      u = MasterTableUpdate::from(updates[name], name);
    } catch (const PullShapeError& error) {
      logf("SYNC", "{}: unreadable update skipped: {}", name, error.what());
      continue;
    }
    logUnreadable(name, u);
    if (refusesVersion(name, u.version, versionOf(*versions, name))) continue;
    if (u.deletionsTruncated) {
      if (u.reportsRecordsTruncated) {
        if (std::find(resyncSet->begin(), resyncSet->end(), name) == resyncSet->end()) {
          resyncSet->push_back(name);
        }
        continue;
      }
      logf("SYNC",
           "{} needs a full resync but this server does not report records_truncated, so a "
           "from-zero pull could not be trusted to be complete; applying the delta and leaving "
           "the table stale",
           name);
    }
    if (u.overshootsHighWaterMark()) {
      logf("SYNC",
           "{} reports version {} on a truncated page whose highest row is below that — the "
           "server is not sending a high-water mark. Skipping this table to avoid losing rows",
           name, u.version);
      continue;
    }
    const std::int64_t before = versionOf(*versions, name);
    pulledCount_ += static_cast<int>(u.records.size());

    SyncDao& store = db().syncDao();
    const DateTime now = DateTime::fromTimePoint(db().clock().now());
    auto apply = db().transaction([&store, &name, &u, now](Connection& c) {
      PartOutcome out;
      store.applyDeletions(c, name, u.deletedIds);
      for (const Row& record : u.records) {
        if (aboveItsTable(name, record, u.version)) {
          out.notes.push_back(fmt::format(
              "{} row {} refused: its data_version is above the table's version {} on the page",
              name, recordId(record), u.version));
          continue;
        }
        try {
          store.upsertMasterRecord(c, name, record, now);
        } catch (const MasterRecordFormatException& error) {
          out.notes.push_back(
              fmt::format("{} row {} skipped: {}", name, recordId(record), error.what()));
        }
      }
      store.updateSyncVersion(c, name, u.version, now);
      return out;
    });
    const PartOutcome outcome = co_await std::move(apply);
    for (const std::string& note : outcome.notes) logLine("SYNC", note);
    (*versions)[name] = u.version;

    if (u.recordsTruncated) {
      if (before < u.version) {
        more = true;
      } else {
        logf("SYNC",
             "{} reports more records but its version stayed at {}; stopping to avoid an "
             "endless pull",
             name, u.version);
      }
    }
  }
  co_return more;
}

Task<std::pair<int, bool>> SyncService::applyStockPage(json answer, Versions* versions) {
  auto updates = answer.find("stock_updates");
  if (updates == answer.end() || !updates->is_object() || updates->empty()) {
    co_return std::make_pair(0, false);
  }
  int count = 0;
  bool stockMore = false;
  for (std::string_view table : kStockTables) {
    const std::string name(table);
    auto member = updates->find(name);
    if (member == updates->end() || !member->is_object()) continue;
    MasterTableUpdate u;
    try {
      u = MasterTableUpdate::from(*member, name);
    } catch (const PullShapeError& error) {
      logf("SYNC", "stock table {}: unreadable update skipped: {}", name, error.what());
      continue;
    }
    logUnreadable(name, u);
    if (refusesVersion(name, u.version, versionOf(*versions, name))) continue;
    if (u.overshootsHighWaterMark()) {
      logf("SYNC",
           "stock table {} reports version {} above its last row on a truncated page; skipping "
           "to avoid losing rows",
           name, u.version);
      continue;
    }
    const std::int64_t before = versionOf(*versions, name);

    SyncDao& store = db().syncDao();
    StockDao& stock = db().stockDao();
    const DateTime now = DateTime::fromTimePoint(db().clock().now());
    auto apply = db().transaction([&store, &stock, &name, &u, now](Connection& c) {
      PartOutcome out;
      const bool guarded = name != "inventory_levels";
      for (const Row& record : u.records) {
        const std::string id = recordId(record);
        if (guarded && stock.hasBlockingStockOp(c, id)) {
          out.notes.push_back(fmt::format(
              "stock {} row {} held open by a pending stock op; cursor held back", name, id));
          out.held = true;
          continue;
        }
        try {
          store.upsertMasterRecord(c, name, record, now);
        } catch (const MasterRecordFormatException& error) {
          out.notes.push_back(fmt::format("stock {} row {} skipped: {}", name, id, error.what()));
        }
      }
      if (!out.held) store.updateSyncVersion(c, name, u.version, now);
      return out;
    });
    const PartOutcome outcome = co_await std::move(apply);
    for (const std::string& note : outcome.notes) logLine("SYNC", note);
    if (!outcome.held) (*versions)[name] = u.version;
    // A held table's cursor stays where it was, so asking again would only bring the same page.
    if (u.recordsTruncated && before < u.version && !outcome.held) stockMore = true;
    count += static_cast<int>(u.records.size());
  }
  co_return std::make_pair(count, stockMore);
}

Task<int> SyncService::fullResyncTable(std::string table, Versions* versions,
                                       std::shared_ptr<const RequestCancel> run) {
  std::vector<Row> rows;
  std::int64_t cursor = 0;
  bool done = false;
  int page = 0;
  while (!done) {
    if (page == kMaxResyncPages) {
      logf("SYNC",
           "full resync of {} did not finish within {} pages; the local table is left as it was",
           table, kMaxResyncPages);
      co_return 0;
    }
    ++page;
    enterStep(run, fmt::format("the pull, {} page {}", shortName(table), page));
    Versions asked = *versions;
    asked[table] = cursor;
    QueryParams query;
    query["current_versions"] = versionsText(asked);
    const std::optional<json> answer = co_await pullPage(std::move(query));
    if (!answer) {
      logf("SYNC", "full resync of {} failed on page {}; the local table is left as it was", table,
           page);
      co_return 0;
    }
    const json* member = nullptr;
    if (auto updates = answer->find("updates"); updates != answer->end() && updates->is_object()) {
      if (auto it = updates->find(table); it != updates->end()) member = &*it;
    }
    if (member == nullptr) {
      if (page == 1) {
        logf("SYNC",
             "full resync of {}: the server returned nothing for it at version 0; the local table "
             "is left as it was",
             table);
        co_return 0;
      }
      break;
    }
    MasterTableUpdate u = MasterTableUpdate::from(*member, table);
    logUnreadable(table, u);
    if (refusesVersion(table, u.version, versionOf(*versions, table))) co_return 0;
    if (u.overshootsHighWaterMark()) {
      logf("SYNC",
           "full resync of {}: version {} is above the highest row in a truncated page, so the "
           "server is not sending a high-water mark; the local table is left as it was",
           table, u.version);
      co_return 0;
    }
    if (u.recordsTruncated && cursor >= u.version) {
      logf("SYNC",
           "full resync of {} made no progress at version {}; the local table is left as it was",
           table, u.version);
      co_return 0;
    }
    for (Row& record : u.records) rows.push_back(std::move(record));
    if (rows.size() > kMaxResyncRows) {
      logf("SYNC", "full resync of {} exceeded {} rows; the local table is left as it was", table,
           kMaxResyncRows);
      co_return 0;
    }
    cursor = u.version;
    done = !u.recordsTruncated;
  }
  const int stored = static_cast<int>(rows.size());
  const int wentBack = co_await db().syncDao().replaceMasterTable(table, std::move(rows), cursor);
  (*versions)[table] = cursor;
  if (wentBack > 0 && catalogWentBack_) {
    const bool products = table == "products";
    catalogWentBack_(fmt::format(
        "The server's catalog went back to an earlier copy: {} {} changed here since now show{} "
        "the server's details. {}",
        wentBack,
        products ? (wentBack == 1 ? "product" : "products")
                 : (wentBack == 1 ? "category" : "categories"),
        wentBack == 1 ? "s" : "",
        products ? (wentBack == 1 ? "Check its price." : "Check their prices.") : "Check them."));
  }
  co_return stored;
}

bool SyncService::refusesVersion(const std::string& table, std::int64_t version,
                                 std::int64_t kept) {
  if (isBoundedDataVersion(version)) return false;
  // Taken, it would be the cursor of every later pull of the table: a server that sends what is
  // newer than the cursor would then send it nothing until the next sign-in.
  logf("SYNC",
       "{} reports version {}, beyond any a server issues ({}); that part of the page is refused "
       "and the table keeps pulling from version {}",
       shortName(table), version, kDataVersionCeiling, kept);
  std::string words = fmt::format(
      "The server sent {} at version {}, beyond any it issues: that part was refused, and {} "
      "keep pulling from version {}. Tell the back office if this stays.",
      shortName(table), version, shortName(table), kept);
  pullNotice_ = pullNotice_ ? *pullNotice_ + " " + words : words;
  return true;
}

Task<int> SyncService::refreshIngredientStock() {
  const auto thisRun = runCancel();
  std::vector<std::pair<std::string, double>> totals;
  std::unordered_map<std::string, std::size_t> slot;
  int totalPages = 1;
  for (int page = 1; page <= totalPages && page <= kMaxStockPages; ++page) {
    if (runEnded(thisRun)) co_return 0;
    if (page > 1) enterStep(thisRun, fmt::format("the stock read, page {}", page));
    QueryParams query;
    query["item_type"] = "ingredient";
    query["per_page"] = "100";
    query["page"] = std::to_string(page);
    const std::optional<json> answer = co_await api().get("/inventory", std::move(query));
    // A partial picture would settle movements the missing pages still count: store nothing.
    if (!answer) co_return 0;
    if (auto data = answer->find("data"); data != answer->end() && data->is_array()) {
      for (const json& level : *data) {
        if (!level.is_object() || level.value("item_type", json()) != json("ingredient")) continue;
        auto itemId = level.find("item_id");
        if (itemId == level.end() || !itemId->is_string()) continue;
        double quantity = 0.0;
        if (auto q = level.find("quantity_on_hand"); q != level.end()) {
          quantity = jsonNumberValue(toRow(*q)).value_or(0.0);
        }
        const std::string id = itemId->get<std::string>();
        auto [it, added] = slot.emplace(id, totals.size());
        if (added) totals.emplace_back(id, 0.0);
        totals[it->second].second += quantity;
      }
    }
    totalPages = 1;
    if (auto meta = answer->find("meta"); meta != answer->end() && meta->is_object()) {
      if (auto pages = meta->find("total_pages"); pages != meta->end() && pages->is_number()) {
        totalPages = static_cast<int>(std::min<double>(pages->get<double>(), kMaxStockPages + 1));
      }
    }
  }
  const int refreshed = static_cast<int>(totals.size());
  if (runEnded(thisRun)) co_return 0;
  co_await db().materialDao().storeServerStock(std::move(totals));
  co_return refreshed;
}

}  // namespace morvane
