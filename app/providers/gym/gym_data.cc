/*
 * Turns the server's gym answers into records the reception can show, and reads single values out
 * of them. Each load function awaits one call of the service and hands the answer to its From
 * function, where a check that throws makes readEachRecord leave that one record out while the
 * rest go on. The small readers work later on what is left and give a default instead of throwing.
 * The providers at the end wrap three of the loads; the member search takes a text and is called
 * directly.
 */
#include "app/providers/gym/gym_data.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/input_bounds.h"
#include "app/utils/json_fields.h"
#include "app/utils/record_list.h"

namespace morvane {

using nlohmann::json;

namespace {

// Gives a pointer into `map`, so it is good only while `map` lives unchanged. A key that holds
// JSON null still gives a pointer, to that null; nullptr means the key is missing or `map` is no
// object.
const json* valueOf(const json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

std::string lowerCase(std::string text) {
  // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes, hence the unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::int64_t gymCount(const json& map, const char* key, std::int64_t fallback) {
  const json* value = valueOf(map, key);
  if (value == nullptr || !value->is_number()) return fallback;
  if (value->is_number_integer()) return jsonIntegerValue(*value).value_or(fallback);
  const double number = std::trunc(value->get<double>());
  // A count beyond what a whole number holds is no count anyone meant.
  if (!std::isfinite(number) || std::abs(number) > 9e15) return fallback;
  // The cast is defined only for a value that fits, which the check above ensures: 9e15 also lies
  // below 2^53, up to which a double holds every whole number exactly.
  return static_cast<std::int64_t>(number);
}

double gymAmount(const json& map, const char* key, double fallback) {
  return mapNumber(map, key).value_or(fallback);
}

std::string gymText(const json& map, const char* key, std::string fallback) {
  return mapText(map, key).value_or(std::move(fallback));
}

std::string gymTextOr(const json& map, const char* first, const char* second,
                      std::string fallback) {
  // The second key is looked at only when the first gives no text, so a record that carries both
  // is read by the first.
  if (auto text = mapText(map, first)) return *text;
  return gymText(map, second, std::move(fallback));
}

std::string memberShownStatus(const json& member) {
  return gymText(member, "membership_status", "active");
}

std::string memberFilterStatus(const json& member) { return gymText(member, "membership_status"); }

Color memberStatusColor(std::string_view status) {
  if (status == "active") return AppColors::success;
  if (status == "expiring") return AppColors::warning;
  if (status == "expired") return AppColors::error;
  // Frozen and the grey for unknown texts are plain ARGB values, opaque through their leading FF.
  if (status == "frozen") return Color{0xFF3B82F6};
  return Color{0xFF64748B};
}

std::string scheduleName(const json& schedule) {
  return gymTextOr(schedule, "class_name", "gym_class_name", "Class");
}

double scheduleFee(const json& schedule) {
  // The fee is asked for without a default, so that a fee of 0 counts as given and does not fall
  // through to the price.
  if (auto fee = mapNumber(schedule, "fee")) return *fee;
  return gymAmount(schedule, "price", 0);
}

// Works in two passes: first each class is copied to its day, then each day is sorted. "Friday" is
// lowered to "friday", found at index 4 of kGymWeekdays and so lands in days[4]; a day not in that
// list matches nothing and the class is dropped.
std::array<GymRecords, 7> buildTimetable(const GymRecords& schedules) {
  std::array<GymRecords, 7> days;
  for (const json& schedule : schedules) {
    const std::string day = lowerCase(gymText(schedule, "day_of_week"));
    const auto it = std::find(kGymWeekdays.begin(), kGymWeekdays.end(), day);
    if (it != kGymWeekdays.end()) days[static_cast<std::size_t>(it - kGymWeekdays.begin())].push_back(schedule);
  }
  for (GymRecords& day : days) {
    // Pairs each start time with the record's place in the day, so that the sort reads each time
    // from its JSON once and moves small pairs rather than whole records.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(day.size());
    for (std::size_t i = 0; i < day.size(); ++i) keys.emplace_back(gymText(day[i], "start_time"), i);
    // Only the time is compared, and the sort is stable: two classes at "09:00" keep the order the
    // server sent them in. As text "09:30" comes before "10:00", and a class without a start time,
    // read as empty, comes first.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    GymRecords sorted;
    sorted.reserve(day.size());
    // Every index stands in `keys` exactly once, so no record is moved from twice. `day` holds
    // emptied records after this and has to be replaced as a whole.
    for (const auto& key : keys) sorted.push_back(std::move(day[key.second]));
    day = std::move(sorted);
  }
  return days;
}

std::string tierDuration(const json& tier) {
  if (auto duration = mapText(tier, "duration")) return *duration;
  // Without a "duration" text, 3 in "duration_months" gives "3 months".
  return std::to_string(gymCount(tier, "duration_months", 1)) + " months";
}

std::string tierDescription(const json& tier) {
  const json* benefits = valueOf(tier, "benefits");
  // The description sits one level down, inside "benefits". Benefits that are no object, a plain
  // list for example, give an empty text, as gymText reads them by its default.
  return benefits == nullptr ? std::string() : gymText(*benefits, "description");
}

namespace {

// The record's id (a text or a whole number); a record without one is no record: it cannot be
// acted on, and a check-in would name it as `true` or `{}`.
void requireGymId(const json& record) {
  const json* id = jsonMember(record, "id");
  if (id == nullptr) throw std::runtime_error("it has no \"id\"");
  // The id is only checked, not rewritten: the record goes on with the id in the form the server
  // used.
  if (!boundedIdOf(*id))
    throw std::runtime_error(fmt::format("\"id\" is {}, not an id", id->dump()));
}

// An amount that is there must be a JSON number within the bounds every amount from outside
// passes: read as the default, "abc" would offer a tier at 0.
void requireGymAmount(const json& record, const char* key) {
  const json* value = jsonMember(record, key);
  // An amount that is missing is no error: the readers have their own default for it, and a
  // schedule may carry its amount under the other key.
  if (value == nullptr) return;
  if (!value->is_number()) {
    throw std::runtime_error(fmt::format("\"{}\" is {}, not a number", key, value->dump()));
  }
  // The kind is checked before this, because get<double>() throws the JSON library's own error on
  // a text, without naming the key.
  if (!isBoundedAmount(value->get<double>())) {
    throw std::runtime_error(fmt::format("\"{}\" is {}, not an amount of 0 or more below {}", key,
                                         value->dump(), boundsNumberText(kAmountCeiling)));
  }
}

// The list under `key` with every element that cannot be read left out; anything but a list is
// left for the panel to show as it is.
template <typename Read>
void keepReadable(json& summary, const char* key, std::string_view what, Read read) {
  // The list is replaced inside `summary`, which leaves its other keys as they were. `read` only
  // has to throw for an element to be dropped; what it returns is ignored and the element is kept
  // whole.
  const auto list = summary.find(key);
  if (list == summary.end() || !list->is_array()) return;
  *list = readEachRecord(*list, "GYM", what, [&read](const json& element) {
    read(element);
    return element;
  });
}

}  // namespace

GymRecords gymTiersFrom(const GymRecords& tiers) {
  // A tier needs both checks to pass; the first that throws ends the reading of this tier alone
  // and its message says why it was skipped.
  return readEachRecord(tiers, "GYM", "membership tier", [](const json& tier) {
    requireGymId(tier);
    requireGymAmount(tier, "price");
    return tier;
  });
}

GymRecords gymSchedulesFrom(const GymRecords& schedules) {
  return readEachRecord(schedules, "GYM", "class schedule", [](const json& schedule) {
    // Both amounts are checked although scheduleFee uses one: a class with a good "fee" and an
    // unreadable "price" is left out too.
    requireGymId(schedule);
    requireGymAmount(schedule, "fee");
    requireGymAmount(schedule, "price");
    return schedule;
  });
}

GymRecords gymMembersFrom(const GymRecords& members) {
  return readEachRecord(members, "GYM", "member", [](const json& member) {
    requireGymId(member);
    return member;
  });
}

json gymTodayFrom(json summary) {
  // An answer that is no object passes through untouched, since there are no keys to look under.
  if (!summary.is_object()) return summary;
  keepReadable(summary, "today_classes", "today's class", [](const json& today) {
    // A class of the day is known by its name alone: without one it is no class anyone runs.
    if (!jsonTextOrThrow(today, "name")) throw std::runtime_error("it has no \"name\"");
  });
  keepReadable(summary, "recent_check_ins", "check-in", [](const json& checkIn) {
    // Only the throw matters here. A check-in that has no name at all stays in the list; one whose
    // name is of another kind goes.
    jsonTextOrThrow(checkIn, "member_name");
  });
  return summary;
}

// `api` is taken by value so that the coroutine's frame holds the service while the request is
// out.
Task<json> loadGymToday(std::shared_ptr<VerticalApiService> api) {
  const std::optional<json> summary = co_await api->getGymTodaySummary();
  // A summary that did not come becomes an empty object, so that whoever reads it finds missing
  // keys and their defaults.
  co_return gymTodayFrom(summary.value_or(json::object()));
}

Task<GymRecords> loadGymSchedules(std::shared_ptr<VerticalApiService> api) {
  GymRecords schedules = co_await api->getClassSchedules();
  co_return gymSchedulesFrom(schedules);
}

Task<GymRecords> loadGymTiers(std::shared_ptr<VerticalApiService> api) {
  GymRecords tiers = co_await api->getMembershipTiers();
  co_return gymTiersFrom(tiers);
}

Task<GymRecords> loadGymMembers(std::shared_ptr<VerticalApiService> api,
                                std::optional<std::string> text) {
  auto asking = api->searchMembers(std::move(text));
  GymRecords members = co_await std::move(asking);
  co_return gymMembersFrom(members);
}

// The inner function keeps its own shared pointer to the service, so the first computation and
// every reload use the service that was read when the provider was built. The other two providers
// work the same way.
const Provider<AsyncNotifier<json>> gymTodayProvider("gymTodayProvider", [](Ref& ref) {
  auto api = ref.read(verticalApiProvider);
  return std::make_shared<AsyncNotifier<json>>([api] { return loadGymToday(api); });
});

const Provider<AsyncNotifier<GymRecords>> gymSchedulesProvider("gymSchedulesProvider", [](Ref& ref) {
  auto api = ref.read(verticalApiProvider);
  return std::make_shared<AsyncNotifier<GymRecords>>([api] { return loadGymSchedules(api); });
});

const Provider<AsyncNotifier<GymRecords>> gymTiersProvider("gymTiersProvider", [](Ref& ref) {
  auto api = ref.read(verticalApiProvider);
  return std::make_shared<AsyncNotifier<GymRecords>>([api] { return loadGymTiers(api); });
});

}  // namespace morvane
