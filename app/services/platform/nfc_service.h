// Reading NFC tags. The terminal speaks to the reader through this port: the real one drives a
// reader through libnfc when the library and a reader are there, and says plainly when they are
// not; tests use a fake.
#ifndef MORVANE_APP_SERVICES_PLATFORM_NFC_SERVICE_H_
#define MORVANE_APP_SERVICES_PLATFORM_NFC_SERVICE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/task.h"

namespace morvane {

// One tag read: its identifier in hex and the kind of tag.
struct NfcResult {
  std::string uid;
  std::string type;

  // The identifier in upper-case hex ("04A224B2C35E80"): what the screens show of a read.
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
  // Waits up to `timeout` for a tag and ends as soon as one is read. A read waits for the one
  // before it to let go of the reader.
  virtual Task<NfcReadOutcome> readTag(std::chrono::milliseconds timeout) = 0;
  // Ends the reads under way, which then complete as cancelled; a read started afterwards is
  // not touched by it.
  virtual void cancel() = 0;
};

// One opened reader, used on a worker thread: each poll waits briefly for a tag.
struct NfcPoll {
  enum class Kind { nothing, tag, failed };
  Kind kind = Kind::nothing;
  std::optional<NfcResult> tag;  // set for a tag
  std::string message;           // set for a failure
};
class NfcReaderSession {
 public:
  virtual ~NfcReaderSession() = default;
  virtual NfcPoll poll() = 0;
};
// Opens the reader (on a worker thread); null when there is none.
using NfcReaderOpener = std::function<std::unique_ptr<NfcReaderSession>()>;

// A service that reads by polling the reader `open` gives, one read at a time.
std::shared_ptr<NfcService> makePollingNfcService(NfcReaderOpener open);

// The reader behind libnfc, loaded when the read is first asked for. Without the library or a
// reader, reads report noReader. The device is opened and polled on a worker thread.
std::shared_ptr<NfcService> makeLibnfcService();

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_NFC_SERVICE_H_
