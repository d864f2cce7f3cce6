// What the service desk shows: the tab on the left, what the session panel holds, and the
// customer, services and appointment picked so far. Kept for the life of the process, so leaving
// the desk and coming back finds it as it was.
#ifndef MORVANE_APP_PROVIDERS_SERVICE_DESK_SERVICE_DESK_UI_H_
#define MORVANE_APP_PROVIDERS_SERVICE_DESK_SERVICE_DESK_UI_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"

namespace morvane {

enum class ServiceDeskTab { schedule, services, crm };
enum class ServiceDeskContext { empty, walkIn, booking, checkIn, crmView };

// The arguments of ServiceDeskUiState::copyWith: a value given replaces its field, one not given
// keeps it; the two flags are the only way to empty the customer and the appointment.
struct ServiceDeskUiChanges {
  std::optional<ServiceDeskTab> activeTab;
  std::optional<ServiceDeskContext> activeContext;
  std::optional<nlohmann::json> selectedCustomer;
  std::optional<std::vector<nlohmann::json>> selectedServices;
  std::optional<nlohmann::json> sessionSource;
  bool clearCustomer = false;
  bool clearSession = false;
};

struct ServiceDeskUiState {
  ServiceDeskTab activeTab = ServiceDeskTab::schedule;
  ServiceDeskContext activeContext = ServiceDeskContext::empty;
  std::optional<nlohmann::json> selectedCustomer;
  // In the order added; the same service may be there more than once.
  std::vector<nlohmann::json> selectedServices;
  std::optional<nlohmann::json> sessionSource;  // the appointment whose panel is open

  ServiceDeskUiState copyWith(ServiceDeskUiChanges changes) const;
  bool operator==(const ServiceDeskUiState&) const = default;
};

class ServiceDeskUiNotifier : public StateNotifier<ServiceDeskUiState> {
 public:
  ServiceDeskUiNotifier() : StateNotifier<ServiceDeskUiState>(ServiceDeskUiState{}) {}

  // Back to the Schedule tab with the empty panel and nothing picked.
  void reset();
  void setTab(ServiceDeskTab tab);
  // An empty walk-in (or booking): no services, no customer, no appointment; the tab stays.
  void startWalkIn();
  void startBooking();
  // The appointment panel for `appointment`; customer, services and tab stay.
  void startCheckIn(nlohmann::json appointment);
  void viewCrm(nlohmann::json customer);
  void addService(nlohmann::json service);
  // An index outside the list changes nothing.
  void removeService(std::size_t index);
  void selectCustomer(nlohmann::json customer);
  void clearCustomer();

 private:
  void change(ServiceDeskUiChanges changes) { setState(state().copyWith(std::move(changes))); }
};

extern const Provider<ServiceDeskUiNotifier> serviceDeskUiProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SERVICE_DESK_SERVICE_DESK_UI_H_
