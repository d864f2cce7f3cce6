// A fresh terminal database on a clock that moves only when told, for the store tests of the
// hotel, KTV, service-desk and chat areas.
#ifndef MORVANE_TESTS_DATABASE_HOSPITALITY_DAO_FIXTURE_H_
#define MORVANE_TESTS_DATABASE_HOSPITALITY_DAO_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "tests/database/database_test_support.h"
#include "tests/support/fake_clock.h"

namespace morvane::testing {

// Every value a watched result delivers (errors and loading states are not counted).
template <typename T>
class Deliveries {
 public:
  explicit Deliveries(std::shared_ptr<AsyncNotifier<T>> watch) : watch_(std::move(watch)) {
    subscription_ = watch_->listen([this](const AsyncValue<T>& state) {
      if (!state.isLoading && !state.error && state.value) values_.push_back(*state.value);
    });
  }
  // Waits for the n-th value (counting from 1) and returns it.
  const T& await(std::size_t n) {
    if (!pumpUntil([&] { return values_.size() >= n; })) {
      throw std::runtime_error("the watch delivered " + std::to_string(values_.size()) +
                               " values, not " + std::to_string(n));
    }
    return values_.at(n - 1);
  }
  // Waits until the latest value satisfies `accept` and returns it.
  const T& awaitLast(const std::function<bool(const T&)>& accept) {
    if (!pumpUntil([&] { return !values_.empty() && accept(values_.back()); })) {
      throw std::runtime_error("the watch never delivered the awaited value");
    }
    return values_.back();
  }
  std::size_t count() const { return values_.size(); }
  const T& last() const { return values_.back(); }
  AsyncNotifier<T>& watch() { return *watch_; }

 private:
  std::shared_ptr<AsyncNotifier<T>> watch_;
  std::vector<T> values_;
  Subscription subscription_;
};

template <typename T>
Deliveries<T> deliveriesOf(std::shared_ptr<AsyncNotifier<T>> watch) {
  return Deliveries<T>(std::move(watch));
}

class HospitalityDaoTest : public ::testing::Test {
 protected:
  // 10 March 2025, 09:30 local time: the tests' "now".
  HospitalityDaoTest() : clock(DateTime::local(2025, 3, 10, 9, 30).toTimePoint()) {}

  DateTime now() const { return DateTime::fromTimePoint(clock.now()); }
  DateTime minutesAgo(int minutes) const {
    return now().plusMicroseconds(-std::int64_t{minutes} * 60'000'000);
  }

  // Runs fn on the database worker (a transaction when it writes several rows).
  template <typename F>
  auto exec(F fn) {
    return runUntilDone(db.transaction(std::move(fn)));
  }
  template <typename T>
  T await(Task<T> task) {
    return runUntilDone(std::move(task));
  }

  // The watch delivers its first result, nothing for `write` rolled back, and one new result for
  // `write` committed (which must change what the watch shows).
  template <typename T>
  void expectDeliveryOnCommitOnly(std::shared_ptr<AsyncNotifier<T>> watch,
                                  const std::function<void(Connection&)>& write) {
    struct RolledBack {};
    Deliveries<T> deliveries(std::move(watch));
    const T first = deliveries.await(1);
    EXPECT_THROW(exec([&](Connection& c) {
                   write(c);
                   throw RolledBack{};
                 }),
                 RolledBack);
    exec([&](Connection& c) { write(c); });
    // A run started by the rolled-back write would have delivered the first result again.
    EXPECT_NE(deliveries.await(2), first);
    EXPECT_EQ(deliveries.count(), 2u);
  }

  FakeClock clock;
  TempDir dir;
  AppDatabase db{std::make_shared<FixedDocumentsDir>(dir.path()), clock};
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_DATABASE_HOSPITALITY_DAO_FIXTURE_H_
