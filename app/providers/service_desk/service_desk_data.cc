/*
 * Builds what the service desk shows: the day's appointments by status, the staff, the services
 * and the number of bookings waiting. The three list loaders ask the server first and use the
 * local store when the answer is empty or fails. Local rows are reshaped into JSON maps like the
 * server's, so grouping, matching and display read one form. Steps kept on this terminal are laid
 * over the server's appointments before these are grouped, and the mark they leave lets a map be
 * brought up to date from its stored row later.
 */
#include "app/providers/service_desk/service_desk_data.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/core/date_time.h"
#include "app/database/app_database.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/service_desk_dao.h"
#include "app/models/appointment_steps.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/providers/service_desk/walk_in.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/formatters.h"
#include "app/utils/json_fields.h"
#include "app/utils/record_list.h"
#include "database/tables/appointments.h"
#include "database/tables/products.h"
#include "database/tables/users_table.h"

namespace morvane {

using nlohmann::json;

namespace {

// The position of a status in kScheduleStatuses is also the index of its list in `groups`, so the
// two must keep the same order and length.
std::optional<std::size_t> statusIndex(std::string_view status) {
  const auto it = std::find(kScheduleStatuses.begin(), kScheduleStatuses.end(), status);
  if (it == kScheduleStatuses.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kScheduleStatuses.begin());
}

const json* member(const json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

json orNull(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

}  // namespace

// Null for a status the schedule does not show. The functions that fill groups test for it and
// leave such an appointment out.
JsonMaps* ScheduleData::group(std::string_view status) {
  const auto index = statusIndex(status);
  return index ? &groups[*index] : nullptr;
}

const JsonMaps* ScheduleData::group(std::string_view status) const {
  const auto index = statusIndex(status);
  return index ? &groups[*index] : nullptr;
}

bool ScheduleData::empty() const {
  return std::all_of(groups.begin(), groups.end(), [](const JsonMaps& g) { return g.empty(); });
}

AppointmentStatusLook appointmentStatusLook(const std::string& status) {
  if (status == "checked_in") return {"Checked In", AppColors::success};
  if (status == "in_progress") return {"In Progress", Color{0xFF3B82F6}};
  if (status == "upcoming") return {"Upcoming", AppColors::primary};
  if (status == "waiting") return {"Waiting", AppColors::warning};
  if (status == "completed") return {"Completed", AppColors::textMuted};
  if (status == "cancelled") return {"Cancelled", AppColors::error};
  return {status, AppColors::textMuted};
}

std::optional<std::string> mapText(const json& map, const char* key) { return jsonText(map, key); }

std::optional<double> mapNumber(const json& map, const char* key) { return jsonNumber(map, key); }

std::optional<std::int64_t> mapInteger(const json& map, const char* key) {
  const json* value = jsonMember(map, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  if (value->is_number_integer()) return jsonIntegerValue(*value);
  const double number = value->get<double>();
  // A float counts when it is whole: 30.0 gives 30, 30.5 nothing. The bound lies just under 2^53
  // (about 9.007e15), up to which a double holds whole numbers exactly, and it keeps infinity out
  // of the cast.
  if (number != std::floor(number) || std::abs(number) > 9e15) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

// A numeric id 42 becomes "42" so that it can match the text ids of stored rows. An empty result
// means there is no id.
std::string appointmentIdText(const json& appointment) {
  const json* id = member(appointment, "id");
  if (id == nullptr || id->is_null()) return "";
  return id->is_string() ? id->get<std::string>() : id->dump();
}

std::string appointmentStatus(const json& appointment) {
  return mapText(appointment, "status").value_or("upcoming");
}

std::string appointmentCustomer(const json& appointment) {
  const json* entity = member(appointment, "entity");
  const auto name = entity != nullptr ? mapText(*entity, "name") : std::nullopt;
  return name.value_or("Walk-In");
}

std::string appointmentServiceText(const json& appointment) {
  if (auto service = mapText(appointment, "service_name")) return *service;
  return mapText(appointment, "notes").value_or("");
}

std::string appointmentTimeText(const json& appointment) {
  const json* at = member(appointment, "scheduled_at");
  if (at == nullptr || at->is_null()) return "--:--";
  if (!at->is_string()) return at->dump();
  const std::string text = at->get<std::string>();
  const auto parsed = DateTime::parseIso8601(text);
  // A zoned time names an instant: the desk shows it as the clock on the wall reads it.
  if (!parsed) return text;
  return Formatters::time(parsed->toLocal().toTm());
}

ScheduleData groupServerAppointments(const JsonMaps& items) {
  ScheduleData data;
  const auto grouped = readEachRecord(items, "DESK", "appointment", [](const json& item) {
    // The pairs hold addresses into `items`, which outlives them; an appointment is copied only
    // when it goes into a group.
    return std::pair(jsonTextOrThrow(item, "status").value_or("upcoming"), &item);
  });
  // Throwing lets loadScheduleData fall back to the local rows; returning would show an empty day.
  // An empty list is no failure and gives empty groups.
  if (grouped.empty() && !items.empty()) {
    throw std::runtime_error("no appointment of the list could be read");
  }
  for (const auto& [key, item] : grouped) {
    if (JsonMaps* group = data.group(key)) group->push_back(*item);
  }
  return data;
}

namespace {

// Whether `there` lies past `here` on the desk's one path: the appointment was moved on elsewhere
// beyond the steps this terminal holds.
bool statusAhead(const std::string& there, const std::string& here) {
  // No path and no steps both count as not ahead, so in doubt the callers keep the row's own
  // status.
  const auto steps = appointmentStepsBetween(here, there);
  return steps && !steps->empty();
}

}  // namespace

namespace {

// Where a row stands for the desk: the status the server last gave when that is past the row's.
std::string storedStatus(const Appointment& row) {
  return row.serverStatus && statusAhead(*row.serverStatus, row.status) ? *row.serverStatus
                                                                        : row.status;
}

// The row's steps laid over a map of the server's, which lags behind what staff did here.
void layStepsWaiting(json& item, const Appointment& row) {
  // A server already past the steps kept here (started elsewhere) is where the appointment is:
  // the card offers the next step from there, and still says a step waits.
  if (!statusAhead(appointmentStatus(item), row.status)) item["status"] = row.status;
  // Set whichever status won. followStoredRow relies on this mark to know that the map's status
  // may come from the row.
  item["waiting_to_sync"] = true;
}

}  // namespace

JsonMaps withStepsWaitingHere(JsonMaps items, const std::vector<Appointment>& waiting) {
  for (json& item : items) {
    if (!item.is_object()) continue;
    const std::string id = appointmentIdText(item);
    const auto row = std::find_if(waiting.begin(), waiting.end(),
                                  [&id](const Appointment& a) { return a.id == id; });
    // The empty test keeps an item without an id from matching anything. Rows that match no item
    // add nothing to the list.
    if (id.empty() || row == waiting.end()) continue;
    layStepsWaiting(item, *row);
  }
  return items;
}

bool waitsToSync(const json& appointment) {
  const json* mark = member(appointment, "waiting_to_sync");
  return mark != nullptr && mark->is_boolean() && mark->get<bool>();
}

// Brings one map in line with its stored row. While a step waits it is laid on again; once it is
// settled the mark goes and the row decides the status, since the overlay may have replaced the
// server's. An unmarked map is left alone when the row has nothing pending, and so is a map of
// another appointment.
json followStoredRow(json shown, const Appointment& row) {
  if (!shown.is_object() || appointmentIdText(shown) != row.id) return shown;
  if (row.syncStatus == "pending") {
    layStepsWaiting(shown, row);
  } else if (waitsToSync(shown)) {
    shown.erase("waiting_to_sync");
    shown["status"] = storedStatus(row);
  }
  return shown;
}

ScheduleData withWalkIn(ScheduleData data, json appointment) {
  if (!appointment.is_object()) return data;
  const std::string id = appointmentIdText(appointment);
  // Searches every group, since the appointment may have been loaded under another status; the
  // loaded one is kept. Without an id no duplicate can be told and the appointment is added.
  for (const JsonMaps& group : data.groups) {
    for (const json& listed : group) {
      if (!id.empty() && appointmentIdText(listed) == id) return data;
    }
  }
  // Has to come before appointmentStatus, which would read a missing status as "upcoming" and file
  // the walk-in there.
  if (!mapText(appointment, "status")) appointment["status"] = "waiting";
  if (JsonMaps* group = data.group(appointmentStatus(appointment))) {
    group->push_back(std::move(appointment));
  }
  return data;
}

json appointmentMap(const Appointment& row) {
  // Absent texts are written as null, so these keys are there in every map. Only "waiting_to_sync"
  // is left out when it does not apply, and waitsToSync reads that as false.
  json map{
      {"id", row.id},
      {"entity_id", orNull(row.entityId)},
      {"entity", {{"name", orNull(row.customerName)}, {"phone", orNull(row.customerPhone)}}},
      {"staff_name", orNull(row.staffName)},
      {"service_name", orNull(row.serviceName)},
      {"scheduled_at", row.startTime.toLocal().toIso8601String()},
      {"duration", row.durationMinutes},
      {"price", row.price},
      {"status", storedStatus(row)},
      {"notes", orNull(row.notes)}};
  if (row.syncStatus == "pending") map["waiting_to_sync"] = true;
  return map;
}

ScheduleData groupLocalAppointments(const std::vector<Appointment>& rows) {
  ScheduleData data;
  for (const Appointment& row : rows) {
    json map = appointmentMap(row);
    if (JsonMaps* group = data.group(appointmentStatus(map))) group->push_back(std::move(map));
  }
  return data;
}

json staffMap(const LocalUser& user) {
  return json{{"id", user.id}, {"name", user.name}, {"role", user.role}};
}

json serviceMap(const Product& product) {
  return json{{"id", product.id}, {"name", product.name}, {"price", product.price}};
}

Task<ScheduleData> loadScheduleData(std::shared_ptr<VerticalApiService> api,
                                    std::shared_ptr<AppDatabase> db) {
  // An empty or unreadable server answer falls back to the day's local rows.
  std::optional<JsonMaps> listed;
  try {
    auto asking = api->getAppointments();
    JsonMaps items = co_await std::move(asking);
    // An empty answer leaves `listed` unset and so goes the same way as a failed call. The local
    // rows are read further down because co_await is not allowed inside a handler.
    if (!items.empty()) listed = std::move(items);
  } catch (const std::exception&) {
  }
  if (listed) {
    // Read after the server's answer, so that a step kept while the request was out is seen too.
    // This stands outside the try: a database error here ends the load.
    auto reading = db->serviceDeskDao().appointmentsWithUnsentSteps();
    const std::vector<Appointment> waiting = co_await std::move(reading);
    std::optional<ScheduleData> grouped;
    try {
      grouped = groupServerAppointments(withStepsWaitingHere(std::move(*listed), waiting));
    } catch (const std::exception&) {
    }
    if (grouped) co_return std::move(*grouped);
  }
  // Only the first value of the watch is wanted. `today` keeps the notifier alive while that value
  // is awaited.
  auto today = db->serviceDeskDao().watchTodayAppointments();
  auto first = today->future();
  const std::vector<Appointment> rows = co_await std::move(first);
  co_return groupLocalAppointments(rows);
}

Task<JsonMaps> loadStaffList(std::shared_ptr<VerticalApiService> api,
                             std::shared_ptr<AppDatabase> db) {
  try {
    JsonMaps staff = co_await api->getStaffUsers();
    if (!staff.empty()) co_return staff;
  } catch (const std::exception&) {
  }
  auto local = db->serviceDeskDao().getStaffUsers();
  const std::vector<LocalUser> users = co_await std::move(local);
  JsonMaps maps;
  for (const LocalUser& user : users) maps.push_back(staffMap(user));
  co_return maps;
}

Task<JsonMaps> loadServicesList(std::shared_ptr<VerticalApiService> api,
                                std::shared_ptr<AppDatabase> db) {
  try {
    JsonMaps listed = co_await api->getServices();
    JsonMaps services = offerableServices(std::move(listed));
    // Tested after filtering, so a server list with nothing to offer also leads to the local
    // products.
    if (!services.empty()) co_return services;
  } catch (const std::exception&) {
  }
  auto products = db->productDao().watchProducts();
  auto first = products->future();
  const std::vector<Product> rows = co_await std::move(first);
  JsonMaps maps;
  for (const Product& product : rows) {
    if (product.vertical == "service") maps.push_back(serviceMap(product));
  }
  co_return maps;
}

// The same query loadScheduleData falls back on, handed out as a notifier so that a caller can
// follow its changes.
std::shared_ptr<AsyncNotifier<std::vector<Appointment>>> watchStoredDay(
    ProviderContainer& container) {
  return container.read(databaseProvider)->serviceDeskDao().watchTodayAppointments();
}

// The loader captures the two shared pointers by value and not `ref`, so a later run does not
// depend on `ref` still being there.
const Provider<AsyncNotifier<ScheduleData>> serviceDeskDataProvider(
    "serviceDeskDataProvider", [](Ref& ref) {
      auto api = ref.read(verticalApiProvider);
      auto db = ref.read(databaseProvider);
      return std::make_shared<AsyncNotifier<ScheduleData>>(
          [api, db] { return loadScheduleData(api, db); });
    });

const Provider<AsyncNotifier<JsonMaps>> staffListProvider("staffListProvider", [](Ref& ref) {
  auto api = ref.read(verticalApiProvider);
  auto db = ref.read(databaseProvider);
  return std::make_shared<AsyncNotifier<JsonMaps>>([api, db] { return loadStaffList(api, db); });
});

const Provider<AsyncNotifier<JsonMaps>> servicesListProvider("servicesListProvider", [](Ref& ref) {
  auto api = ref.read(verticalApiProvider);
  auto db = ref.read(databaseProvider);
  return std::make_shared<AsyncNotifier<JsonMaps>>([api, db] { return loadServicesList(api, db); });
});

// Asks only the local store, so the count needs no server.
const Provider<AsyncNotifier<std::int64_t>> pendingBookingsCountProvider(
    "pendingBookingsCountProvider", [](Ref& ref) {
      auto db = ref.read(databaseProvider);
      return std::make_shared<AsyncNotifier<std::int64_t>>(
          [db] { return db->serviceDeskDao().getPendingCount(); });
    });

}  // namespace morvane
