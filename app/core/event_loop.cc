/*
 * Moves work between threads: postTo queues a function on a GLib context, while the two executors
 * take jobs off the main loop. A posted function travels as a heap copy that the source's destroy
 * notify frees, whether or not it ran. SerialExecutor shares its queue, idle slot and stop flag
 * with its thread under one mutex, and each change is followed by a wake-up. pumpUntil iterates a
 * context by hand until a condition holds.
 */
#include "app/core/event_loop.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/core/log.h"

namespace morvane {

namespace {

gboolean runPosted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  // An exception must not unwind through GLib's C frames: it is logged and the loop goes on.
  try {
    (*fn)();
  } catch (const std::exception& e) {
    logLine("CORE", std::string("a posted job failed: ") + e.what());
  } catch (...) {
    logLine("CORE", "a posted job failed");
  }
  return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

class PoolExecutor : public Executor {
 public:
  PoolExecutor() {
    GError* error = nullptr;
    // Up to four threads, not exclusive to this pool, so jobs may run side by side and finish out
    // of order.
    pool_ = g_thread_pool_new(&PoolExecutor::runJob, nullptr, 4, FALSE, &error);
    if (pool_ == nullptr) {
      logLine("CORE", std::string("cannot start the worker pool: ") + error->message);
      g_error_free(error);
    }
  }
  void execute(std::function<void()> job) override {
    g_thread_pool_push(pool_, new std::function<void()>(std::move(job)), nullptr);
  }

 private:
  static void runJob(gpointer data, gpointer) {
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
    (*job)();
  }
  GThreadPool* pool_ = nullptr;
};

}  // namespace

void postTo(GMainContext* context, std::function<void()> fn) {
  postTo(context, runPosted, new std::function<void()>(std::move(fn)), deletePosted);
}

void postTo(GMainContext* context, GSourceFunc fn, gpointer data, GDestroyNotify destroy) {
  GSource* source = g_idle_source_new();
  // Idle sources start at G_PRIORITY_DEFAULT_IDLE; raised to the default, posted work does not
  // wait behind every ordinary source.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, fn, data, destroy);
  if (context == nullptr) context = g_main_context_get_thread_default();
  g_source_attach(source, context);  // a null context means the global default one
  // The context holds its own reference once attached, so only the creator's is dropped here.
  g_source_unref(source);
}

Executor& backgroundExecutor() {
  static PoolExecutor* pool = new PoolExecutor();  // lives as long as the process
  return *pool;
}

struct SerialExecutor::Impl {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::function<void()> idleJob;
  Clock::time_point idleAt;
  bool stopping = false;
  std::thread thread;
};

SerialExecutor::SerialExecutor(const char* name) : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  impl->thread = std::thread([impl, label = std::string(name)] {
    // Linux limits a thread name to 15 characters plus the terminator and rejects a longer one.
    pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(impl->mutex);
        const auto ready = [impl] { return impl->stopping || !impl->jobs.empty(); };
        while (!ready()) {
          if (!impl->idleJob) {
            impl->wake.wait(lock);
          } else if (Impl::Clock::now() >= impl->idleAt) {
            break;
          } else {
            // Waking proves nothing by itself: the loop tests again, since a job, a stop or a new
            // idle time may have come.
            impl->wake.wait_until(lock, impl->idleAt);
          }
        }
        // Queued jobs go before the stop flag, which is how finish() drains the queue; the idle
        // job comes last and is dropped on stopping.
        if (!impl->jobs.empty()) {
          job = std::move(impl->jobs.front());
          impl->jobs.pop_front();
        } else if (impl->stopping) {
          return;
        } else {
          job = std::exchange(impl->idleJob, nullptr);
        }
      }
      // Runs with the mutex released, so a job may itself call execute() or executeWhenIdle().
      job();
    }
  });
}

SerialExecutor::~SerialExecutor() { finish(); }

void SerialExecutor::finish() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_one();
  // After the first join the thread is no longer joinable, so the destructor may follow an
  // explicit finish().
  if (impl_->thread.joinable()) impl_->thread.join();
}

void SerialExecutor::execute(std::function<void()> job) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->jobs.push_back(std::move(job));
  }
  impl_->wake.notify_one();
}

void SerialExecutor::executeWhenIdle(std::chrono::milliseconds after, std::function<void()> job) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->idleAt = Impl::Clock::now() + after;
    impl_->idleJob = std::move(job);
  }
  // The thread may be sleeping towards an older idle time, or with none at all, and must work out
  // its wait again.
  impl_->wake.notify_one();
}

bool SerialExecutor::isCurrentThread() const {
  return impl_->thread.get_id() == std::this_thread::get_id();
}

bool pumpUntil(const std::function<bool()>& predicate, int timeoutMs, GMainContext* context) {
  if (context == nullptr) context = g_main_context_get_thread_default();
  if (context == nullptr) context = g_main_context_default();
  // GLib's monotonic clock counts microseconds: 5000 ms becomes 5,000,000.
  const gint64 deadline = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
  while (!predicate()) {
    if (g_get_monotonic_time() > deadline) return false;
    // Does not block, so a predicate changed by another thread is noticed even when the context
    // has no events.
    if (!g_main_context_iteration(context, FALSE)) g_usleep(1000);
  }
  return true;
}

}  // namespace morvane
