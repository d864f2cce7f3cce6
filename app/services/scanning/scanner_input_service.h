// Turns the key bursts of a keyboard-wedge barcode scanner into whole codes and leaves ordinary
// typing alone. A scanner types 4 to 64 characters with less than 120 ms between keys and ends
// with Enter; a person is slower, so any longer pause empties what was collected.
#ifndef MORVANE_APP_SERVICES_SCANNING_SCANNER_INPUT_SERVICE_H_
#define MORVANE_APP_SERVICES_SCANNING_SCANNER_INPUT_SERVICE_H_

#include <chrono>
#include <functional>
#include <string>

#include "app/core/clock.h"
#include "app/core/key_event.h"

namespace morvane {

class ScannerInputService {
 public:
  static constexpr std::size_t kMinLength = 4;
  static constexpr std::size_t kMaxLength = 64;
  static constexpr std::chrono::milliseconds kMaxKeyGap{120};

  // `canCapture` is false while a text field has the focus: then the keys are the field's.
  ScannerInputService(std::function<void(const std::string&)> onScan,
                      std::function<bool()> canCapture, Clock& clock = systemClock());

  // Feeds one key event of any kind. True only when the event completed a reported scan (its
  // Enter is then handled); every other event is left to others.
  bool handleEvent(const KeyEvent& event);
  // No event is captured and no scan reported from now on.
  void dispose();

 private:
  bool finish();
  void drop();

  std::function<void(const std::string&)> onScan_;
  std::function<bool()> canCapture_;
  Clock& clock_;
  std::string buffer_;
  std::size_t bufferLength_ = 0;  // in UTF-16 code units, as scanners count
  Timer gapTimer_;
  bool disposed_ = false;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SCANNING_SCANNER_INPUT_SERVICE_H_
