/*
 * Runs callbacks after a delay on the GLib main loop and builds one-shot and repeating timers on
 * top of that. The system clock keeps one GLib source per pending id until it fires or is
 * cancelled. A Timer holds shared state, and the scheduled callback refers to it only weakly, so
 * dropping the Timer ends the chain. A periodic timer is a series of one-shot schedules, each made
 * when the previous one fires.
 */
#include "app/core/clock.h"

#include <glib.h>

#include <map>
#include <memory>

#include "app/core/log.h"

namespace morvane {

namespace {

class SystemClock : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }

  TimerId schedule(Duration delay, std::function<void()> fn) override {
    const TimerId id = ++lastId_;
    auto* pending = new Pending{this, id, std::move(fn)};
    // A negative delay becomes 0; cast to the unsigned type directly, it would turn into a very
    // long wait.
    GSource* source = g_timeout_source_new(static_cast<guint>(std::max<long>(0, delay.count())));
    // The source owns `pending` from here on and deletes it through this notify, whether it fires
    // or is cancelled.
    g_source_set_callback(source, &SystemClock::fire, pending,
                          [](gpointer data) { delete static_cast<Pending*>(data); });
    sources_[id] = source;  // the map keeps the reference until it fires or is cancelled
    g_source_attach(source, g_main_context_get_thread_default());
    return id;
  }

  void cancel(TimerId id) override {
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    GSource* source = it->second;
    sources_.erase(it);
    // Destroying detaches the source from its context; the unref then gives up the map's own
    // reference.
    g_source_destroy(source);
    g_source_unref(source);
  }

 private:
  struct Pending {
    SystemClock* clock;
    TimerId id;
    std::function<void()> fn;
  };

  static gboolean fire(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    auto& sources = pending->clock->sources_;
    auto it = sources.find(pending->id);
    // The entry goes before the callback runs, so cancelling this id from inside the callback
    // finds nothing and cannot release the source twice.
    if (it != sources.end()) {
      g_source_unref(it->second);
      sources.erase(it);
    }
    // An exception must not unwind through GLib's C frames: it is logged and the loop goes on.
    try {
      pending->fn();
    } catch (const std::exception& e) {
      logLine("CORE", std::string("a timer callback failed: ") + e.what());
    } catch (...) {
      logLine("CORE", "a timer callback failed");
    }
    return G_SOURCE_REMOVE;
  }

  TimerId lastId_ = 0;
  std::map<TimerId, GSource*> sources_;
};

}  // namespace

Clock& systemClock() {
  // Never deleted, so timers destroyed while the program exits can still cancel through it.
  static SystemClock* clock = new SystemClock();
  return *clock;
}

struct Timer::State {
  Clock* clock = nullptr;
  Clock::Duration interval{0};
  bool periodic = false;
  bool active = false;
  Clock::TimerId pending = 0;
  std::function<void()> fn;
};

namespace {
void arm(const std::shared_ptr<Timer::State>& state);
}

Timer Timer::once(Clock& clock, Clock::Duration delay, std::function<void()> fn) {
  Timer timer;
  timer.state_ = std::make_shared<State>();
  timer.state_->clock = &clock;
  timer.state_->interval = delay;
  timer.state_->fn = std::move(fn);
  timer.state_->active = true;
  arm(timer.state_);
  return timer;
}

Timer Timer::periodic(Clock& clock, Clock::Duration interval, std::function<void()> fn) {
  Timer timer = once(clock, interval, std::move(fn));
  // Setting this after arm() is early enough: the flag is read only when the callback fires.
  timer.state_->periodic = true;
  return timer;
}

namespace {
void arm(const std::shared_ptr<Timer::State>& state) {
  std::weak_ptr<Timer::State> weak = state;
  state->pending = state->clock->schedule(state->interval, [weak] {
    auto s = weak.lock();
    if (!s || !s->active) return;
    s->pending = 0;
    if (s->periodic) {
      // The next firing is scheduled before the callback runs, so a stop() inside the callback has
      // a pending id to cancel.
      arm(s);
    } else {
      s->active = false;
    }
    auto fn = s->fn;  // the callback may stop or replace the timer
    fn();
  });
}
}  // namespace

Timer::Timer(Timer&& other) noexcept : state_(std::move(other.state_)) {}
Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}
Timer::~Timer() { stop(); }

void Timer::stop() {
  if (!state_) return;
  state_->active = false;
  // Ids are never 0, so 0 means that nothing is scheduled.
  if (state_->pending != 0) state_->clock->cancel(state_->pending);
  state_->pending = 0;
  state_.reset();
}

bool Timer::active() const { return state_ && state_->active; }

}  // namespace morvane
