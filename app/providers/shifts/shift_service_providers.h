// The shift services of the open and close screens: each its own client over the configured
// server.
#ifndef MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_SERVICE_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_SERVICE_PROVIDERS_H_

#include "app/core/provider.h"
#include "app/services/shifts/shift_service.h"

namespace morvane {

extern const Provider<ShiftService> openShiftServiceProvider;
extern const Provider<ShiftService> closeShiftServiceProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SHIFTS_SHIFT_SERVICE_PROVIDERS_H_
