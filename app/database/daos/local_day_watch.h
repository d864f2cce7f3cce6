// A watched query over the current local day that moves on to the next day at local midnight.
//
// A plain watched query fixes its day when it is created, so a list of "today" left open over
// midnight would go on showing yesterday. This one runs the query for the day the clock reads,
// and when that day ends it starts the query for the new day; until the new day's first result
// arrives the previous result stays visible. Results are delivered on the main loop.
#ifndef MORVANE_APP_DATABASE_DAOS_LOCAL_DAY_WATCH_H_
#define MORVANE_APP_DATABASE_DAOS_LOCAL_DAY_WATCH_H_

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
class LocalDayWatch : public AsyncNotifier<T> {
 public:
  // Runs on the database worker with the day the watch is currently on.
  using Query = std::function<T(Connection&, const LocalDay&)>;

  LocalDayWatch(Database& database, Clock& clock, Query query)
      : database_(database), clock_(clock), query_(std::move(query)) {
    startDay();
  }
  ~LocalDayWatch() override {
    midnight_.stop();
    innerListener_.cancel();
  }

  // The day whose rows the watch currently shows (or is loading).
  const LocalDay& day() const { return day_; }

 private:
  void startDay() {
    // The clock is read here, on the main loop, never by the query on the worker.
    day_ = LocalDay::of(DateTime::fromTimePoint(clock_.now()));
    innerListener_.cancel();
    inner_ = database_.watch<T>([query = query_, day = day_](Connection& c) { return query(c, day); });
    innerListener_ = inner_->listen(
        [this](const AsyncValue<T>& state) {
          if (state.isLoading) return;
          if (state.error) {
            this->emitError(state.error);
          } else {
            this->emit(*state.value);
          }
        },
        true);
    scheduleMidnight();
  }

  void scheduleMidnight() {
    const auto untilMidnight =
        std::chrono::ceil<Clock::Duration>(day_.end.toTimePoint() - clock_.now());
    midnight_ = Timer::once(clock_, std::max(untilMidnight, Clock::Duration(1)), [this] {
      // A timer that fires early finds the same day and only waits again.
      if (LocalDay::of(DateTime::fromTimePoint(clock_.now())) == day_) {
        scheduleMidnight();
      } else {
        startDay();
      }
    });
  }

  Database& database_;
  Clock& clock_;
  Query query_;
  LocalDay day_;
  std::shared_ptr<WatchedQuery<T>> inner_;
  Subscription innerListener_;
  Timer midnight_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_LOCAL_DAY_WATCH_H_
