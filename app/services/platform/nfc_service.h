// Reading NFC tags. The terminal speaks to the reader through this port: the real one drives a
// reader through libnfc when the library and a reader are there, and says plainly when they are
// not; tests use a fake.
#ifndef MORVANE_APP_SERVICES_PLATFORM_NFC_SERVICE_H_
#define MORVANE_APP_SERVICES_PLATFORM_NFC_SERVICE_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/core/task.h"

namespace morvane {

// One tag read: its identifier in hex and the kind of tag.
struct NfcResult {
  std::string uid;
  std::string type;

  // "ISO14443A 04A224B2C35E80": what the screens show of a read.
  std::string toString() const;
};

enum class NfcReadStatus { read, timedOut, noReader, failed, cancelled };

struct NfcReadOutcome {
  NfcReadStatus status = NfcReadStatus::failed;
  std::optional<NfcResult> result;  // set exactly when status is read
  std::string message;              // what went wrong, for the operator
};

class NfcService {
 public:
  virtual ~NfcService() = default;
  // Whether a reader is there and usable now. Never throws.
  virtual Task<bool> isAvailable() = 0;
  // Waits up to `timeout` for a tag. One read at a time.
  virtual Task<NfcReadOutcome> readTag(std::chrono::milliseconds timeout) = 0;
  // Ends the read under way, which then completes as cancelled.
  virtual void cancel() = 0;
};

// The reader behind libnfc, loaded when the read is first asked for. Without the library or a
// reader, reads report noReader. The device is opened and polled on a worker thread.
std::shared_ptr<NfcService> makeLibnfcService();

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_NFC_SERVICE_H_
