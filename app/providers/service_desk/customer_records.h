// The customer records of the service desk's sheets: the search that asks the server first and
// the local store when the server finds nobody or cannot be reached; and what the detail sheet
// reads of a customer's summary, timeline and packages. Records are JSON objects as the server
// sends them; a value of another type than expected counts as absent.
#ifndef MORVANE_APP_PROVIDERS_SERVICE_DESK_CUSTOMER_RECORDS_H_
#define MORVANE_APP_PROVIDERS_SERVICE_DESK_CUSTOMER_RECORDS_H_

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/utils/app_colors.h"
#include "database/tables/customer_packages.h"
#include "database/tables/entities.h"

namespace morvane {

class AppDatabase;
class VerticalApiService;

// A local customer as the sheets pass it: exactly "id", "name", "phone" and "email" (null when
// absent).
nlohmann::json localCustomerRecord(const Entity& entity);

// The customers for `text` (already trimmed, not empty): the server's objects in its order when
// it lists any, else the local store's at most 20. Nothing when the local search failed too.
Task<std::optional<JsonMaps>> findCustomers(std::shared_ptr<VerticalApiService> api,
                                            std::shared_ptr<AppDatabase> db, std::string text);
// The same over the container's API client and database.
Task<std::optional<JsonMaps>> findCustomers(ProviderContainer& container, std::string text);

// The allergies of the summary's list (texts; objects by "name", else "label", else nothing),
// then those of the record's "custom_data" text not yet listed; empty texts removed.
std::vector<std::string> extractAllergies(const std::optional<nlohmann::json>& summary,
                                          const nlohmann::json& customer);
// The text flags of the summary's "medical_flags", then those of "custom_data" not yet listed.
std::vector<std::string> extractMedicalFlags(const std::optional<nlohmann::json>& summary,
                                             const nlohmann::json& customer);
// The summary's "visit_count" truncated, else the record's, else 0.
std::int64_t customerVisitCount(const std::optional<nlohmann::json>& summary,
                                const nlohmann::json& customer);
// The summary's "no_show_rate" when it is a number above 0.
std::optional<double> noShowRate(const std::optional<nlohmann::json>& summary);
// "<p>% no-show rate" with p the rate in whole percent.
std::string noShowText(double rate);
// Above this rate the no-show row warns.
inline constexpr double kNoShowWarningRate = 0.2;

struct TimelineLook {
  std::string label;  // the type with "_" read as a blank
  Color color;
  const char* icon;
};
TimelineLook timelineLook(const std::string& type);
// The first `count` entries that are objects.
JsonMaps recentTimeline(const JsonMaps& timeline, std::size_t count = 10);

struct PackageLook {
  std::int64_t left;
  double fraction;  // used / purchased, 0 when nothing was purchased
  Color color;      // teal with more than one session left, amber else
};
PackageLook packageLook(const CustomerPackage& package);

// What the detail sheet loads: the summary and timeline together (online tells whether both
// calls returned), and the packages (nothing when the local query failed).
struct CustomerDetailData {
  bool online = false;
  std::optional<nlohmann::json> summary;
  JsonMaps timeline;
  std::optional<std::vector<CustomerPackage>> packages;
};
Task<CustomerDetailData> loadCustomerDetail(std::shared_ptr<VerticalApiService> api,
                                            std::shared_ptr<AppDatabase> db, std::string id);
// The same over the container's API client and database.
Task<CustomerDetailData> loadCustomerDetail(ProviderContainer& container, std::string id);

// The three lists of a dental summary. A list that is absent or not a list is empty; an item that
// is not an object is left out; a field of another type takes its default.
struct DentalTreatment {
  std::string name;
  Color dot;
  std::optional<std::string> tooth;
  std::optional<std::string> date;
};
struct DentalCondition {
  std::string label;
  Color color;
};
struct DentalProcedure {
  std::string name;
  std::optional<std::string> dentist;
  std::string date;
};
struct DentalChart {
  std::vector<DentalTreatment> treatments;
  std::vector<DentalCondition> conditions;
  std::vector<DentalProcedure> procedures;  // the first five
};
inline constexpr std::size_t kDentalProceduresShown = 5;
DentalChart dentalChartOf(const std::optional<nlohmann::json>& summary);
Color treatmentStatusColor(const std::string& status);
Color conditionSeverityColor(const std::string& severity);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SERVICE_DESK_CUSTOMER_RECORDS_H_
