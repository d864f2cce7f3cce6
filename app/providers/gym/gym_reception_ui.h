// What the gym reception shows: the tab on the left, what the session panel holds, and the member,
// class and tier picked so far. Kept for the life of the process, so leaving the reception and
// coming back finds it as it was.
#ifndef MORVANE_APP_PROVIDERS_GYM_GYM_RECEPTION_UI_H_
#define MORVANE_APP_PROVIDERS_GYM_GYM_RECEPTION_UI_H_

#include <nlohmann/json.hpp>
#include <optional>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"

namespace morvane {

// In the order of the tab header.
enum class GymTab { today, classes, members, manage };
enum class GymContext { empty, checkIn, enrollment, registration, renewal, crmView };

// The arguments of GymReceptionUiState::copyWith: a value given replaces its field, one not given
// keeps it. Nothing here empties a selection; only a reset does.
struct GymReceptionUiChanges {
  std::optional<GymTab> activeTab;
  std::optional<GymContext> activeContext;
  std::optional<nlohmann::json> selectedMember;
  std::optional<nlohmann::json> selectedSchedule;
  std::optional<nlohmann::json> selectedTier;
};

struct GymReceptionUiState {
  GymTab activeTab = GymTab::today;
  GymContext activeContext = GymContext::empty;
  std::optional<nlohmann::json> selectedMember;    // as the server sent it
  std::optional<nlohmann::json> selectedSchedule;  // the class chosen for enrolment
  std::optional<nlohmann::json> selectedTier;      // the tier chosen for a new member

  GymReceptionUiState copyWith(GymReceptionUiChanges changes) const;
  bool operator==(const GymReceptionUiState&) const = default;
};

class GymReceptionUiNotifier : public StateNotifier<GymReceptionUiState> {
 public:
  GymReceptionUiNotifier() : StateNotifier<GymReceptionUiState>(GymReceptionUiState{}) {}

  // The Today tab, the empty panel, nothing picked.
  void reset();
  void setTab(GymTab tab);
  void selectMemberForCheckIn(nlohmann::json member);
  void viewCrm(nlohmann::json member);
  void startRenewal(nlohmann::json member);
  // The enrolment panel for `schedule`; a member picked before stays, and is enrolled.
  void selectForEnrollment(nlohmann::json schedule);
  // The panel stays as it is.
  void selectTier(nlohmann::json tier);
  // The new-member form; what was picked stays (a tier chosen earlier is offered again).
  void startRegistration();

 private:
  void change(GymReceptionUiChanges changes) { setState(state().copyWith(std::move(changes))); }
};

extern const Provider<GymReceptionUiNotifier> gymReceptionUiProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_GYM_GYM_RECEPTION_UI_H_
