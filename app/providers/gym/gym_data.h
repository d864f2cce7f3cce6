// The gym's server data and how its records read. Nothing of the gym is stored on the terminal:
// today's summary, the class schedules and the membership tiers come from the server as they are
// and stay as the providers' values until someone reloads them.
//
// Records are JSON maps as the server sent them. A reader below never throws: a key that is
// missing, null or of another kind than expected gives the record's default, and so does a record
// that is no object at all.
#ifndef MORVANE_APP_PROVIDERS_GYM_GYM_DATA_H_
#define MORVANE_APP_PROVIDERS_GYM_GYM_DATA_H_

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/utils/app_colors.h"

namespace morvane {

class VerticalApiService;

using GymRecords = std::vector<nlohmann::json>;

// A count: the whole part of any JSON number; `fallback` otherwise.
std::int64_t gymCount(const nlohmann::json& map, const char* key, std::int64_t fallback);
// An amount: any JSON number; `fallback` otherwise.
double gymAmount(const nlohmann::json& map, const char* key, double fallback);
// A text: a JSON string; `fallback` otherwise.
std::string gymText(const nlohmann::json& map, const char* key, std::string fallback = "");
// The first of `first` and `second` that holds a text; `fallback` when neither does.
std::string gymTextOr(const nlohmann::json& map, const char* first, const char* second,
                      std::string fallback = "");

// ---- members ----
// "membership_status" as shown: "active" when there is none.
std::string memberShownStatus(const nlohmann::json& member);
// "membership_status" as the list filter compares it: empty when there is none.
std::string memberFilterStatus(const nlohmann::json& member);
// The colour of a status, compared exactly: active green, expiring amber, expired red, frozen blue,
// any other text grey.
Color memberStatusColor(std::string_view status);

// ---- class schedules ----
inline constexpr std::array<std::string_view, 7> kGymWeekdays = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
inline constexpr std::array<std::string_view, 7> kGymWeekdayHeads = {"Mon", "Tue", "Wed", "Thu",
                                                                     "Fri", "Sat", "Sun"};
// "class_name", else "gym_class_name", else "Class".
std::string scheduleName(const nlohmann::json& schedule);
// "fee", else "price", else 0.
double scheduleFee(const nlohmann::json& schedule);
// The week's classes by day, Monday first: a record goes under its "day_of_week" in any case and
// is left out for any other day or none; each day is sorted by "start_time" as text.
std::array<GymRecords, 7> buildTimetable(const GymRecords& schedules);

// ---- tiers ----
// "duration" as sent, else "<duration_months> months" (1 when missing).
std::string tierDuration(const nlohmann::json& tier);
// The benefits' "description"; empty when there is none.
std::string tierDescription(const nlohmann::json& tier);

// The records of a server list that can be shown and acted on, each other one left out with a log
// line ("[GYM] membership tier … skipped: …"): every record needs its "id", and an amount
// ("price", "fee") that is there must be a JSON number within isBoundedAmount. A tier offered at
// "0 K" for a price that could not be read, or a member sent back as a null "entity_id", is worse
// than one left out.
GymRecords gymTiersFrom(const GymRecords& tiers);
GymRecords gymSchedulesFrom(const GymRecords& schedules);
GymRecords gymMembersFrom(const GymRecords& members);
// Today's summary with its lists read the same way: a class of the day needs its "name" (a text);
// a check-in whose "member_name" is not a text is left out. Staff never see a class or a check-in
// made up from an entry that could not be read.
nlohmann::json gymTodayFrom(nlohmann::json summary);

// The computations of the providers below, one read each, through the readers above.
Task<nlohmann::json> loadGymToday(std::shared_ptr<VerticalApiService> api);
Task<GymRecords> loadGymSchedules(std::shared_ptr<VerticalApiService> api);
Task<GymRecords> loadGymTiers(std::shared_ptr<VerticalApiService> api);
// The member search (no text: every member), read as gymMembersFrom reads it.
Task<GymRecords> loadGymMembers(std::shared_ptr<VerticalApiService> api,
                                std::optional<std::string> text);

// Computed on first read and kept; `reload()` computes again while readers keep the previous
// value. A request that failed gives the empty summary or an empty list; an answer of the wrong
// shape gives an error.
extern const Provider<AsyncNotifier<nlohmann::json>> gymTodayProvider;
extern const Provider<AsyncNotifier<GymRecords>> gymSchedulesProvider;
extern const Provider<AsyncNotifier<GymRecords>> gymTiersProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_GYM_GYM_DATA_H_
