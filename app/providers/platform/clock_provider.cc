#include "app/providers/platform/clock_provider.h"

#include <memory>

namespace morvane {

const Provider<Clock> clockProvider("clockProvider", [](Ref&) {
  // The system clock lives for the whole process; the container only refers to it.
  return std::shared_ptr<Clock>(&systemClock(), [](Clock*) {});
});

}  // namespace morvane
