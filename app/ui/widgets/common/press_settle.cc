#include "app/ui/widgets/common/press_settle.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/ui/widgets/common/widget_at.h"

namespace morvane {

namespace {

constexpr const char* kRepeatsData = "morvane-press-repeats";
constexpr const char* kGuardData = "morvane-press-settle";

std::vector<PressSettle*>& guards() {
  static std::vector<PressSettle*> all;
  return all;
}

// Every event of the display passes here before the toolkit hands it to a widget.
void dispatch(GdkEvent* event, gpointer) {
  for (PressSettle* guard : guards()) {
    if (guard->drops(event)) return;
  }
  gtk_main_do_event(event);
}

// A weak hold on a widget: null once GTK has freed it, so a new widget made at the same address is
// never taken for the old one.
class WeakWidget {
 public:
  WeakWidget() = default;
  WeakWidget(const WeakWidget&) = delete;
  WeakWidget& operator=(const WeakWidget&) = delete;
  ~WeakWidget() { set(nullptr); }
  void set(GtkWidget* widget) {
    if (widget_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
    }
    widget_ = widget;
    if (widget_ != nullptr) {
      g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
    }
  }
  GtkWidget* get() const { return widget_; }

 private:
  GtkWidget* widget_ = nullptr;
};

// What a finger at a spot would press, as far as it tells whether the screen changed there.
struct Sight {
  GtkWidget* deep = nullptr;   // the widget drawn on top
  GtkWidget* taker = nullptr;  // the one that takes the press: a button, a row, an event window
  bool sensitive = false;
  bool repeats = false;
  std::string name;  // a key rebuilt under the same name is the same key
  std::string text;  // a button's words: a button relabelled in place is another button
};

bool takesPresses(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget) || GTK_IS_LIST_BOX_ROW(widget) || GTK_IS_FLOW_BOX_CHILD(widget)) {
    return true;
  }
  if (!gtk_widget_get_has_window(widget) || !gtk_widget_get_realized(widget)) return false;
  GdkWindow* own = gtk_widget_get_window(widget);
  return own != nullptr && (gdk_window_get_events(own) & GDK_BUTTON_PRESS_MASK) != 0;
}

void gatherText(GtkWidget* widget, std::string& into) {
  if (!gtk_widget_get_visible(widget)) return;
  if (GTK_IS_LABEL(widget)) {
    into += gtk_label_get_text(GTK_LABEL(widget));
    into += '\n';
  }
  for (GtkWidget* child : allChildren(widget)) gatherText(child, into);
}

Sight sightAt(GtkWidget* top, double x, double y) {
  Sight sight;
  sight.deep = widgetAt(top, static_cast<int>(x), static_cast<int>(y));
  for (GtkWidget* w = sight.deep; w != nullptr; w = gtk_widget_get_parent(w)) {
    if (sight.taker == nullptr && takesPresses(w)) sight.taker = w;
    if (g_object_get_data(G_OBJECT(w), kRepeatsData) != nullptr) sight.repeats = true;
  }
  if (sight.taker == nullptr) sight.taker = sight.deep;
  if (sight.taker == nullptr) return sight;
  // A second tap on a choice undoes the first, as the person meant; it starts nothing.
  if (GTK_IS_TOGGLE_BUTTON(sight.taker) || GTK_IS_SWITCH(sight.taker)) sight.repeats = true;
  sight.sensitive = gtk_widget_is_sensitive(sight.taker);
  // Unnamed widgets carry their type's name, which tells nothing apart.
  const char* name = gtk_widget_get_name(sight.taker);
  if (name != nullptr && g_strcmp0(name, G_OBJECT_TYPE_NAME(sight.taker)) != 0) sight.name = name;
  if (GTK_IS_BUTTON(sight.taker)) gatherText(sight.taker, sight.text);
  return sight;
}

// Where a pointer or touch event lies in the coordinates of the top-level `top`; false when it is
// not an event of that window.
bool eventPoint(GdkEvent* event, GdkWindow* top, double& x, double& y) {
  GdkWindow* window = event->any.window;
  if (window == nullptr || top == nullptr || gdk_window_get_toplevel(window) != top) return false;
  if (!gdk_event_get_coords(event, &x, &y)) return false;
  return toWindowCoordinates(window, top, x, y);
}

}  // namespace

// One press that was taken, and what has been drawn at its spot since.
struct PressSettle::Seen {
  double x = 0, y = 0;
  Clock::TimePoint pressedAt;
  std::optional<Clock::TimePoint> releasedAt;
  std::optional<Clock::TimePoint> changedAt;
  // A widget pressed repeatedly on purpose, pressed while it is still the one there.
  bool repeats = false;
  WeakWidget deep, taker;
  bool sensitive = false;
  std::string name;
  std::string text;

  void remember(const Sight& sight) {
    deep.set(sight.deep);
    taker.set(sight.taker);
    sensitive = sight.sensitive;
    name = sight.name;
    text = sight.text;
  }
  // A key is still the same key when the amount beside it changes, or when its row is rebuilt
  // with it under the same name; anything else is compared as a whole.
  bool differs(const Sight& sight) const {
    if (sensitive != sight.sensitive) return true;
    if (repeats && !name.empty()) return name != sight.name;
    if (taker.get() != sight.taker) return true;
    return !repeats && (deep.get() != sight.deep || text != sight.text);
  }
  bool near(double px, double py) const {
    return std::hypot(px - x, py - y) <= PressSettle::kReach;
  }
  Clock::TimePoint settledFrom() const {
    Clock::TimePoint from = pressedAt;
    if (releasedAt) from = std::max(from, *releasedAt);
    if (changedAt) from = std::max(from, *changedAt);
    return from;
  }
  bool over(Clock::TimePoint now) const {
    return now >= std::max(pressedAt + PressSettle::kWatch, settledFrom() + PressSettle::kSettle);
  }
};

PressSettle::PressSettle(Gtk::Window& window, Clock& clock)
    : window_(window.gobj()), clock_(clock) {
  if (g_object_get_data(G_OBJECT(window_), kGuardData) != nullptr) {
    window_ = nullptr;  // the window has its guard
    return;
  }
  g_object_set_data(G_OBJECT(window_), kGuardData, this);
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  static const bool installed = [] {
    gdk_event_handler_set(dispatch, nullptr, nullptr);
    return true;
  }();
  (void)installed;
  guards().push_back(this);
}

PressSettle::~PressSettle() {
  unwatch();
  auto& all = guards();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (window_ != nullptr) {
    g_object_set_data(G_OBJECT(window_), kGuardData, nullptr);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
}

void PressSettle::repeats(Gtk::Widget& widget) {
  g_object_set_data(G_OBJECT(widget.gobj()), kRepeatsData, GINT_TO_POINTER(1));
}

PressSettle* PressSettle::of(Gtk::Widget& widget) {
  Gtk::Widget* top = widget.get_toplevel();
  if (top == nullptr) return nullptr;
  return static_cast<PressSettle*>(g_object_get_data(G_OBJECT(top->gobj()), kGuardData));
}

void PressSettle::contentChanged() {
  const Clock::TimePoint now = clock_.now();
  if (!spots_.empty() && now < spots_.back()->pressedAt + kWatch) spots_.back()->changedAt = now;
}

bool PressSettle::drops(GdkEvent* event) {
  if (window_ == nullptr || !gtk_widget_get_realized(GTK_WIDGET(window_))) return false;
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(window_));
  double x = 0, y = 0;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      if (event->button.button != GDK_BUTTON_PRIMARY || !eventPoint(event, top, x, y)) {
        return false;
      }
      // The display repeats a touch as a pointer press; the touch was judged already.
      if (gdk_event_get_pointer_emulated(event) && event->button.time == lastTouchTime_) {
        droppingPointer_ = droppedTouch_;
      } else {
        droppingPointer_ = !pressed(x, y);
      }
      return droppingPointer_;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
      return event->button.button == GDK_BUTTON_PRIMARY && droppingPointer_;
    case GDK_BUTTON_RELEASE:
      if (event->button.button != GDK_BUTTON_PRIMARY) return false;
      if (droppingPointer_) {
        droppingPointer_ = false;
        return true;
      }
      if (gdk_window_get_toplevel(event->any.window) == top) released();
      return false;
    case GDK_TOUCH_BEGIN: {
      if (!eventPoint(event, top, x, y)) return false;
      lastTouchTime_ = event->touch.time;
      droppedTouch_ = !pressed(x, y);
      if (droppedTouch_) droppedTouches_.insert(event->touch.sequence);
      return droppedTouch_;
    }
    case GDK_TOUCH_UPDATE:
      return droppedTouches_.count(event->touch.sequence) != 0;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      if (droppedTouches_.erase(event->touch.sequence) != 0) return true;
      if (event->any.window != nullptr && gdk_window_get_toplevel(event->any.window) == top) {
        released();
      }
      return false;
    default:
      return false;
  }
}

bool PressSettle::pressed(double x, double y) {
  const Clock::TimePoint now = clock_.now();
  look();
  std::erase_if(spots_, [now](const std::unique_ptr<Seen>& spot) { return spot->over(now); });
  for (const auto& spot : spots_) {
    if (!spot->near(x, y)) continue;
    // A key pressed again while it is still the key that was pressed.
    if (spot->repeats && !spot->changedAt) continue;
    if (now < spot->settledFrom() + kSettle) {
      logf("UI", "a press at {:.0f},{:.0f} was dropped: it came {} ms after what the last one there "
           "brought",
           x, y, std::chrono::duration_cast<std::chrono::milliseconds>(now - spot->settledFrom())
                     .count());
      return false;
    }
  }
  auto spot = std::make_unique<Seen>();
  spot->x = x;
  spot->y = y;
  spot->pressedAt = now;
  const Sight sight = sightAt(GTK_WIDGET(window_), x, y);
  spot->repeats = sight.repeats;
  spot->remember(sight);
  held_ = spot.get();
  // The press that is taken starts a settle time of its own at its spot.
  std::erase_if(spots_, [x, y](const std::unique_ptr<Seen>& old) { return old->near(x, y); });
  spots_.push_back(std::move(spot));
  watch();
  return true;
}

void PressSettle::released() {
  for (auto& spot : spots_) {
    if (spot.get() == held_) spot->releasedAt = clock_.now();
  }
  held_ = nullptr;
}

void PressSettle::look() {
  // What changes after a press is that press's doing: the spots of earlier presses keep the settle
  // time they had.
  if (window_ == nullptr || spots_.empty()) return;
  Seen& spot = *spots_.back();
  const Clock::TimePoint now = clock_.now();
  if (now >= spot.pressedAt + kWatch) return;
  const Sight sight = sightAt(GTK_WIDGET(window_), spot.x, spot.y);
  if (!spot.differs(sight)) return;
  spot.changedAt = now;
  spot.remember(sight);
}

void PressSettle::watch() {
  if (afterPaint_ != 0 || window_ == nullptr) return;
  frameClock_ = gtk_widget_get_frame_clock(GTK_WIDGET(window_));
  if (frameClock_ == nullptr) return;
  g_object_ref(frameClock_);
  afterPaint_ = g_signal_connect_swapped(
      frameClock_, "after-paint", G_CALLBACK(+[](PressSettle* self) {
        self->look();
        const Clock::TimePoint now = self->clock_.now();
        std::erase_if(self->spots_,
                      [now](const std::unique_ptr<Seen>& spot) { return spot->over(now); });
        if (self->spots_.empty()) self->unwatch();
      }),
      this);
}

void PressSettle::unwatch() {
  if (afterPaint_ == 0) return;
  g_signal_handler_disconnect(frameClock_, afterPaint_);
  g_object_unref(frameClock_);
  afterPaint_ = 0;
  frameClock_ = nullptr;
}

}  // namespace morvane
