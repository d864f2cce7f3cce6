#include "app/providers/shifts/shift_service_providers.h"

#include <memory>

namespace morvane {

const Provider<ShiftService> openShiftServiceProvider("openShiftServiceProvider", [](Ref&) {
  return std::make_shared<ShiftService>(std::make_shared<ApiClient>());
});

}  // namespace morvane
