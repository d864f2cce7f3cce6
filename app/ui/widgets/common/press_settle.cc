#include "app/ui/widgets/common/press_settle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/core/log.h"
#include "app/ui/widgets/common/widget_at.h"

namespace morvane {

namespace {

constexpr const char* kKindData = "morvane-press-kind";
constexpr const char* kGuardData = "morvane-press-settle";
constexpr const char* kStandingData = "morvane-press-standing";
constexpr const char* kSerialData = "morvane-press-serial";
// A control shifted by a pixel or two (a neighbour's text grew) stays where the eye has it.
constexpr int kMoved = 3;
// How often a veil is drawn again while its second runs.
constexpr Clock::Duration kVeilStep{50};

std::vector<PressSettle*>& guards() {
  static std::vector<PressSettle*> all;
  return all;
}

// Every committing control alive, in the order they were made.
std::vector<GtkWidget*>& committing() {
  static std::vector<GtkWidget*> all;
  return all;
}

// Every event of the display passes here before the toolkit hands it to a widget.
void dispatch(GdkEvent* event, gpointer) {
  for (PressSettle* guard : guards()) {
    if (guard->drops(event)) return;
  }
  gtk_main_do_event(event);
}

// A number for each widget, never given twice: a new widget made at a freed one's address is
// another widget.
guint64 serialOf(GtkWidget* widget) {
  static guint64 next = 0;
  gpointer held = g_object_get_data(G_OBJECT(widget), kSerialData);
  if (held != nullptr) return *static_cast<guint64*>(held);
  auto* serial = new guint64(++next);
  g_object_set_data_full(G_OBJECT(widget), kSerialData, serial,
                         [](gpointer data) { delete static_cast<guint64*>(data); });
  return *serial;
}

bool takesPresses(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget) || GTK_IS_LIST_BOX_ROW(widget) || GTK_IS_FLOW_BOX_CHILD(widget) ||
      GTK_IS_ENTRY(widget) || GTK_IS_SWITCH(widget) || GTK_IS_RANGE(widget) ||
      GTK_IS_TEXT_VIEW(widget) || GTK_IS_NOTEBOOK(widget)) {
    return true;
  }
  if (!gtk_widget_get_has_window(widget) || !gtk_widget_get_realized(widget)) return false;
  GdkWindow* own = gtk_widget_get_window(widget);
  return own != nullptr && (gdk_window_get_events(own) & GDK_BUTTON_PRESS_MASK) != 0;
}

std::optional<PressKind> markedKind(GtkWidget* widget) {
  gpointer held = g_object_get_data(G_OBJECT(widget), kKindData);
  if (held == nullptr) return std::nullopt;
  return static_cast<PressKind>(GPOINTER_TO_INT(held) - 1);
}

// The widget a press landing on `hit` presses, and what that does: the nearest one, from `hit`
// up, that is marked or takes presses. Null when none does (a press on a plain page).
GtkWidget* pressedBy(GtkWidget* hit, std::optional<PressKind>& kind) {
  for (GtkWidget* w = hit; w != nullptr; w = gtk_widget_get_parent(w)) {
    kind = markedKind(w);
    if (kind || takesPresses(w)) return w;
  }
  kind.reset();
  return nullptr;
}

// Words are told apart by a hash of their characters. Figures change in place (an amount, a
// count, a clock) on what stays the same button; the words name what it is.
void mix(std::uint64_t& hash, std::uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
  hash *= 1099511628211ULL;
}

void mixWords(GtkWidget* widget, std::uint64_t& hash) {
  if (!gtk_widget_get_visible(widget)) return;
  if (GTK_IS_LABEL(widget)) {
    for (const char* c = gtk_label_get_text(GTK_LABEL(widget)); *c != '\0'; ++c) {
      if ((*c < '0' || *c > '9') && *c != ',' && *c != '.' && *c != ':') {
        mix(hash, static_cast<unsigned char>(*c));
      }
    }
    mix(hash, '\n');
  }
  for (GtkWidget* child : allChildren(widget)) mixWords(child, hash);
}

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool movedFrom(const Box& other) const {
    return std::abs(x - other.x) >= kMoved || std::abs(y - other.y) >= kMoved ||
           std::abs(width - other.width) >= kMoved || std::abs(height - other.height) >= kMoved;
  }
};

// Where `widget` is drawn in the window `top`; none when it is not drawn there.
std::optional<Box> boxIn(GtkWidget* widget, GtkWidget* top) {
  if (!gtk_widget_is_drawable(widget) || gtk_widget_get_toplevel(widget) != top) {
    return std::nullopt;
  }
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return std::nullopt;
  return Box{x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

// Whether a press at (x, y) of `top` lands on `widget` (on it or on what it holds).
bool reaches(GtkWidget* top, GtkWidget* widget, int x, int y) {
  GtkWidget* hit = widgetAt(top, x, y);
  return hit != nullptr && (hit == widget || gtk_widget_is_ancestor(hit, widget));
}

// Where a pointer or touch event lies in the coordinates of the top-level `top`; false when it is
// not an event of that window.
bool eventPoint(GdkEvent* event, GdkWindow* top, double& x, double& y) {
  GdkWindow* window = event->any.window;
  if (window == nullptr || top == nullptr || gdk_window_get_toplevel(window) != top) return false;
  if (!gdk_event_get_coords(event, &x, &y)) return false;
  return toWindowCoordinates(window, top, x, y);
}

void forget(gpointer, GObject* gone) {
  auto& all = committing();
  all.erase(std::remove(all.begin(), all.end(), reinterpret_cast<GtkWidget*>(gone)), all.end());
}

gboolean drawVeil(GtkWidget* widget, cairo_t* cr, gpointer);

}  // namespace

// How long a committing control has stood drawn, uncovered, where and as it is.
struct PressSettle::Standing {
  bool shown = false;
  Clock::TimePoint since;
  Box box;
  std::uint64_t words = 0;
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
  // Every frame drawn is looked at: what it shows is what the person can aim at. The frame clock
  // is the window's while it is realized: GDK disposes it with the window's own GDK window,
  // dropping every handler on it, so the watch ends before that and starts again on the next.
  realized_ = g_signal_connect_swapped(window_, "realize",
                                       G_CALLBACK(+[](PressSettle* self) { self->watch(); }), this);
  unrealized_ = g_signal_connect_swapped(
      window_, "unrealize", G_CALLBACK(+[](PressSettle* self) { self->unwatch(); }), this);
  watch();
}

PressSettle::~PressSettle() {
  unwatch();
  auto& all = guards();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (window_ != nullptr) {
    g_signal_handler_disconnect(window_, realized_);
    g_signal_handler_disconnect(window_, unrealized_);
    g_object_set_data(G_OBJECT(window_), kGuardData, nullptr);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
}

void PressSettle::kind(Gtk::Widget& widget, PressKind kind) {
  GtkWidget* w = widget.gobj();
  const bool wasCommitting = markedKind(w) == PressKind::Commits;
  g_object_set_data(G_OBJECT(w), kKindData, GINT_TO_POINTER(static_cast<int>(kind) + 1));
  if (kind != PressKind::Commits || wasCommitting) return;
  committing().push_back(w);
  g_object_weak_ref(G_OBJECT(w), forget, nullptr);
  g_object_set_data_full(G_OBJECT(w), kStandingData, new Standing(),
                         [](gpointer data) { delete static_cast<Standing*>(data); });
  g_signal_connect_after(w, "draw", G_CALLBACK(drawVeil), nullptr);
}

PressSettle* PressSettle::of(Gtk::Widget& widget) {
  Gtk::Widget* top = widget.get_toplevel();
  if (top == nullptr) return nullptr;
  return static_cast<PressSettle*>(g_object_get_data(G_OBJECT(top->gobj()), kGuardData));
}

void PressSettle::contentChanged() {
  changingSince_ = clock_.now();
  drawnSinceChange_ = false;
}

PressSettle::Standing& PressSettle::standing(GtkWidget* widget,
                                             std::optional<std::pair<int, int>> at) {
  auto* held = static_cast<Standing*>(g_object_get_data(G_OBJECT(widget), kStandingData));
  const Clock::TimePoint now = clock_.now();
  GtkWidget* top = GTK_WIDGET(window_);
  std::optional<Box> box = top != nullptr ? boxIn(widget, top) : std::nullopt;
  // Covered (by a sheet, or scrolled out of its list) is not shown: where the person looks, the
  // control is not there.
  if (box && !at) {
    const int cx = box->x + box->width / 2, cy = box->y + box->height / 2;
    if (!reaches(top, widget, cx, cy)) box.reset();
  }
  if (!box) {
    held->shown = false;
    return *held;
  }
  std::uint64_t words = 1469598103934665603ULL;
  mixWords(widget, words);
  if (!held->shown || box->movedFrom(held->box) || words != held->words) held->since = now;
  held->shown = true;
  held->box = *box;
  held->words = words;
  return *held;
}

bool PressSettle::live(Gtk::Widget& widget) {
  if (markedKind(widget.gobj()) != PressKind::Commits) return true;
  const Standing& seen = standing(widget.gobj());
  return seen.shown && clock_.now() >= seen.since + kSettle;
}

void PressSettle::look() {
  if (window_ == nullptr) return;
  GtkWidget* top = GTK_WIDGET(window_);
  const Clock::TimePoint now = clock_.now();
  std::vector<GtkWidget*> veiled;
  for (GtkWidget* widget : committing()) {
    if (gtk_widget_get_toplevel(widget) != top) continue;
    const Standing& seen = standing(widget);
    if (seen.shown && now < seen.since + kSettle) veiled.push_back(widget);
  }
  if (veiled.empty() || veils_.active()) return;
  // Drawn again while the second runs; each frame drawn looks again and keeps this going.
  veils_ = Timer::once(clock_, kVeilStep, [this] {
    if (window_ == nullptr) return;
    for (GtkWidget* widget : committing()) {
      if (gtk_widget_get_toplevel(widget) == GTK_WIDGET(window_) &&
          gtk_widget_is_drawable(widget)) {
        gtk_widget_queue_draw(widget);
      }
    }
  });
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
  lastPressAt_ = now;
  auto held = [&](Clock::TimePoint since, const char* why) {
    logf("UI", "a press at {:.0f},{:.0f} was held: {} {} ms before", x, y, why,
         std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
    return false;
  };
  // A sheet or page opened or closed and is not drawn yet: whatever is under the finger is about
  // to change.
  if (changingSince_ && !drawnSinceChange_ && now < *changingSince_ + kSettle) {
    return held(*changingSince_, "a sheet or page opened or closed there");
  }
  GtkWidget* top = GTK_WIDGET(window_);
  const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
  std::optional<PressKind> kind;
  GtkWidget* pressed = pressedBy(widgetAt(top, px, py), kind);
  const bool recent = lastTakenAt_ && now < *lastTakenAt_ + kSettle;
  if (kind == PressKind::Outside && recent) {
    return held(*lastTakenAt_, "on a sheet's outside, the last press came");
  }
  guint64 committed = 0;
  if (kind == PressKind::Commits) {
    committed = serialOf(pressed);
    if (recent && committed == lastCommitted_) {
      return held(*lastTakenAt_, "on a committing control, its own last press came");
    }
    const Standing& seen = standing(pressed, std::pair{px, py});
    if (now < seen.since + kSettle) {
      gtk_widget_queue_draw(pressed);
      return held(seen.since, "on a committing control, which was drawn, moved or relabelled");
    }
  }
  lastTakenAt_ = now;
  lastCommitted_ = committed;
  holding_ = true;
  return true;
}

void PressSettle::released() {
  // A press counts from when the finger comes up: a long press is no hurried second tap.
  if (holding_) lastTakenAt_ = clock_.now();
  holding_ = false;
}

void PressSettle::watch() {
  if (afterPaint_ != 0 || window_ == nullptr) return;
  frameClock_ = gtk_widget_get_frame_clock(GTK_WIDGET(window_));
  if (frameClock_ == nullptr) return;
  g_object_ref(frameClock_);
  afterPaint_ =
      g_signal_connect_swapped(frameClock_, "after-paint", G_CALLBACK(+[](PressSettle* self) {
                                 if (self->changingSince_) self->drawnSinceChange_ = true;
                                 self->look();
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

namespace {

// A committing control not live yet is veiled on its part still to fill: the veil draws back from
// the left over its second, and is gone when a press would be taken.
gboolean drawVeil(GtkWidget* widget, cairo_t* cr, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  auto* guard = static_cast<PressSettle*>(g_object_get_data(G_OBJECT(top), kGuardData));
  auto* seen =
      static_cast<PressSettle::Standing*>(g_object_get_data(G_OBJECT(widget), kStandingData));
  if (guard == nullptr || seen == nullptr || !seen->shown || !gtk_widget_is_sensitive(widget)) {
    return FALSE;
  }
  const auto stood = guard->clock().now() - seen->since;
  if (stood >= PressSettle::kSettle) return FALSE;
  const double filled = std::clamp(
      std::chrono::duration<double>(stood) / std::chrono::duration<double>(PressSettle::kSettle),
      0.0, 1.0);
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.38);
  cairo_rectangle(cr, width * filled, 0, width * (1 - filled), height);
  cairo_fill(cr);
  cairo_restore(cr);
  return FALSE;
}

}  // namespace

}  // namespace morvane

namespace morvane {

void PressSettle::asked(Gtk::Widget&) {}
void PressSettle::byItself(Gtk::Widget&) {}
bool PressSettle::aimable(Gtk::Widget& widget) { return live(widget); }

}  // namespace morvane
