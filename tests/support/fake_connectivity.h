// A connectivity monitor the test drives: report() and fail() reach every listener at once.
#ifndef MORVANE_TESTS_SUPPORT_FAKE_CONNECTIVITY_H_
#define MORVANE_TESTS_SUPPORT_FAKE_CONNECTIVITY_H_

#include <optional>
#include <string>

#include "app/services/platform/connectivity.h"

namespace morvane::testing {

class FakeConnectivity : public Connectivity {
 public:
  // With `initial`, every new listener first gets that report (from the loop, as GIO does);
  // without it, listeners wait for report().
  explicit FakeConnectivity(std::optional<Report> initial = std::nullopt)
      : current_(std::move(initial)) {}

  Subscription listen(OnReport onReport, OnError onError = {}) override;

  void report(Report kinds);
  void fail(const std::string& error);
  std::size_t listenerCount() const { return listeners_.size(); }

 private:
  std::optional<Report> current_;
  ListenerList<const Report*, const std::string*> listeners_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_FAKE_CONNECTIVITY_H_
