// Tells a coroutine whether the widget it started from still exists after a co_await: a screen
// checks it before it touches its widgets, sets shared state or navigates.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_ALIVE_GUARD_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_ALIVE_GUARD_H_

#include <gtkmm.h>

#include <memory>

namespace morvane {

class AliveGuard {
 public:
  explicit AliveGuard(Gtk::Widget& widget);
  // False once the widget has been destroyed.
  bool alive() const { return *alive_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_ALIVE_GUARD_H_
