#include "tests/ui/support/ui_test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define MORVANE_PRINTS_STACKS 1
#endif
#endif

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include "app/core/event_loop.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/defunct_states.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/ui/support/accessibility_reader.h"

namespace morvane::testing {
namespace {

// A GLib critical or warning is a fault of the program (an object used after it was freed, a
// widget asked for what it cannot give, a handler disconnected twice), not noise: a line names the
// case it came in, and where MORVANE_FATAL_CRITICALS is set it ends the run.
void logNamingTheCase(const gchar* domain, GLogLevelFlags level, const gchar* message,
                      gpointer data) {
  if ((level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) != 0) {
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
      fmt::print(stderr, "[ FATAL    ] in {}.{}:\n", test->test_suite_name(), test->name());
    }
#ifdef MORVANE_PRINTS_STACKS
    // Where it came from: a critical seen once on a loaded machine must be findable from its log.
    __sanitizer_print_stack_trace();
#endif
  }
  g_log_default_handler(domain, level, message, data);
}

class GtkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_log_set_default_handler(&logNamingTheCase, nullptr);
    if (g_getenv("MORVANE_FATAL_CRITICALS") != nullptr) {
      g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL |
                                                         G_LOG_LEVEL_WARNING));
    }
    // As the terminal's runner does (runner/main.cc): no GL stack for a toolkit that draws with
    // Cairo.
    g_setenv("GDK_GL", "disable", FALSE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "the widget tests need a display";
    watchAccessibilityRelisting();
    // Another program's tool on the shared accessibility bus can make the bridge start its list
    // before this program reads anything: it is watched from the moment it exists.
    g_timeout_add(
        50,
        [](gpointer) -> gboolean {
          watchAccessibilityRelisting();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
    Gtk::Main::init_gtkmm_internals();
    // As the app's entry does before its first screen.
    answerDefunctStates();
    // Stable text rendering whatever the machine's settings.
    if (auto settings = Gtk::Settings::get_default()) {
      settings->property_gtk_enable_animations() = false;
    }
  }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

}  // namespace

void pump() {
  for (int quiet = 0; quiet < 3; ++quiet) {
    while (Gtk::Main::events_pending()) {
      Gtk::Main::iteration(false);
      quiet = 0;
    }
  }
}

bool waitUntil(const std::function<bool()>& done) {
  if (pumpUntil(done, kWaitCeilingMs)) return true;
  // A wait that runs out is a failure even where the caller would go on: a check that waits for
  // what must not come costs every run the whole ceiling, and a state that never came is a fault.
  ADD_FAILURE() << "a wait ran out its " << kWaitCeilingMs / 1000
                << " s ceiling: what it waited for never came";
  return false;
}

void waitLaidOut(Gtk::Widget& widget) {
  EXPECT_TRUE(waitUntil([&widget] {
    pump();
    return widget.get_allocated_width() > 1 && widget.get_allocated_height() > 1;
  })) << widget.get_name().raw()
      << " was never laid out";
  pump();
}

void waitNextFrame(Gtk::Widget& widget) {
  pump();
  auto* toplevel = widget.get_toplevel();
  bool painted = false;
  auto connection =
      toplevel->get_frame_clock()->signal_paint().connect([&painted] { painted = true; });
  toplevel->queue_draw();
  EXPECT_TRUE(waitUntil([&painted] { return painted; })) << "no frame was painted";
  connection.disconnect();
  pump();
}

Gtk::Widget* findByName(Gtk::Widget& root, const Glib::ustring& name) {
  if (root.get_name() == name) return &root;
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (container == nullptr) return nullptr;
  for (auto* child : container->get_children()) {
    if (auto* found = findByName(*child, name)) return found;
  }
  return nullptr;
}

std::string describeWidget(GtkWidget* widget, const std::string& path) {
  std::string text;
  if (GTK_IS_LABEL(widget)) {
    text = gtk_label_get_text(GTK_LABEL(widget));
  } else if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) != nullptr) {
    text = gtk_button_get_label(GTK_BUTTON(widget));
  } else if (GTK_IS_ENTRY(widget)) {
    text = gtk_entry_get_text(GTK_ENTRY(widget));
  }
  const std::string name = gtk_widget_get_name(widget);
  std::string who;
  if (name != G_OBJECT_TYPE_NAME(widget)) {
    who = "'" + name + "'";
  } else if (AtkObject* accessible = gtk_widget_get_accessible(widget);
             accessible != nullptr && atk_object_get_name(accessible) != nullptr &&
             *atk_object_get_name(accessible) != '\0' && text.empty()) {
    who = std::string("'") + atk_object_get_name(accessible) + "'";
  } else {
    who = path;
  }
  if (!text.empty()) who += " \"" + text + "\"";
  return who;
}

std::string unreachable(Gtk::Widget& widget) {
  GtkWidget* self = widget.gobj();
  const std::string who = describeWidget(self, G_OBJECT_TYPE_NAME(self));
  if (!widget.get_mapped()) {
    return who + (widget.get_visible() ? " is not drawn (something holding it is hidden or on a "
                                         "page not shown)"
                                       : " is hidden");
  }
  const int width = widget.get_allocated_width(), height = widget.get_allocated_height();
  if (width <= 1 || height <= 1) {
    return fmt::format("{} has no size (drawn {}x{})", who, width, height);
  }
  GtkWidget* top = gtk_widget_get_toplevel(self);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(self, top, width / 2, height / 2, &x, &y);
  GtkWidget* hit = widgetAt(top, x, y);
  if (hit == nullptr) {
    return fmt::format("{} has its centre outside the window ({},{})", who, x, y);
  }
  if (hit != self && !gtk_widget_is_ancestor(hit, self)) {
    return who + " is covered by " + describeWidget(hit, G_OBJECT_TYPE_NAME(hit));
  }
  return {};
}

void scrollIntoView(Gtk::Widget& widget) {
  for (Gtk::Widget* above = widget.get_parent(); above != nullptr; above = above->get_parent()) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(above);
    if (scroller == nullptr) continue;
    int x = 0, y = 0;
    if (!widget.translate_coordinates(*scroller, 0, 0, x, y)) continue;
    auto centre = [](Glib::RefPtr<Gtk::Adjustment> adjustment, int at, int size, int shown) {
      const double wanted = adjustment->get_value() + at + size / 2.0 - shown / 2.0;
      adjustment->set_value(std::clamp(wanted, adjustment->get_lower(),
                                       adjustment->get_upper() - adjustment->get_page_size()));
    };
    centre(scroller->get_vadjustment(), y, widget.get_allocated_height(),
           scroller->get_allocated_height());
    centre(scroller->get_hadjustment(), x, widget.get_allocated_width(),
           scroller->get_allocated_width());
  }
  pump();
}

::testing::AssertionResult reachable(Gtk::Widget& widget) {
  // What was just shown is drawn on the next frames; a person acts once it is there.
  std::string why = unreachable(widget);
  if (!why.empty() && widget.get_mapped()) {
    scrollIntoView(widget);
    why = unreachable(widget);
  }
  if (!why.empty()) {
    waitUntil([&] {
      pump();
      why = unreachable(widget);
      if (!why.empty() && widget.get_mapped()) scrollIntoView(widget);
      return why.empty();
    });
  }
  if (why.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a person could not reach it: " << why;
}

std::vector<std::string> shownLabels(Gtk::Widget& root) {
  std::vector<std::string> texts;
  if (!root.get_visible()) return texts;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) texts.push_back(label->get_text());
  if (auto* stack = dynamic_cast<Gtk::Stack*>(&root)) {
    if (auto* page = stack->get_visible_child()) return shownLabels(*page);
    return texts;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      auto more = shownLabels(*child);
      texts.insert(texts.end(), more.begin(), more.end());
    }
  }
  return texts;
}

namespace {

// The widget named `name` a person would act on: the first one drawn, else the first one. A list
// being rebuilt still holds its departing rows for a moment, and a page beneath holds its own.
template <typename T>
T* findShown(Gtk::Widget& root, const Glib::ustring& name) {
  T* first = nullptr;
  std::function<bool(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
    if (widget.get_name() == name) {
      if (auto* found = dynamic_cast<T*>(&widget)) {
        if (first == nullptr) first = found;
        if (widget.get_mapped()) {
          first = found;
          return true;
        }
      }
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (auto* child : container->get_children()) {
        if (visit(*child)) return true;
      }
    }
    return false;
  };
  visit(root);
  return first;
}

// The widget named `name` once a person could act on it, looked up afresh on each frame (a list
// rebuilt under the test replaces its rows); null, with the test failed, when it never is.
template <typename T>
T* findReachable(Gtk::Widget& root, const Glib::ustring& name, const char* doing) {
  T* widget = findShown<T>(root, name);
  if (widget != nullptr && unreachable(*widget).empty()) return widget;
  waitUntil([&] {
    pump();
    widget = findShown<T>(root, name);
    if (widget == nullptr) return false;
    if (!unreachable(*widget).empty() && widget->get_mapped()) scrollIntoView(*widget);
    return unreachable(*widget).empty();
  });
  if (widget == nullptr) {
    ADD_FAILURE() << "nothing named " << name.raw() << " to " << doing;
  } else if (const std::string why = unreachable(*widget); !why.empty()) {
    ADD_FAILURE() << "a person could not reach it: " << why << " (" << doing << ")";
    widget = nullptr;
  }
  return widget;
}

}  // namespace

void click(Gtk::Widget& root, const Glib::ustring& name) {
  auto* button = findReachable<Gtk::Button>(root, name, "click");
  if (button == nullptr) return;
  button->clicked();
  pump();
}

void scrollAreaIntoView(Gtk::Widget& widget, const Gdk::Rectangle& area) {
  for (Gtk::Widget* above = widget.get_parent(); above != nullptr; above = above->get_parent()) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(above);
    if (scroller == nullptr) continue;
    int x = 0, y = 0;
    if (!widget.translate_coordinates(*scroller, area.get_x(), area.get_y(), x, y)) continue;
    auto centre = [](Glib::RefPtr<Gtk::Adjustment> adjustment, int at, int size, int shown) {
      const double wanted = adjustment->get_value() + at + size / 2.0 - shown / 2.0;
      adjustment->set_value(std::clamp(wanted, adjustment->get_lower(),
                                       adjustment->get_upper() - adjustment->get_page_size()));
    };
    centre(scroller->get_vadjustment(), y, area.get_height(), scroller->get_allocated_height());
    centre(scroller->get_hadjustment(), x, area.get_width(), scroller->get_allocated_width());
  }
  pump();
}

namespace {

// Whether `window` takes a pointer event at (x, y) of its own: a pass-through window (an overlay
// child that lets input through) only where one of its own children takes it.
bool takesPointAt(GdkWindow* window, double x, double y) {
  if (x < 0 || y < 0 || x >= gdk_window_get_width(window) || y >= gdk_window_get_height(window)) {
    return false;
  }
  if (!gdk_window_get_pass_through(window)) return true;
  bool taken = false;
  GList* children = gdk_window_get_children(window);
  for (GList* l = children; l != nullptr && !taken; l = l->next) {
    auto* child = GDK_WINDOW(l->data);
    if (!gdk_window_is_visible(child)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(child, &cx, &cy);
    taken = takesPointAt(child, x - cx, y - cy);
  }
  g_list_free(children);
  return taken;
}

// Where the display delivers a button event at (x, y) of the top-level `window`, the way GDK
// finds it: down through the mapped child windows, topmost first, to the deepest one under the
// point; then up again to the first that listens for button presses. (x, y) become that window's
// coordinates. Null when the point is outside the window.
GdkWindow* buttonWindowAt(GdkWindow* window, double& x, double& y) {
  if (!takesPointAt(window, x, y)) return nullptr;
  for (bool deeper = true; deeper;) {
    deeper = false;
    GList* children = gdk_window_get_children(window);
    for (GList* l = children; l != nullptr; l = l->next) {
      auto* child = GDK_WINDOW(l->data);
      if (!gdk_window_is_visible(child)) continue;
      int cx = 0, cy = 0;
      gdk_window_get_position(child, &cx, &cy);
      if (takesPointAt(child, x - cx, y - cy)) {
        window = child;
        x -= cx;
        y -= cy;
        deeper = true;
        break;
      }
    }
    g_list_free(children);
  }
  while ((gdk_window_get_events(window) & GDK_BUTTON_PRESS_MASK) == 0 &&
         gdk_window_get_window_type(window) == GDK_WINDOW_CHILD) {
    int cx = 0, cy = 0;
    gdk_window_get_position(window, &cx, &cy);
    x += cx;
    y += cy;
    window = gdk_window_get_parent(window);
  }
  return window;
}

// The centre of `widget` in the coordinates of its top-level window.
std::pair<int, int> centreInWindow(Gtk::Widget& widget) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget.gobj(), gtk_widget_get_toplevel(widget.gobj()),
                                   widget.get_allocated_width() / 2,
                                   widget.get_allocated_height() / 2, &x, &y);
  return {x, y};
}

// When an event put on `window`'s queue now was given: on the clock of the window's press rule (a
// fake clock in a test), as the display stamps it.
guint32 stampFor(GdkWindow* window) {
  gpointer owner = nullptr;
  gdk_window_get_user_data(window, &owner);
  if (owner != nullptr && GTK_IS_WIDGET(owner)) {
    if (PressSettle* rule = PressSettle::of(*Glib::wrap(GTK_WIDGET(owner)))) {
      return eventTime(rule->clock().now());
    }
  }
  return static_cast<guint32>(g_get_monotonic_time() / 1000);
}

// Puts a press or release of the first button at (x, y) of `window` on the event queue, as the
// pointer would: the toolkit delivers it to the widget owning `window` and up from there.
void putButton(GdkWindow* window, double x, double y, GdkEventType type,
               std::optional<guint32> time = std::nullopt) {
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = time ? *time : stampFor(window);
  event->button.x = x;
  event->button.y = y;
  event->button.button = GDK_BUTTON_PRIMARY;
  event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  int rootX = 0, rootY = 0;
  gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &rootX, &rootY);
  event->button.x_root = rootX;
  event->button.y_root = rootY;
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gdk_event_put(event);
  gdk_event_free(event);
}

// The window a press at (x, y) of the top level holding `widget` goes to, with the point in its
// coordinates; null (the test failed, naming `what`) when the point lies outside the window.
GdkWindow* pressTarget(Gtk::Widget& widget, int x, int y, double& wx, double& wy,
                       const std::string& what) {
  GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
  GdkWindow* window = gtk_widget_get_window(top);
  wx = x;
  wy = y;
  GdkWindow* target = window == nullptr ? nullptr : buttonWindowAt(window, wx, wy);
  if (target == nullptr) {
    ADD_FAILURE() << "a person could not press " << what << ": its centre (" << x << "," << y
                  << ") lies outside the window";
  }
  return target;
}

// Waits until `widget` is drawn and its centre is in view; false (the test failed) when it never
// is.
bool centreScrolledAway(Gtk::Widget& widget) {
  for (Gtk::Widget* above = widget.get_parent(); above != nullptr; above = above->get_parent()) {
    if (dynamic_cast<Gtk::ScrolledWindow*>(above) == nullptr) continue;
    int x = 0, y = 0;
    if (!widget.translate_coordinates(*above, widget.get_allocated_width() / 2,
                                      widget.get_allocated_height() / 2, x, y)) {
      continue;
    }
    if (x < 0 || y < 0 || x >= above->get_allocated_width() || y >= above->get_allocated_height()) {
      return true;
    }
  }
  return false;
}

bool waitDrawn(Gtk::Widget& widget, const char* doing) {
  auto centreShown = [&widget] {
    if (!widget.get_mapped() || widget.get_allocated_width() <= 1 ||
        widget.get_allocated_height() <= 1) {
      return false;
    }
    auto* top = widget.get_toplevel();
    const auto [x, y] = centreInWindow(widget);
    return x >= 0 && y >= 0 && x < top->get_allocated_width() && y < top->get_allocated_height();
  };
  // A person scrolls to what lies out of view, and taps what is drawn there.
  auto scrollToIt = [&widget] {
    if (widget.get_mapped() && centreScrolledAway(widget)) scrollIntoView(widget);
  };
  pump();
  scrollToIt();
  if (centreShown()) return true;
  waitUntil([&] {
    pump();
    scrollToIt();
    return centreShown();
  });
  if (centreShown()) return true;
  GtkWidget* self = widget.gobj();
  ADD_FAILURE() << "a person could not " << doing << " "
                << describeWidget(self, G_OBJECT_TYPE_NAME(self))
                << ": it is not drawn, has no size or lies outside the window";
  return false;
}

}  // namespace

std::string unreachableAt(Gtk::Widget& widget, const Gdk::Rectangle& area) {
  GtkWidget* self = widget.gobj();
  const std::string who = describeWidget(self, G_OBJECT_TYPE_NAME(self)) +
                          fmt::format(" at {},{} {}x{}", area.get_x(), area.get_y(),
                                      area.get_width(), area.get_height());
  if (!widget.get_mapped()) return who + " is not drawn";
  if (area.get_width() <= 1 || area.get_height() <= 1) return who + " has no size";
  GtkWidget* top = gtk_widget_get_toplevel(self);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(self, top, area.get_x() + area.get_width() / 2,
                                   area.get_y() + area.get_height() / 2, &x, &y);
  GtkWidget* hit = widgetAt(top, x, y);
  if (hit == nullptr) return fmt::format("{} has its centre outside the window ({},{})", who, x, y);
  if (hit != self && !gtk_widget_is_ancestor(hit, self)) {
    return who + " is covered by " + describeWidget(hit, G_OBJECT_TYPE_NAME(hit));
  }
  return {};
}

void pressAt(Gtk::Widget& widget, const Gdk::Rectangle& area, const std::string& what) {
  std::string why = unreachableAt(widget, area);
  if (!why.empty()) {
    waitUntil([&] {
      pump();
      if (widget.get_mapped()) scrollAreaIntoView(widget, area);
      why = unreachableAt(widget, area);
      return why.empty();
    });
  }
  if (!why.empty()) {
    ADD_FAILURE() << "a person could not press " << what << ": " << why;
    return;
  }
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget.gobj(), gtk_widget_get_toplevel(widget.gobj()),
                                   area.get_x() + area.get_width() / 2,
                                   area.get_y() + area.get_height() / 2, &x, &y);
  double wx = 0, wy = 0;
  GdkWindow* target = pressTarget(widget, x, y, wx, wy, what);
  if (target == nullptr) return;
  putButton(target, wx, wy, GDK_BUTTON_PRESS);
  putButton(target, wx, wy, GDK_BUTTON_RELEASE);
  pump();
}

guint32 eventTime(Clock::TimePoint at) {
  return static_cast<guint32>(
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

void queueTapAt(Gtk::Widget& widget, int x, int y, guint32 time) {
  double wx = 0, wy = 0;
  GdkWindow* target = pressTarget(widget, x, y, wx, wy, "the spot");
  if (target == nullptr) return;
  putButton(target, wx, wy, GDK_BUTTON_PRESS, time);
  putButton(target, wx, wy, GDK_BUTTON_RELEASE, time + 60);
}

namespace {

// The person reads the screen for the settle time before pressing `widget`.
void readBeforePressing(Gtk::Widget& widget, FakeClock& clock) {
  waitNextFrame(widget);
  const std::size_t fired = clock.firedTimers();
  clock.advance(PressSettle::kSettle);
  pump();
  if (clock.firedTimers() == fired) return;
  // That second set something going by itself (a banner's kept room closing, a timer's regroup):
  // it is drawn first, and where it moved what the finger aims at, read for as long again.
  waitNextFrame(widget);
  PressSettle* guard = PressSettle::of(widget);
  if (guard == nullptr || guard->aimable(widget)) return;
  clock.advance(PressSettle::kAimed);
  pump();
  waitNextFrame(widget);
}

}  // namespace

void tapTwiceAt(Gtk::Widget& widget, const Gdk::Rectangle& area, FakeClock& clock,
                std::chrono::milliseconds gap, const std::string& what,
                const std::function<bool()>& firstDone) {
  // The first tap is aimed at what the person has read: it has stood there a while.
  readBeforePressing(widget, clock);
  pressAt(widget, area, "the first tap on " + what);
  if (firstDone) {
    EXPECT_TRUE(waitUntil([&] {
      pump();
      return firstDone();
    })) << "the first tap on "
        << what << " did not do its work";
  }
  waitNextFrame(widget);  // drawn as the screen draws it, a frame after the press
  clock.advance(gap);
  pump();
  pressAt(widget, area, "the second tap where " + what + " was");
  pump();
}

void pressAfter(Gtk::Widget& root, const std::string& name, FakeClock& clock,
                std::chrono::milliseconds gap) {
  Gtk::Widget* widget = nullptr;
  waitUntil([&] {
    pump();
    widget = findByName(root, name);
    return widget != nullptr && widget->get_mapped() && widget->get_allocated_height() > 1;
  });
  if (widget == nullptr || !widget->get_mapped()) {
    ADD_FAILURE() << "nothing named " << name << " is drawn to press";
    return;
  }
  waitNextFrame(root);
  clock.advance(gap);
  pump();
  pressAt(*widget,
          Gdk::Rectangle(0, 0, widget->get_allocated_width(), widget->get_allocated_height()),
          name);
}

namespace {
FakeClock* pressClock = nullptr;
}  // namespace

void setPressClock(FakeClock* clock) { pressClock = clock; }

FakeClock* currentPressClock() { return pressClock; }

void letItBeRead(Gtk::Widget& widget) {
  if (pressClock == nullptr) return;
  readBeforePressing(widget, *pressClock);
}

void pointerTap(Gtk::Widget& widget) {
  if (!waitDrawn(widget, "tap")) return;
  letItBeRead(widget);
  const auto [x, y] = centreInWindow(widget);
  double wx = 0, wy = 0;
  GdkWindow* target = pressTarget(widget, x, y, wx, wy, "tap it");
  if (target == nullptr) return;
  putButton(target, wx, wy, GDK_BUTTON_PRESS);
  putButton(target, wx, wy, GDK_BUTTON_RELEASE);
  pump();
}

void pointerLongPress(Gtk::Widget& widget) {
  if (!waitDrawn(widget, "long-press")) return;
  letItBeRead(widget);
  const auto [x, y] = centreInWindow(widget);
  double wx = 0, wy = 0;
  GdkWindow* target = pressTarget(widget, x, y, wx, wy, "long-press it");
  if (target == nullptr) return;
  gint holdMs = 500;
  g_object_get(gtk_settings_get_for_screen(widget.get_screen()->gobj()), "gtk-long-press-time",
               &holdMs, nullptr);
  // Held down while the loop runs, as a finger stays on the glass: the gesture's own timer fires.
  g_object_ref(target);
  putButton(target, wx, wy, GDK_BUTTON_PRESS);
  // The hold is timed from when the gesture has the press: on a busy machine the press waits in
  // the queue, and a hold timed from before would let go before the gesture's own timer.
  pump();
  bool held = false;
  Glib::signal_timeout().connect(
      [&held] {
        held = true;
        return false;
      },
      static_cast<unsigned>(holdMs) + 200);
  while (!held) g_main_context_iteration(nullptr, TRUE);
  putButton(target, wx, wy, GDK_BUTTON_RELEASE);
  g_object_unref(target);
  pump();
}

void pointerSwipe(Gtk::Widget& widget, int dx) {
  if (!waitDrawn(widget, "swipe")) return;
  letItBeRead(widget);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget.gobj(), gtk_widget_get_toplevel(widget.gobj()),
                                   std::max(widget.get_allocated_width() - 24, 1),
                                   widget.get_allocated_height() / 2, &x, &y);
  double wx = 0, wy = 0;
  GdkWindow* target = pressTarget(widget, x, y, wx, wy, "swipe it");
  if (target == nullptr) return;
  g_object_ref(target);
  putButton(target, wx, wy, GDK_BUTTON_PRESS);
  pump();
  constexpr int kSteps = 10;
  for (int step = 1; step <= kSteps; ++step) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(target));
    event->motion.send_event = TRUE;
    event->motion.time = stampFor(target);
    event->motion.x = wx + static_cast<double>(dx) * step / kSteps;
    event->motion.y = wy;
    event->motion.state = GDK_BUTTON1_MASK;
    int rootX = 0, rootY = 0;
    gdk_window_get_root_coords(target, static_cast<int>(event->motion.x), static_cast<int>(wy),
                               &rootX, &rootY);
    event->motion.x_root = rootX;
    event->motion.y_root = rootY;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target))));
    gdk_event_put(event);
    gdk_event_free(event);
    pump();
  }
  putButton(target, wx + dx, wy, GDK_BUTTON_RELEASE);
  g_object_unref(target);
  pump();
}

Gtk::Widget* pointerTarget(Gtk::Widget& widget) {
  if (!widget.get_mapped()) return nullptr;
  const auto [x, y] = centreInWindow(widget);
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget.gobj()));
  double wx = x, wy = y;
  GdkWindow* target = window == nullptr ? nullptr : buttonWindowAt(window, wx, wy);
  if (target == nullptr) return nullptr;
  gpointer owner = nullptr;
  gdk_window_get_user_data(target, &owner);
  return owner == nullptr ? nullptr : Glib::wrap(GTK_WIDGET(owner));
}

void enterText(Gtk::Widget& root, const Glib::ustring& name, const Glib::ustring& text) {
  auto* entry = findReachable<Gtk::Entry>(root, name, "type into");
  if (entry == nullptr) return;
  entry->set_text(text);
  pump();
}

namespace {

// The key that types `keyval` on the display's keyboard, as the keyboard reports it (the toolkit's
// key bindings, such as Enter activating a field, look keys up by it); a code derived from the
// keyval for one the keyboard has no key for.
guint16 keycodeOf(GdkDisplay* display, guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 code = static_cast<guint16>(keyval & 0xFFFF);
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                        &count) &&
      count > 0) {
    code = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  return code;
}

bool sendKey(Gtk::Window& window, guint keyval, GdkEventType type) {
  GdkEvent* event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.hardware_keycode = keycodeOf(gdk_window_get_display(event->key.window), keyval);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(
                                  gdk_window_get_display(event->key.window))));
  const bool handled = gtk_widget_event(GTK_WIDGET(window.gobj()), event);
  gdk_event_free(event);
  return handled;
}

}  // namespace

bool pressKey(Gtk::Window& window, guint keyval) {
  const bool handled = sendKey(window, keyval, GDK_KEY_PRESS);
  sendKey(window, keyval, GDK_KEY_RELEASE);
  pump();
  return handled;
}

bool typeKeys(Gtk::Window& window, const std::string& text, bool enter) {
  if (auto* focus = window.get_focus(); focus != nullptr && (dynamic_cast<Gtk::Entry*>(focus) ||
                                                             dynamic_cast<Gtk::TextView*>(focus))) {
    EXPECT_TRUE(reachable(*focus)) << "typing \"" << text << "\"";
  }
  for (gunichar ch : Glib::ustring(text)) pressKey(window, gdk_unicode_to_keyval(ch));
  return enter && pressKey(window, GDK_KEY_Return);
}

TestWindow::TestWindow(int width, int height) : window_(std::make_unique<Gtk::Window>()) {
  window_->set_default_size(width, height);
  window_->set_size_request(width, height);
  window_->set_resizable(false);
}

TestWindow::~TestWindow() {
  window_->hide();
  pump();
}

void TestWindow::close() {
  if (Gtk::Widget* child = window_->get_child()) {
    window_->remove();
    readyForRelease(*child);
  }
  window_->hide();
  pump();
}

void TestWindow::resize(int width, int height) {
  // A window that cannot be resized takes what its content would like; a display of that size
  // gives a resizable one its size unless the content's minimum needs more. A new window is the
  // one way GTK lets a shown window drop its old size.
  Gtk::Widget* child = window_->get_child();
  if (child != nullptr) window_->remove();
  window_->hide();
  window_ = std::make_unique<Gtk::Window>();
  window_->set_default_size(width, height);
  window_->set_size_request(width, height);
  if (child == nullptr) return;
  if (showAll_) {
    show(*child);
  } else {
    present(*child);
  }
}

void TestWindow::show(Gtk::Widget& child) {
  showAll_ = true;
  window_->add(child);
  window_->show_all();
  showWindow();
}

void TestWindow::present(Gtk::Widget& root) {
  showAll_ = false;
  window_->add(root);
  root.show();
  window_->show();
  showWindow();
}

void TestWindow::showWindow() {
  waitUntil([this] {
    pump();
    return window_->get_mapped() && window_->get_allocated_width() > 1;
  });
  pump();
}

Color pixelAt(Gtk::Widget& widget, int x, int y) {
  // A resize still queued (a tile that just changed its mark) makes GTK refuse to draw: lay the
  // window out now, as its next frame would.
  if (auto* top = dynamic_cast<Gtk::Container*>(widget.get_toplevel())) {
    gtk_container_check_resize(top->gobj());
  }
  const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
  EXPECT_TRUE(x >= 0 && y >= 0 && x < w && y < h)
      << "pixel " << x << "," << y << " outside " << w << "x" << h;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  {
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(widget.gobj(), cr->cobj());
  }
  surface->flush();
  const auto* row = surface->get_data() + static_cast<std::ptrdiff_t>(y) * surface->get_stride();
  return Color{reinterpret_cast<const std::uint32_t*>(row)[x]};
}

Color pixelAt(Gtk::Widget& root, Gtk::Widget& target, int x, int y) {
  int rx = 0, ry = 0;
  EXPECT_TRUE(target.translate_coordinates(root, x, y, rx, ry)) << "not inside the root";
  return pixelAt(root, rx, ry);
}

Color blend(Color top, Color over) {
  const double a = top.alpha() / 255.0;
  auto mix = [a](int t, int o) { return static_cast<std::uint32_t>(t * a + o * (1 - a) + 0.5); };
  return Color{0xFF000000u | (mix(top.red(), over.red()) << 16) |
               (mix(top.green(), over.green()) << 8) | mix(top.blue(), over.blue())};
}

bool near(Color a, Color b, int tolerance) {
  return std::abs(a.alpha() - b.alpha()) <= tolerance && std::abs(a.red() - b.red()) <= tolerance &&
         std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string hex(Color c) { return fmt::format("{:08X}", c.argb); }

double sheetHeightShare(Gtk::Widget& root) {
  // The topmost sheet (the last one found in drawing order), or null.
  auto topSheet = [&root] {
    GtkWidget* top = nullptr;
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
      if (!gtk_widget_get_mapped(widget)) return;
      if (std::string(gtk_widget_get_name(widget)) == "sheet-shell") top = widget;
      for (GtkWidget* child : allChildren(widget)) visit(child);
    };
    visit(root.gobj());
    return top;
  };
  // A sheet just shown is laid out again once its screen area is measured: its height counts
  // when two frames in a row agree on it.
  waitLaidOut(root);
  int last = -1;
  for (int frame = 0; frame < 20; ++frame) {
    GtkWidget* top = topSheet();
    const int height = top == nullptr ? 0 : gtk_widget_get_allocated_height(top);
    if (height > 1 && height == last) break;
    last = height;
    waitNextFrame(root);
  }
  if (last <= 0 || root.get_allocated_height() <= 0) return 0;
  return static_cast<double>(last) / root.get_allocated_height();
}

}  // namespace morvane::testing
