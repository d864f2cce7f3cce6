/*
 * Moves the reception from one view to the next by replacing its whole state. Each method names
 * only the fields it changes; change() passes them to copyWith, which keeps the others, and
 * setState takes the result. That is why a member picked for one panel is still there in the next.
 */
#include "app/providers/gym/gym_reception_ui.h"

#include <memory>
#include <utility>

namespace morvane {

GymReceptionUiState GymReceptionUiState::copyWith(GymReceptionUiChanges changes) const {
  GymReceptionUiState next = *this;
  if (changes.activeTab) next.activeTab = *changes.activeTab;
  if (changes.activeContext) next.activeContext = *changes.activeContext;
  // An optional that holds a JSON null still counts as given and replaces the selection; only an
  // unset one keeps it.
  if (changes.selectedMember) next.selectedMember = std::move(changes.selectedMember);
  if (changes.selectedSchedule) next.selectedSchedule = std::move(changes.selectedSchedule);
  if (changes.selectedTier) next.selectedTier = std::move(changes.selectedTier);
  return next;
}

// Starts from a fresh state because copyWith has no way to empty a selection.
void GymReceptionUiNotifier::reset() { setState(GymReceptionUiState{}); }

void GymReceptionUiNotifier::setTab(GymTab tab) { change({.activeTab = tab}); }

void GymReceptionUiNotifier::selectMemberForCheckIn(nlohmann::json member) {
  change({.activeContext = GymContext::checkIn, .selectedMember = std::move(member)});
}

void GymReceptionUiNotifier::viewCrm(nlohmann::json member) {
  change({.activeContext = GymContext::crmView, .selectedMember = std::move(member)});
}

void GymReceptionUiNotifier::startRenewal(nlohmann::json member) {
  change({.activeContext = GymContext::renewal, .selectedMember = std::move(member)});
}

void GymReceptionUiNotifier::selectForEnrollment(nlohmann::json schedule) {
  change({.activeContext = GymContext::enrollment, .selectedSchedule = std::move(schedule)});
}

void GymReceptionUiNotifier::selectTier(nlohmann::json tier) {
  change({.selectedTier = std::move(tier)});
}

void GymReceptionUiNotifier::startRegistration() {
  change({.activeContext = GymContext::registration});
}

const Provider<GymReceptionUiNotifier> gymReceptionUiProvider("gymReceptionUiProvider", [](Ref&) {
  return std::make_shared<GymReceptionUiNotifier>();
});

}  // namespace morvane
