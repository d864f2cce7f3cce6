// Which shift a sale belongs to, told by when it was completed.
#ifndef MORVANE_APP_MODELS_SHIFT_SPAN_H_
#define MORVANE_APP_MODELS_SHIFT_SPAN_H_

#include <optional>

#include "app/core/date_time.h"

namespace morvane {

// Whether a sale completed at `completedAt` was completed before the shift that opened at
// `openedAt`. Compared to the whole second, as the store keeps times: a sale of the shift's first
// second, read back, would otherwise fall before an opening kept to the microsecond.
inline bool completedBeforeShift(const std::optional<DateTime>& completedAt,
                                 const DateTime& openedAt) {
  return completedAt && completedAt->unixSeconds() < openedAt.unixSeconds();
}

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_SHIFT_SPAN_H_
