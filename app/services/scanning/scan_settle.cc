/*
 * Restarts one timer whenever a frame's first code differs from the last one read, and delivers
 * the value when the timer runs out.
 */
#include "app/services/scanning/scan_settle.h"

#include <utility>

namespace morvane {

ScanSettle::ScanSettle(std::function<void(const std::string&)> onSettled, Clock& clock)
    : onSettled_(std::move(onSettled)), clock_(clock) {}

void ScanSettle::onDetect(const CameraDetection& detection) {
  if (delivered_ || cancelled_) return;
  if (detection.codes.empty() || !detection.codes.front()) return;
  const std::string& value = *detection.codes.front();
  // The running timer is left alone: read at 0 and 400 ms, a value is still due at 500.
  if (value == lastValue_) return;
  lastValue_ = value;
  settleTimer_ = Timer::once(clock_, kSettleTime, [this, value] {
    if (delivered_ || cancelled_) return;
    delivered_ = true;
    onSettled_(value);
  });
}

void ScanSettle::cancel() {
  cancelled_ = true;
  settleTimer_.stop();
}

}  // namespace morvane
