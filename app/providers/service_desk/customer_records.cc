/*
 * Finds customers and turns the loosely shaped JSON about one of them into the typed values a
 * detail sheet draws. The two loading coroutines take a failed server call as an outcome, not an
 * error: the search goes on to the local store, the detail load marks itself offline. The
 * remaining functions keep no state, can be called in any order and accept a missing summary where
 * they read one. Allergies and flags come from the summary first, then from the JSON text inside
 * the customer's record.
 */
#include "app/providers/service_desk/customer_records.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/service_desk_dao.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/bounded_json.h"

namespace morvane {

using nlohmann::json;

namespace {

constexpr Color kBlue{0xFF3B82F6};

json absentAsNull(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

// The pointer leads into `map`, so it holds only while that summary lives unchanged. One null
// stands for no summary, no such key and a value that is not a list.
const json* listOf(const std::optional<json>& map, const char* key) {
  if (!map || !map->is_object()) return nullptr;
  const auto it = map->find(key);
  if (it == map->end() || !it->is_array()) return nullptr;
  return &*it;
}

// A value as text: a text as it is, anything else written out; nothing for null.
std::optional<std::string> asText(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// The list under `key` of the record's "custom_data" text; nothing when that is not a JSON object
// (a text nested past the bound reads as no object: it was never parsed).
const json* customList(const json& customer, const char* key, json& parsed) {
  // The result points into `parsed`, which the caller owns and must keep for as long as it reads
  // the list.
  if (!customer.is_object()) return nullptr;
  std::string text = "{}";
  const auto custom = customer.find("custom_data");
  if (custom != customer.end() && !custom->is_null()) {
    if (!custom->is_string()) return nullptr;
    text = custom->get<std::string>();
  }
  parsed = parseBoundedJson(text);
  if (parsed.is_discarded() || !parsed.is_object()) return nullptr;
  const auto it = parsed.find(key);
  if (it == parsed.end() || !it->is_array()) return nullptr;
  return &*it;
}

// Compares exactly, so "Latex" and "latex" both stay. Entries the summary itself repeats are not
// merged, as they are pushed without this test.
void addMissing(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

std::string textOr(const json& map, const char* key, const char* fallback) {
  return mapText(map, key).value_or(fallback);
}

}  // namespace

json localCustomerRecord(const Entity& entity) {
  return {{"id", entity.id},
          {"name", entity.name},
          {"phone", absentAsNull(entity.phone)},
          {"email", absentAsNull(entity.email)}};
}

Task<std::optional<JsonMaps>> findCustomers(std::shared_ptr<VerticalApiService> api,
                                            std::shared_ptr<AppDatabase> db, std::string text) {
  JsonMaps found;
  try {
    auto asked = api->searchEntities("customer", text);
    const JsonMaps listed = co_await std::move(asked);
    for (const json& item : listed) {
      if (item.is_object()) found.push_back(item);
    }
  } catch (const std::exception&) {
    found.clear();  // an unreadable answer: as if the server found nobody
  }
  // Server and local records are never mixed: local rows are read only while `found` is empty,
  // which covers a failed call, an empty answer and one without a single object.
  if (!found.empty()) co_return found;
  std::exception_ptr failure;
  std::vector<Entity> rows;
  try {
    auto local = db->serviceDeskDao().searchCustomers(text);
    rows = co_await std::move(local);
  } catch (...) {
    failure = std::current_exception();
  }
  // An empty optional says that the search failed; an empty list says that nobody matched.
  if (failure) co_return std::nullopt;
  for (const Entity& row : rows) found.push_back(localCustomerRecord(row));
  co_return found;
}

// With a summary list of "Latex" and {"label": "Nuts"} and a record list of "Latex" and "Eggs",
// the result is Latex, Nuts, Eggs.
std::vector<std::string> extractAllergies(const std::optional<json>& summary,
                                          const json& customer) {
  std::vector<std::string> allergies;
  if (const json* listed = listOf(summary, "allergies")) {
    for (const json& item : *listed) {
      if (item.is_string()) {
        allergies.push_back(item.get<std::string>());
      } else if (item.is_object()) {
        std::optional<std::string> name;
        // Indexing a const JSON object with a missing key is undefined, hence the test first. A
        // null name lets the label be tried; an empty name counts as a name and is removed at the
        // end.
        if (item.contains("name")) name = asText(item["name"]);
        if (!name && item.contains("label")) name = asText(item["label"]);
        allergies.push_back(name.value_or(""));
      }
    }
  }
  json parsed;
  if (const json* custom = customList(customer, "allergies", parsed)) {
    for (const json& item : *custom) {
      if (item.is_string()) {
        addMissing(allergies, item.get<std::string>());
      } else if (item.is_object()) {
        if (!item.contains("name") || item["name"].is_null()) continue;
        addMissing(allergies, *asText(item["name"]));
      } else {
        // An entry that is neither text nor object ends the reading, and what was taken before it
        // stays: "Latex", 5, "Eggs" gives only Latex. In the summary's list such an entry is just
        // skipped.
        break;
      }
    }
  }
  std::erase_if(allergies, [](const std::string& a) { return a.empty(); });
  return allergies;
}

// Works like extractAllergies, except that objects are passed over in both lists and empty texts
// are kept.
std::vector<std::string> extractMedicalFlags(const std::optional<json>& summary,
                                             const json& customer) {
  std::vector<std::string> flags;
  if (const json* listed = listOf(summary, "medical_flags")) {
    for (const json& item : *listed) {
      if (item.is_string()) flags.push_back(item.get<std::string>());
    }
  }
  json parsed;
  if (const json* custom = customList(customer, "medical_flags", parsed)) {
    for (const json& item : *custom) {
      if (item.is_string()) {
        addMissing(flags, item.get<std::string>());
      } else if (!item.is_object()) {
        break;
      }
    }
  }
  return flags;
}

// A summary count of 0 is still a count and keeps the record's from being used. Fractions are cut:
// 3.9 gives 3.
std::int64_t customerVisitCount(const std::optional<json>& summary, const json& customer) {
  std::optional<double> count;
  if (summary) count = mapNumber(*summary, "visit_count");
  if (!count) count = mapNumber(customer, "visit_count");
  return count ? static_cast<std::int64_t>(std::trunc(*count)) : 0;
}

std::optional<double> noShowRate(const std::optional<json>& summary) {
  if (!summary) return std::nullopt;
  const auto rate = mapNumber(*summary, "no_show_rate");
  // Written as a negation so that a NaN, for which the comparison is false, is turned away along
  // with zero and negatives.
  if (!rate || !(*rate > 0)) return std::nullopt;
  return rate;
}

// Expects a fraction: 0.125 becomes 12.5, is rounded away from zero to 13 and reads "13% no-show
// rate".
std::string noShowText(double rate) {
  return std::to_string(static_cast<long long>(std::round(rate * 100))) + "% no-show rate";
}

TimelineLook timelineLook(const std::string& type) {
  std::string label = type;
  std::replace(label.begin(), label.end(), '_', ' ');
  // The comparisons use `type`, since the label has already lost its underscores. A type not
  // listed here keeps its own label and gets the general icon.
  if (type == "booking") return {label, AppColors::primary, "x-office-calendar-symbolic"};
  if (type == "completion") return {label, AppColors::success, "emblem-ok-symbolic"};
  if (type == "no_show") return {label, AppColors::warning, "appointment-missed-symbolic"};
  if (type == "cancellation") return {label, AppColors::error, "process-stop-symbolic"};
  return {label, kBlue, "document-open-recent-symbolic"};
}

JsonMaps recentTimeline(const JsonMaps& timeline, std::size_t count) {
  JsonMaps shown;
  for (const json& entry : timeline) {
    // Counts entries kept, not entries seen, so one that is no object does not use up a place. The
    // given order stays.
    if (shown.size() == count) break;
    if (entry.is_object()) shown.push_back(entry);
  }
  return shown;
}

PackageLook packageLook(const CustomerPackage& package) {
  // With 9 of 10 used, one is left, the fraction is 0.9 and the colour warns. With 12 of 10 used,
  // `left` is -2 while the fraction is held at 1.
  const std::int64_t left = package.sessionsPurchased - package.sessionsUsed;
  const double fraction =
      package.sessionsPurchased < 1
          ? 0.0
          : std::clamp(static_cast<double>(package.sessionsUsed) /
                           static_cast<double>(package.sessionsPurchased),
                       0.0, 1.0);
  return {left, fraction, left > 1 ? AppColors::primary : AppColors::warning};
}

Task<CustomerDetailData> loadCustomerDetail(std::shared_ptr<VerticalApiService> api,
                                            std::shared_ptr<AppDatabase> db, std::string id) {
  CustomerDetailData data;
  try {
    auto summaryCall = api->getEntitySummary(id);
    std::optional<json> summary = co_await std::move(summaryCall);
    auto timelineCall = api->getEntityTimeline(id);
    JsonMaps timeline = co_await std::move(timelineCall);
    // Set only after both calls returned: a summary that arrived before the timeline failed is
    // dropped with its local variable, and the customer counts as offline.
    data.online = true;
    data.summary = std::move(summary);
    data.timeline = std::move(timeline);
  } catch (const std::exception&) {
    data.online = false;  // neither is shown
  }
  try {
    auto packages = db->serviceDeskDao().getActivePackagesForEntity(id);
    data.packages = co_await std::move(packages);
  } catch (const std::exception&) {
    data.packages.reset();
  }
  co_return data;
}

Color treatmentStatusColor(const std::string& status) {
  if (status == "in_progress") return kBlue;
  if (status == "completed") return AppColors::success;
  if (status == "cancelled") return AppColors::error;
  return AppColors::primary;
}

Color conditionSeverityColor(const std::string& severity) {
  if (severity == "critical") return AppColors::error;
  if (severity == "warning") return AppColors::warning;
  return kBlue;
}

DentalChart dentalChartOf(const std::optional<json>& summary) {
  DentalChart chart;
  if (const json* plan = listOf(summary, "treatment_plan")) {
    for (const json& t : *plan) {
      if (!t.is_object()) continue;
      chart.treatments.push_back({textOr(t, "name", "Treatment"),
                                  treatmentStatusColor(textOr(t, "status", "planned")),
                                  mapText(t, "tooth_reference"), mapText(t, "scheduled_date")});
    }
  }
  if (const json* conditions = listOf(summary, "dental_conditions")) {
    for (const json& c : *conditions) {
      if (!c.is_object()) continue;
      chart.conditions.push_back(
          {textOr(c, "label", "Condition"), conditionSeverityColor(textOr(c, "severity", "info"))});
    }
  }
  if (const json* procedures = listOf(summary, "recent_procedures")) {
    for (const json& p : *procedures) {
      // Measured by the procedures kept, so a list of one number and six objects shows the first
      // five objects.
      if (chart.procedures.size() == kDentalProceduresShown) break;
      if (!p.is_object()) continue;
      chart.procedures.push_back(
          {textOr(p, "name", "Procedure"), mapText(p, "dentist"), textOr(p, "date", "")});
    }
  }
  return chart;
}

// The container is read before the coroutine starts; the task then holds its own shared pointers
// and text and does not need the container afterwards.
Task<std::optional<JsonMaps>> findCustomers(ProviderContainer& container, std::string text) {
  return findCustomers(container.read(verticalApiProvider), container.read(databaseProvider),
                       std::move(text));
}

Task<CustomerDetailData> loadCustomerDetail(ProviderContainer& container, std::string id) {
  return loadCustomerDetail(container.read(verticalApiProvider), container.read(databaseProvider),
                            std::move(id));
}

}  // namespace morvane
