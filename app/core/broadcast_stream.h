// A broadcast stream: values and errors go, synchronously and in order, to every current listener;
// closing it tells them it is done and ends every subscription.
#ifndef MORVANE_APP_CORE_BROADCAST_STREAM_H_
#define MORVANE_APP_CORE_BROADCAST_STREAM_H_

#include <functional>
#include <string>
#include <utility>

#include "app/core/state_notifier.h"

namespace morvane {

template <typename T>
class BroadcastStream {
 public:
  using OnData = std::function<void(const T&)>;
  using OnError = std::function<void(const std::string&)>;
  using OnDone = std::function<void()>;

  // Listening to a closed stream only reports done.
  Subscription listen(OnData onData, OnError onError = {}, OnDone onDone = {}) {
    if (closed_) {
      if (onDone) onDone();
      return {};
    }
    return listeners_.add([onData = std::move(onData), onError = std::move(onError),
                           onDone = std::move(onDone)](const Event& event) {
      switch (event.kind) {
        case Event::kData:
          if (onData) onData(*event.value);
          break;
        case Event::kError:
          if (onError) onError(*event.error);
          break;
        case Event::kDone:
          if (onDone) onDone();
          break;
      }
    });
  }

  void add(const T& value) {
    if (!closed_) listeners_.notify(Event{Event::kData, &value, nullptr});
  }
  void addError(const std::string& error) {
    if (!closed_) listeners_.notify(Event{Event::kError, nullptr, &error});
  }
  void close() {
    if (closed_) return;
    closed_ = true;
    listeners_.notify(Event{Event::kDone, nullptr, nullptr});
    listeners_ = {};
  }

  bool isClosed() const { return closed_; }
  std::size_t listenerCount() const { return listeners_.size(); }

 private:
  struct Event {
    enum Kind { kData, kError, kDone } kind;
    const T* value;
    const std::string* error;
  };
  ListenerList<const Event&> listeners_;
  bool closed_ = false;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_BROADCAST_STREAM_H_
