// Shared pieces of the API tests: driving the loop with a fake clock, and a TLS certificate.
#ifndef MORVANE_TESTS_SUPPORT_API_TEST_SUPPORT_H_
#define MORVANE_TESTS_SUPPORT_API_TEST_SUPPORT_H_

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/started_task.h"

namespace morvane::testing {

// A client of the server at `baseUrl` with an empty key store and one attempt per request, so
// that a test counts exactly the requests the code makes.
inline ApiClient oneAttemptClient(const std::string& baseUrl) {
  ApiClientOptions options;
  options.baseUrl = baseUrl;
  options.store = std::make_shared<FakeSecureStore>();
  options.retryDelays = {};
  return ApiClient(options);
}

// True while the earliest timer of `clock` is due within `horizon`: a client pausing between
// retries, as opposed to one waiting on the network under its 30-second limits.
inline bool waitsOnClock(const FakeClock& clock,
                         Clock::Duration horizon = std::chrono::seconds(10)) {
  const auto due = clock.nextDue();
  return due && *due - clock.now() < horizon;
}

// Runs the task to its end: the loop runs while the task waits on the network, and whenever it
// pauses on the fake clock the clock jumps straight to that timer.
template <typename T>
bool driveWithClock(StartedTask<T>& task, FakeClock& clock, int maxJumps = 20) {
  for (int jumps = 0; jumps <= maxJumps; ++jumps) {
    if (!pumpUntil([&] { return task.done() || waitsOnClock(clock); })) return false;
    if (task.done()) return true;
    clock.set(*clock.nextDue());
  }
  return false;
}

// A bare HTTP listener on loopback that keeps each request line exactly as it came over the wire
// (libsoup's server hands its handlers decoded paths) and answers 200 with an empty JSON object.
class RawHttpCapture {
 public:
  RawHttpCapture();
  ~RawHttpCapture();
  RawHttpCapture(const RawHttpCapture&) = delete;
  RawHttpCapture& operator=(const RawHttpCapture&) = delete;

  std::string baseUrl() const;  // http://127.0.0.1:port/api/v1
  std::vector<std::string> requestLines() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  GSocketService* service_ = nullptr;
  int port_ = 0;
};

// A self-signed certificate with its key, made by openssl for this run; null when openssl is
// missing.
GTlsCertificate* makeSelfSignedCertificate();

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_API_TEST_SUPPORT_H_
