/*
 * Passes scripted reports and errors to listeners through one list, sending a null pointer for
 * whichever of the two is absent.
 */
#include "tests/support/fake_connectivity.h"

#include <memory>

#include "app/core/event_loop.h"

namespace morvane::testing {

Subscription FakeConnectivity::listen(OnReport onReport, OnError onError) {
  auto active = std::make_shared<bool>(true);
  auto subscription = std::make_shared<Subscription>(
      listeners_.add([onReport, onError](const Report* report, const std::string* error) {
        if (report != nullptr && onReport) onReport(*report);
        if (error != nullptr && onError) onError(*error);
      }));
  if (current_) {
    // The subscription may be cancelled before the loop gets here; the shared flag then drops the
    // report.
    postToMain([active, onReport, initial = *current_] {
      if (*active && onReport) onReport(initial);
    });
  }
  return Subscription([active, subscription] {
    *active = false;
    subscription->cancel();
  });
}

void FakeConnectivity::report(Report kinds) {
  // Kept for listeners that join later.
  current_ = kinds;
  listeners_.notify(&kinds, nullptr);
}

void FakeConnectivity::fail(const std::string& error) { listeners_.notify(nullptr, &error); }

}  // namespace morvane::testing
