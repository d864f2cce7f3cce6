// Follows a widget's allocated width for a layout that depends on it (a number of columns): after
// each allocation, on the loop's next turn, since laying out again inside an allocation would
// start another, the callback gets the width last allocated.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_WIDTH_FOLLOWER_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_WIDTH_FOLLOWER_H_

#include <gtkmm.h>

#include <functional>
#include <utility>

namespace morvane {

class WidthFollower {
 public:
  WidthFollower(Gtk::Widget& widget, std::function<void(int)> onWidth)
      : onWidth_(std::move(onWidth)) {
    allocated_ = widget.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
      width_ = allocation.get_width();
      if (idle_.connected()) return;
      idle_ = Glib::signal_idle().connect([this] {
        onWidth_(width_);
        return false;
      });
    });
  }
  ~WidthFollower() {
    allocated_.disconnect();
    idle_.disconnect();
  }
  WidthFollower(const WidthFollower&) = delete;
  WidthFollower& operator=(const WidthFollower&) = delete;

 private:
  std::function<void(int)> onWidth_;
  int width_ = 0;
  sigc::connection allocated_;
  sigc::connection idle_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_WIDTH_FOLLOWER_H_
