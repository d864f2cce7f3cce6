/*
 * Turns each action on the desk into one new state. A method names just the fields it means to
 * alter, the header's change() lays them over the current state through copyWith, and setState
 * puts the result in place. Whatever is not named carries over, so starting a walk-in or a booking
 * has to clear the earlier picks explicitly. reset() alone skips the merge and starts from the
 * defaults.
 */
#include "app/providers/service_desk/service_desk_ui.h"

#include <memory>
#include <utility>

namespace morvane {

ServiceDeskUiState ServiceDeskUiState::copyWith(ServiceDeskUiChanges changes) const {
  ServiceDeskUiState next = *this;
  if (changes.activeTab) next.activeTab = *changes.activeTab;
  if (changes.activeContext) next.activeContext = *changes.activeContext;
  if (changes.selectedCustomer) next.selectedCustomer = std::move(changes.selectedCustomer);
  if (changes.selectedServices) next.selectedServices = std::move(*changes.selectedServices);
  if (changes.sessionSource) next.sessionSource = std::move(changes.sessionSource);
  // The flags are applied after the values, so a clear wins when one change carries both.
  if (changes.clearCustomer) next.selectedCustomer.reset();
  if (changes.clearSession) next.sessionSource.reset();
  return next;
}

void ServiceDeskUiNotifier::reset() { setState(ServiceDeskUiState{}); }

void ServiceDeskUiNotifier::setTab(ServiceDeskTab tab) { change({.activeTab = tab}); }

void ServiceDeskUiNotifier::startWalkIn() {
  // The empty list counts as a value given and replaces the old one; leaving the field out would
  // keep the services picked earlier.
  change({.activeContext = ServiceDeskContext::walkIn,
          .selectedServices = std::vector<nlohmann::json>{},
          .clearCustomer = true,
          .clearSession = true});
}

void ServiceDeskUiNotifier::startBooking() {
  change({.activeContext = ServiceDeskContext::booking,
          .selectedServices = std::vector<nlohmann::json>{},
          .clearCustomer = true,
          .clearSession = true});
}

void ServiceDeskUiNotifier::startCheckIn(nlohmann::json appointment) {
  change({.activeContext = ServiceDeskContext::checkIn, .sessionSource = std::move(appointment)});
}

void ServiceDeskUiNotifier::viewCrm(nlohmann::json customer) {
  change({.activeContext = ServiceDeskContext::crmView, .selectedCustomer = std::move(customer)});
}

void ServiceDeskUiNotifier::addService(nlohmann::json service) {
  std::vector<nlohmann::json> services = state().selectedServices;
  services.push_back(std::move(service));
  change({.selectedServices = std::move(services)});
}

void ServiceDeskUiNotifier::removeService(std::size_t index) {
  std::vector<nlohmann::json> services = state().selectedServices;
  // Checked before the erase, which is undefined past the end: with two services, index 2 returns
  // here and no state is set.
  if (index >= services.size()) return;
  services.erase(services.begin() + static_cast<std::ptrdiff_t>(index));
  change({.selectedServices = std::move(services)});
}

void ServiceDeskUiNotifier::selectCustomer(nlohmann::json customer) {
  change({.selectedCustomer = std::move(customer)});
}

void ServiceDeskUiNotifier::clearCustomer() { change({.clearCustomer = true}); }

const Provider<ServiceDeskUiNotifier> serviceDeskUiProvider("serviceDeskUiProvider", [](Ref&) {
  return std::make_shared<ServiceDeskUiNotifier>();
});

}  // namespace morvane
