// The service desk's data: today's appointments grouped by status, the staff, the services and the
// number of bookings still waiting for the server. Each list asks the server first and, when the
// answer is empty, missing or unreadable, reads the local database instead; nothing here writes.
//
// The maps are JSON objects: server items pass unchanged; local rows are turned into the same keys.
#ifndef MORVANE_APP_PROVIDERS_SERVICE_DESK_SERVICE_DESK_DATA_H_
#define MORVANE_APP_PROVIDERS_SERVICE_DESK_SERVICE_DESK_DATA_H_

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

class AppDatabase;
class ProviderContainer;
class VerticalApiService;
struct Appointment;
struct LocalUser;
struct Product;

using JsonMaps = std::vector<nlohmann::json>;

// The statuses the schedule holds, in the order its sections are shown.
inline constexpr std::array<std::string_view, 5> kScheduleStatuses = {
    "checked_in", "in_progress", "upcoming", "waiting", "completed"};

// Five groups of appointment maps, one per status of kScheduleStatuses, each in the order the
// appointments came.
struct ScheduleData {
  std::array<JsonMaps, kScheduleStatuses.size()> groups;

  // The group of one of the five statuses; null for any other text.
  JsonMaps* group(std::string_view status);
  const JsonMaps* group(std::string_view status) const;
  bool empty() const;
  bool operator==(const ScheduleData&) const = default;
};

struct AppointmentStatusLook {
  std::string label;
  Color color;
};
// The five statuses with their labels and colours; "cancelled" red; any other text as it is, in
// slate.
AppointmentStatusLook appointmentStatusLook(const std::string& status);

// The text under `key` of a map; nothing when absent or not a text.
std::optional<std::string> mapText(const nlohmann::json& map, const char* key);
// The whole number under `key` (a number with no fraction); nothing otherwise.
std::optional<std::int64_t> mapInteger(const nlohmann::json& map, const char* key);
// The number under `key`; nothing otherwise.
std::optional<double> mapNumber(const nlohmann::json& map, const char* key);

// The "id" as text (a number written out), empty when absent.
std::string appointmentIdText(const nlohmann::json& appointment);
// An appointment's status: its "status" text, "upcoming" when there is none.
std::string appointmentStatus(const nlohmann::json& appointment);
// The customer's name (under "entity"), "Walk-In" without one.
std::string appointmentCustomer(const nlohmann::json& appointment);
// "service_name", else "notes", else empty.
std::string appointmentServiceText(const nlohmann::json& appointment);
// "scheduled_at" as "HH:mm": a time with "Z" or an offset in local time, one without a zone as it
// stands; a text that is no date-time as it stands; "--:--" when absent.
std::string appointmentTimeText(const nlohmann::json& appointment);

// Groups a server list. An item that is not an object, or whose "status" is neither absent nor a
// text, is left out with a log line; an item of another status is dropped. Throws when no item of
// a list that has some can be read.
ScheduleData groupServerAppointments(const JsonMaps& items);
// The server's list with the steps still waiting here laid over it: an appointment whose row holds
// steps not yet sent is marked "waiting_to_sync" and shows the row's status, since the server's
// copy lags behind what staff did and a card drawn from it offers a step already taken; unless the
// server is past the row (the appointment moved on elsewhere), when it keeps the server's.
JsonMaps withStepsWaitingHere(JsonMaps items, const std::vector<Appointment>& waiting);
// Whether the map carries that mark.
bool waitsToSync(const nlohmann::json& appointment);
// The map `shown` as the appointment's stored row `row` has it now: steps still to send lay the
// row's status over and mark it as above; once the sync settled them, the mark goes and the status
// is where the row stands. A map without the mark whose row holds nothing to send is left as the
// server gave it.
nlohmann::json followStoredRow(nlohmann::json shown, const Appointment& row);
// The schedule with a walk-in the server just queued: listed in the group of its status
// ("waiting" when the answer names none) after the others, unless the schedule lists it already.
ScheduleData withWalkIn(ScheduleData data, nlohmann::json appointment);
// A local row as the map the cards read: "scheduled_at" in local time without a zone; the status
// the server last gave when that is past the row's.
nlohmann::json appointmentMap(const Appointment& row);
// Local rows of the five statuses, in the given order; others are skipped.
ScheduleData groupLocalAppointments(const std::vector<Appointment>& rows);
nlohmann::json staffMap(const LocalUser& user);
nlohmann::json serviceMap(const Product& product);

// The computations of the providers below, one read each.
Task<ScheduleData> loadScheduleData(std::shared_ptr<VerticalApiService> api,
                                    std::shared_ptr<AppDatabase> db);
Task<JsonMaps> loadStaffList(std::shared_ptr<VerticalApiService> api,
                             std::shared_ptr<AppDatabase> db);
Task<JsonMaps> loadServicesList(std::shared_ptr<VerticalApiService> api,
                                std::shared_ptr<AppDatabase> db);

// Today's stored appointment rows as they change (the local mirror with the steps kept here): what
// the schedule's cards follow between reads.
std::shared_ptr<AsyncNotifier<std::vector<Appointment>>> watchStoredDay(
    ProviderContainer& container);

// Computed on first read; `reload()` computes again while readers keep the previous value.
extern const Provider<AsyncNotifier<ScheduleData>> serviceDeskDataProvider;
extern const Provider<AsyncNotifier<JsonMaps>> staffListProvider;
extern const Provider<AsyncNotifier<JsonMaps>> servicesListProvider;
// Bookings queued or in conflict; no server step.
extern const Provider<AsyncNotifier<std::int64_t>> pendingBookingsCountProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SERVICE_DESK_SERVICE_DESK_DATA_H_
