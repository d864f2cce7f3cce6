// A terminal fixture pressed through the display as staff press it: a deliberate tap once what is
// drawn has been read, a tap a set time after the last one on the terminal's clock, and keys typed
// at a set pace.
#ifndef MORVANE_TESTS_UI_REAL_POINTER_REAL_POINTER_FIXTURE_H_
#define MORVANE_TESTS_UI_REAL_POINTER_REAL_POINTER_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/ui/screens/floor/floor_fixture.h"
#include "tests/ui/support/display_pointer.h"

namespace morvane::testing {

// The drifted double taps a button is given: each drift of a finger's second tap (either way along
// the button) and each gap of a hurried one.
struct DriftedTap {
  int drift;
  std::chrono::milliseconds gap;
};
inline constexpr DriftedTap kDriftedTaps[] = {{30, std::chrono::milliseconds(120)},
                                              {45, std::chrono::milliseconds(300)},
                                              {60, std::chrono::milliseconds(450)},
                                              {-45, std::chrono::milliseconds(800)}};

inline std::string describe(const DriftedTap& tap) {
  return std::to_string(tap.drift) + " px, " + std::to_string(tap.gap.count()) + " ms";
}

template <class Base>
class PressedAsStaff : public Base {
 protected:
  // A cashier's pace: a key every quarter second, the next field or control 0.3 s after the last.
  static constexpr std::chrono::milliseconds kKey{250};
  static constexpr std::chrono::milliseconds kNext{300};
  // The widget named `name` that is drawn now (a page beneath the top one keeps its widgets).
  Gtk::Widget* drawn(const std::string& name) {
    Gtk::Widget* found = nullptr;
    this->waitFor([&] {
      found = drawnBelow(*this->app_, name);
      return found != nullptr;
    });
    return found;
  }
  static Gtk::Widget* drawnBelow(Gtk::Widget& root, const std::string& name) {
    if (!root.get_mapped()) return nullptr;
    if (root.get_name() == name) return &root;
    for (GtkWidget* child : allChildren(root.gobj())) {
      if (auto* hit = drawnBelow(*Glib::wrap(child), name)) return hit;
    }
    return nullptr;
  }
  // A deliberate tap: what is drawn, scrolled to where it is seen, has stood long enough to be
  // read, then the finger comes down on it through the display.
  void tap(const std::string& name) {
    Gtk::Widget* widget = drawn(name);
    ASSERT_NE(widget, nullptr) << name << " is not drawn; shown: " << this->screenName();
    scrollIntoView(*widget);  // a person finds it first
    letItBeRead(*widget);
    lastTap_ = centreOf(*widget);
    displayTap(*widget);
  }
  // A tap `gap` after the last one on the terminal's clock, as quick taps come.
  void tapAfter(const std::string& name, std::chrono::milliseconds gap) {
    // What is drawn once the screen has drawn what the last press did (a row built again).
    waitNextFrame(*this->app_);
    Gtk::Widget* widget = drawn(name);
    ASSERT_NE(widget, nullptr) << name << " is not drawn; shown: " << this->screenName();
    this->clock_->advance(gap);
    lastTap_ = centreOf(*widget);
    displayTap(*widget);
  }
  // A tap `gap` after the last one on what that one brought elsewhere: further from it than the
  // second tap of a double tap lands.
  void tapElsewhereAfter(const std::string& name, std::chrono::milliseconds gap) {
    waitNextFrame(*this->app_);
    Gtk::Widget* widget = drawn(name);
    ASSERT_NE(widget, nullptr) << name << " is not drawn; shown: " << this->screenName();
    const Gdk::Point at = centreOf(*widget);
    EXPECT_GT(std::hypot(at.get_x() - lastTap_.get_x(), at.get_y() - lastTap_.get_y()),
              PressSettle::kSameSpot)
        << name << " lies where the last tap came down";
    tapAfter(name, gap);
  }
  // A committing control pressed elsewhere `gap` after what brought it: it has not stood its
  // second, says so, and the press is held.
  void heldAfter(const std::string& name, std::chrono::milliseconds gap) {
    tapElsewhereAfter(name, gap);
    Gtk::Widget* widget = drawn(name);
    ASSERT_NE(widget, nullptr) << name << " is not drawn; shown: " << this->screenName();
    EXPECT_FALSE(PressSettle::of(*widget)->live(*widget)) << name << " shows itself live";
  }
  // A finger's double tap: the first tap at the centre of `name` once it has been read, the second
  // `gap` later on the terminal's clock, `drift` px from the first along the button's longer side
  // (no further than a finger's width past its edge), on whatever the first tap brought there:
  // `brought`, when named, is waited for first.
  void doubleTapDrifted(const std::string& name, int drift, std::chrono::milliseconds gap,
                        const std::string& brought = {}) {
    doubleTapDrifted(name, drift, gap,
                     [&] { return brought.empty() || drawn(brought) != nullptr; });
  }
  // The same, the second tap once `broughtShown` holds (a page closed, say).
  void doubleTapDrifted(const std::string& name, int drift, std::chrono::milliseconds gap,
                        const std::function<bool()>& broughtShown) {
    Gtk::Widget* widget = drawn(name);
    ASSERT_NE(widget, nullptr) << name << " is not drawn; shown: " << this->screenName();
    scrollIntoView(*widget);
    letItBeRead(*widget);
    const int width = widget->get_allocated_width(), height = widget->get_allocated_height();
    const bool wide = width >= height;
    const int room = (wide ? width : height) / 2 + static_cast<int>(PressSettle::kSameSpot) - 4;
    const int step = drift < 0 ? -std::min(-drift, room) : std::min(drift, room);
    const Gdk::Point first = screenCentreOf(*widget);
    const Gdk::Point second(first.get_x() + (wide ? step : 0), first.get_y() + (wide ? 0 : step));
    lastTap_ = centreOf(*widget);
    displayTapAt(first);
    ASSERT_TRUE(this->waitFor(broughtShown)) << "what the tap on " << name << " brings never came";
    waitNextFrame(*this->app_);
    this->clock_->advance(gap);
    displayTapAt(second);
    waitNextFrame(*this->app_);
  }
  // Keys typed into what has the focus, `gap` apart on the terminal's clock.
  void typeAt(const std::string& text, std::chrono::milliseconds gap) {
    for (gunichar ch : Glib::ustring(text)) {
      waitNextFrame(*this->app_);
      this->clock_->advance(gap);
      auto* window = dynamic_cast<Gtk::Window*>(this->app_->get_toplevel());
      ASSERT_NE(window, nullptr);
      pressKey(*window, gdk_unicode_to_keyval(ch));
    }
  }
  // Every sheet and dialog closed, as their own way out would.
  void closeSheets() {
    while (this->modals() > 0) dynamic_cast<OverlayHost&>(*this->app_).closeTop(std::nullopt);
    waitNextFrame(*this->app_);
  }
  bool tabSelected(const std::string& name) { return styled(name, "selected"); }
  bool on(const std::string& screen) {
    return this->waitFor([&] { return this->screenName() == screen; });
  }
  bool styled(const std::string& name, const std::string& styleClass) {
    Gtk::Widget* widget = drawn(name);
    return widget != nullptr && widget->get_style_context()->has_class(styleClass);
  }

 private:
  // The centre of `widget` in its window, where a tap on it comes down.
  static Gdk::Point centreOf(Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(*widget.get_toplevel(), widget.get_allocated_width() / 2,
                                 widget.get_allocated_height() / 2, x, y);
    return {x, y};
  }

  Gdk::Point lastTap_;
};

using RealPointerFixture = PressedAsStaff<DemoCafeFloorFixture>;

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_REAL_POINTER_REAL_POINTER_FIXTURE_H_
