// A watched query over the current local day that moves on to the next day at local midnight.
//
// The query gets the day it covers. Within a day it runs again after every committed write to the
// tables it read, like any watched query; at local midnight (by the given clock) it is replaced by
// the same query over the new day, and the previous day's result stays visible until the new one
// arrives. The clock is looked at again at least every hour, so a wall clock that jumps (a
// suspended machine, a corrected time) is followed within that hour.
#ifndef MORVANE_APP_DATABASE_DAOS_TODAY_WATCH_H_
#define MORVANE_APP_DATABASE_DAOS_TODAY_WATCH_H_

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "app/core/async_value.h"
#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/database/daos/local_day.h"
#include "app/database/relational/database.h"

namespace morvane {

template <typename T>
class TodayWatch : public AsyncNotifier<T> {
 public:
  using Query = std::function<T(Connection&, const LocalDay&)>;

  static constexpr std::chrono::hours kLongestWait{1};

  TodayWatch(Database& database, Clock& clock, Query query)
      : database_(database), clock_(clock), query_(std::move(query)) {
    watchToday();
  }

  // The day the current query covers.
  const LocalDay& day() const { return day_; }

 private:
  void watchToday() {
    day_ = LocalDay::of(DateTime::fromTimePoint(clock_.now()));
    auto query = query_;
    const LocalDay day = day_;
    inner_ = database_.watch<T>([query, day](Connection& c) { return query(c, day); });
    following_ = inner_->listen([this](const AsyncValue<T>& s) { forward(s); }, true);
    scheduleCheck();
  }

  void forward(const AsyncValue<T>& s) {
    if (s.isLoading) return;  // keep the last result until the new day's first one
    if (s.hasError()) {
      this->emitError(s.error);
    } else {
      this->emit(*s.value);
    }
  }

  void scheduleCheck() {
    using std::chrono::milliseconds;
    const auto untilMidnight = day_.end.toTimePoint() - clock_.now();
    const auto wait = std::min(std::chrono::ceil<milliseconds>(untilMidnight),
                               std::chrono::duration_cast<milliseconds>(kLongestWait));
    check_ = Timer::once(clock_, std::max(wait, milliseconds(0)), [this] { onCheck(); });
  }

  void onCheck() {
    if (LocalDay::of(DateTime::fromTimePoint(clock_.now())) == day_) {
      scheduleCheck();
    } else {
      watchToday();
    }
  }

  Database& database_;
  Clock& clock_;
  Query query_;
  LocalDay day_;
  std::shared_ptr<WatchedQuery<T>> inner_;
  Subscription following_;
  Timer check_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_TODAY_WATCH_H_
