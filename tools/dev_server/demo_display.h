// The customer display's scene: no till sends on "CustomerDisplayChannel" to the demo server, so
// it plays an order of its own there, over and over: the order grows a line at a time, is paid,
// and the display rests on its welcome page for a while before the next one. Each step is one
// message of the kind the display reads ("cart_update" with the order as "transaction",
// "payment_complete"), or a pause.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_DISPLAY_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_DISPLAY_H_

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class DemoDisplayScene {
 public:
  static constexpr const char* kChannel = "CustomerDisplayChannel";

  // The message of the step after `step` (none for a pause); steps repeat after steps().
  static std::optional<nlohmann::json> message(int step);
  static int steps();

  // Broadcasts the next step's message, if any, and moves on.
  void advance(DevServer& server);
  int step() const { return step_; }

 private:
  int step_ = 0;
};

// A scene that advances itself every `every` on the default main context, for the life of the
// returned object.
class DemoDisplayTimer {
 public:
  DemoDisplayTimer(DevServer& server, std::chrono::milliseconds every);
  ~DemoDisplayTimer();
  DemoDisplayTimer(const DemoDisplayTimer&) = delete;
  DemoDisplayTimer& operator=(const DemoDisplayTimer&) = delete;

 private:
  static int onTick(void* self);
  DevServer& server_;
  DemoDisplayScene scene_;
  unsigned source_ = 0;
};

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_DISPLAY_H_
