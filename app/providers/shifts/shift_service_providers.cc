/*
 * Builds both shift services through one factory that makes a new API client on each call, so
 * opening and closing share neither client nor service.
 */
#include "app/providers/shifts/shift_service_providers.h"

#include <memory>

namespace morvane {

namespace {

std::shared_ptr<ShiftService> newShiftService(Ref&) {
  return std::make_shared<ShiftService>(std::make_shared<ApiClient>());
}

}  // namespace

const Provider<ShiftService> openShiftServiceProvider("openShiftServiceProvider", newShiftService);
const Provider<ShiftService> closeShiftServiceProvider("closeShiftServiceProvider",
                                                       newShiftService);

}  // namespace morvane
