// Which value a camera scan delivers: the first one that stands for 500 ms without a different
// value being read, once per scan. A code glimpsed while sweeping across several codes is
// replaced by the next one; repeated reads of the same value neither restart nor extend the wait.
#ifndef MORVANE_APP_SERVICES_SCANNING_SCAN_SETTLE_H_
#define MORVANE_APP_SERVICES_SCANNING_SCAN_SETTLE_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"

namespace morvane {

// One frame's reads, in the decoder's order; a code without a text value is none.
struct CameraDetection {
  std::vector<std::optional<std::string>> codes;
};

class ScanSettle {
 public:
  static constexpr std::chrono::milliseconds kSettleTime{500};

  ScanSettle(std::function<void(const std::string&)> onSettled, Clock& clock = systemClock());

  void onDetect(const CameraDetection& detection);
  // The scan ends without a value: a value still settling is never delivered.
  void cancel();
  bool delivered() const { return delivered_; }

 private:
  std::function<void(const std::string&)> onSettled_;
  Clock& clock_;
  std::optional<std::string> lastValue_;
  Timer settleTimer_;
  bool delivered_ = false;
  bool cancelled_ = false;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SCANNING_SCAN_SETTLE_H_
