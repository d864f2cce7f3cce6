#include "app/ui/widgets/common/press_settle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/ui/widgets/common/widget_at.h"

namespace morvane {

namespace {

constexpr const char* kKindData = "morvane-press-kind";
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

constexpr const char* kSerialData = "morvane-press-serial";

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

// What a press on `widget` does by its nature, when its kind tells it.
std::optional<PressKind> kindByNature(GtkWidget* widget) {
  if (GTK_IS_SPIN_BUTTON(widget) || GTK_IS_RANGE(widget)) return PressKind::Steps;
  if (GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget)) return PressKind::Focuses;
  // A second tap on a choice undoes the first, as the person meant; it starts nothing.
  if (GTK_IS_TOGGLE_BUTTON(widget) || GTK_IS_SWITCH(widget) || GTK_IS_NOTEBOOK(widget)) {
    return PressKind::Selects;
  }
  return std::nullopt;
}

std::optional<PressKind> markedKind(GtkWidget* widget) {
  gpointer held = g_object_get_data(G_OBJECT(widget), kKindData);
  if (held == nullptr) return std::nullopt;
  return static_cast<PressKind>(GPOINTER_TO_INT(held) - 1);
}

// Words and names are told apart by a hash of their characters, mixed in the order they are drawn.
constexpr std::uint64_t kHashSeed = 1469598103934665603ULL;

void mix(std::uint64_t& hash, std::uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
  hash *= 1099511628211ULL;
}

// Figures change in place (an amount, a count, a clock) on what stays the same button or row; the
// words name what it is.
void mixWords(std::uint64_t& hash, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if ((*c < '0' || *c > '9') && *c != ',' && *c != '.' && *c != ':') {
      mix(hash, static_cast<unsigned char>(*c));
    }
  }
  mix(hash, '\n');
}

void mixName(std::uint64_t& hash, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) mix(hash, static_cast<unsigned char>(*c));
}

}  // namespace

// A part of the window.
struct PressSettle::Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
  bool holds(double px, double py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  // The part of this box inside `other`; none when they do not meet.
  std::optional<Box> within(const Box& other) const {
    const int left = std::max(x, other.x), top = std::max(y, other.y);
    const int right = std::min(x + width, other.x + other.width);
    const int bottom = std::min(y + height, other.y + other.height);
    if (right <= left || bottom <= top) return std::nullopt;
    return Box{left, top, right - left, bottom - top};
  }
  // Whether `other` is where this is to the eye: no edge moved by a third of the size or more.
  bool near(const Box& other) const {
    if (*this == other) return true;
    const int w = std::max(width, other.width), h = std::max(height, other.height);
    return 3 * std::abs(x - other.x) < w && 3 * std::abs(x + width - other.x - other.width) < w &&
           3 * std::abs(y - other.y) < h && 3 * std::abs(y + height - other.y - other.height) < h;
  }
};

namespace {

// Where a pointer or touch event lies in the coordinates of the top-level `top`; false when it is
// not an event of that window.
bool eventPoint(GdkEvent* event, GdkWindow* top, double& x, double& y) {
  GdkWindow* window = event->any.window;
  if (window == nullptr || top == nullptr || gdk_window_get_toplevel(window) != top) return false;
  if (!gdk_event_get_coords(event, &x, &y)) return false;
  return toWindowCoordinates(window, top, x, y);
}

}  // namespace

// A widget that takes presses, as a person tells it from another: where it is, whether it can be
// pressed and what it says.
struct PressSettle::Taker {
  guint64 serial = 0;
  int at = -1;  // where it is noted among what was drawn
  Box box;      // in the window, as laid out
  bool sensitive = false;
  PressKind kind = PressKind::Commits;
  std::string name;         // a key rebuilt under the same name is the same key
  std::uint64_t words = 0;  // a button relabelled in place is another button

  bool operator==(const Taker&) const = default;
  // Whether pressing it again acts again: what it does is no more than the person asked.
  bool repeats() const {
    return kind != PressKind::Commits && kind != PressKind::Escapes && kind != PressKind::Outside;
  }
};

// Where a widget drawn at a spot was, what it looked like, and so for each container holding it,
// from the widget up to the window.
struct PressSettle::Link {
  guint64 serial = 0;
  Box box;
  std::uint64_t look = 0;
};

namespace {

// Whether two widgets drawn at a spot are one thing to the eye. A widget built again (a list read
// again, a grid redrawn on a timer) is a new widget, yet the person sees what was there: the same
// thing, when it and every container up to the one both lie in were drawn in the same place, of
// the same kind, under the same name and with the same words. A row that differs there (another
// ticket in the slot, the next booking's card) is another thing.
bool alike(const std::vector<PressSettle::Link>& one, const std::vector<PressSettle::Link>& other) {
  for (std::size_t i = 0; i < one.size() && i < other.size(); ++i) {
    if (one[i].serial == other[i].serial) return true;
    if (!one[i].box.near(other[i].box) || one[i].look != other[i].look) return false;
  }
  return false;
}

// Whether `one`, reached through `oneChain`, is to the eye what `other` is.
bool sameTaker(const PressSettle::Taker& one, const std::vector<PressSettle::Link>& oneChain,
               const PressSettle::Taker& other, const std::vector<PressSettle::Link>& otherChain) {
  if (one.serial == 0 || other.serial == 0) return one.serial == other.serial;
  if (one.sensitive != other.sensitive || !one.box.near(other.box)) return false;
  if (one.repeats() && other.repeats() && !one.name.empty()) return one.name == other.name;
  if (one.serial == other.serial) return one.repeats() || one.words == other.words;
  return alike(oneChain, otherChain);
}

}  // namespace

// What the window showed at one time: every widget drawn, in the order they are drawn (what is
// drawn later lies on top), each with the part of the window it covers and what takes its presses.
struct PressSettle::Layout {
  struct Drawn {
    guint64 serial = 0;
    Box box;          // as laid out
    Box clip;         // the part of it shown
    int taker = -1;   // in takers
    int parent = -1;  // in drawn
    // Its kind, name and words, and those of everything drawn inside it.
    std::uint64_t look = 0;
    bool operator==(const Drawn&) const = default;
  };
  std::vector<Drawn> drawn;
  std::vector<Taker> takers;

  // What a finger at (x, y) presses, among what was drawn: the widget taking presses that holds
  // the topmost widget drawn there, else that widget itself; -1 over nothing.
  int reach(double x, double y) const {
    for (std::size_t i = drawn.size(); i-- > 0;) {
      if (!drawn[i].clip.holds(x, y)) continue;
      const int taker = drawn[i].taker;
      return taker >= 0 ? takers[static_cast<std::size_t>(taker)].at : static_cast<int>(i);
    }
    return -1;
  }
  // What is drawn at `i` as a press reaches it; a widget that takes no presses stands for itself.
  Taker taker(int i) const {
    if (i < 0) return {};
    const Drawn& seen = drawn[static_cast<std::size_t>(i)];
    if (seen.taker >= 0) return takers[static_cast<std::size_t>(seen.taker)];
    Taker plain;
    plain.serial = seen.serial;
    plain.at = i;
    plain.box = seen.clip;
    plain.sensitive = true;
    return plain;
  }
  std::vector<Link> chain(int i) const {
    std::vector<Link> links;
    for (; i >= 0; i = drawn[static_cast<std::size_t>(i)].parent) {
      const Drawn& seen = drawn[static_cast<std::size_t>(i)];
      links.push_back({seen.serial, seen.box, seen.look});
    }
    return links;
  }
  // Where the widget numbered `serial` is drawn; -1 when it is not.
  int find(guint64 serial) const {
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      if (drawn[i].serial == serial) return static_cast<int>(i);
    }
    return -1;
  }

  static Layout of(GtkWidget* top) {
    Layout layout;
    const Box all{0, 0, gtk_widget_get_allocated_width(top), gtk_widget_get_allocated_height(top)};
    layout.add(top, top, all, -1, std::nullopt, -1);
    return layout;
  }

 private:
  // Notes `widget` and what it holds; the words of the labels drawn in it, mixed into `words`.
  void add(GtkWidget* top, GtkWidget* widget, const Box& within, int taker,
           std::optional<PressKind> marked, int parent, std::uint64_t* words = nullptr) {
    if (!gtk_widget_is_drawable(widget)) return;
    int x = 0, y = 0;
    if (widget != top && !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return;
    const Box box{x, y, gtk_widget_get_allocated_width(widget),
                  gtk_widget_get_allocated_height(widget)};
    const std::optional<Box> shown = box.within(within);
    if (!shown) return;
    const Box clip = *shown;
    const std::optional<PressKind> own = markedKind(widget);
    // What a way out holds (a sheet inside its outside) is pressed for its own sake.
    if (own && *own != PressKind::Escapes && *own != PressKind::Outside) marked = own;
    const char* name = gtk_widget_get_name(widget);
    // Unnamed widgets carry their type's name, which tells nothing apart.
    if (name != nullptr && g_strcmp0(name, G_OBJECT_TYPE_NAME(widget)) == 0) name = nullptr;
    int owned = -1;
    if (widget != top && takesPresses(widget)) {
      Taker seen;
      seen.serial = serialOf(widget);
      seen.at = static_cast<int>(drawn.size());
      seen.box = box;
      seen.sensitive = gtk_widget_is_sensitive(widget);
      // Its own mark, else its nature, else the mark of what holds it (a keypad's keys).
      const std::optional<PressKind> nature = kindByNature(widget);
      seen.kind = own ? *own : nature ? *nature : marked.value_or(PressKind::Commits);
      if (name != nullptr) seen.name = name;
      owned = static_cast<int>(takers.size());
      taker = owned;
      takers.push_back(std::move(seen));
    }
    const auto index = static_cast<int>(drawn.size());
    drawn.push_back({serialOf(widget), box, clip, taker, parent, 0});
    std::uint64_t text = kHashSeed;
    if (GTK_IS_LABEL(widget)) mixWords(text, gtk_label_get_text(GTK_LABEL(widget)));
    std::vector<GtkWidget*> children = allChildren(widget);
    std::stable_partition(children.begin(), children.end(),
                          [](GtkWidget* child) { return !GTK_IS_POPOVER(child); });
    std::uint64_t inside = kHashSeed;
    for (GtkWidget* child : children) {
      if (GTK_IS_OVERLAY(widget) && gtk_bin_get_child(GTK_BIN(widget)) != child &&
          gtk_overlay_get_overlay_pass_through(GTK_OVERLAY(widget), child)) {
        continue;
      }
      const std::size_t before = drawn.size();
      add(top, child, clip, taker, marked, index, &text);
      if (drawn.size() > before) mix(inside, drawn[before].look);
    }
    std::uint64_t look = kHashSeed;
    mix(look, G_OBJECT_TYPE(widget));
    if (name != nullptr) mixName(look, name);
    mix(look, text);
    mix(look, inside);
    drawn[static_cast<std::size_t>(index)].look = look;
    if (owned >= 0 && GTK_IS_BUTTON(widget)) takers[static_cast<std::size_t>(owned)].words = text;
    if (words != nullptr) mix(*words, text);
  }
};

// A press that was taken.
struct PressSettle::Press {
  double x = 0, y = 0;
  Clock::TimePoint pressedAt;
  std::optional<Clock::TimePoint> releasedAt;
  Taker taker;
  std::vector<Link> chain;
  // What was drawn when it came, and where in it the press landed.
  std::shared_ptr<const Layout> layout;
  int spot = -1;
  // The box of the button, tile or card it pressed, grown by a finger's drift; none when it took
  // what does not commit (a key, a tab, a field) or nothing but a sheet's outside.
  std::optional<Box> pressedBox;
  Clock::TimePoint from() const { return releasedAt ? *releasedAt : pressedAt; }
  bool onSameSpot(double px, double py) const {
    return std::hypot(x - px, y - py) <= kSameSpot || (pressedBox && pressedBox->holds(px, py));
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
  // A frame drawn after a sheet or page opened or closed shows it. The frame clock is the window's
  // while it is realized: GDK disposes it with the window's own GDK window,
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
  g_object_set_data(G_OBJECT(widget.gobj()), kKindData,
                    GINT_TO_POINTER(static_cast<int>(kind) + 1));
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

namespace {

// Whether the press reaching `spot` of `now` lands on a row that slid because the previous press
// removed another: the outermost container of what that press reached is gone now, while the one
// holding it stays (the list), and the row of that list drawn at the spot now was held by the list
// before in another place (the same widget, or one built again alike).
bool slidIntoRemoved(const PressSettle::Press& last, const PressSettle::Layout& now, int spot) {
  if (spot < 0 || last.spot < 0 || last.layout == nullptr) return false;
  const PressSettle::Layout& then = *last.layout;
  int removed = -1, list = -1;
  for (int i = last.spot; i >= 0; i = then.drawn[static_cast<std::size_t>(i)].parent) {
    if (now.find(then.drawn[static_cast<std::size_t>(i)].serial) >= 0) {
      list = i;
      break;
    }
    removed = i;
  }
  if (removed < 0 || list < 0) return false;
  // The row of that list drawn at the spot now.
  const guint64 listSerial = then.drawn[static_cast<std::size_t>(list)].serial;
  int row = -1;
  for (int i = spot; i >= 0; i = now.drawn[static_cast<std::size_t>(i)].parent) {
    const int parent = now.drawn[static_cast<std::size_t>(i)].parent;
    if (parent >= 0 && now.drawn[static_cast<std::size_t>(parent)].serial == listSerial) {
      row = i;
      break;
    }
  }
  if (row < 0) return false;
  const auto& slid = now.drawn[static_cast<std::size_t>(row)];
  for (const auto& before : then.drawn) {
    if (before.parent != list || slid.box.near(before.box)) continue;
    if (before.serial == slid.serial || before.look == slid.look) return true;
  }
  return false;
}

}  // namespace

bool PressSettle::pressed(double x, double y) {
  const Clock::TimePoint now = clock_.now();
  lastPressAt_ = now;
  auto dropped = [&](Clock::TimePoint since, const char* why) {
    logf("UI", "a press at {:.0f},{:.0f} was dropped: it came {} ms after {}", x, y,
         std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count(), why);
    return false;
  };
  // A sheet or page opened or closed and is not drawn yet: whatever is under the finger is about
  // to change.
  if (changingSince_ && !drawnSinceChange_ && now < *changingSince_ + kSettle) {
    return dropped(*changingSince_, "a sheet or page opened or closed there");
  }
  auto shown = std::make_shared<const Layout>(Layout::of(GTK_WIDGET(window_)));
  const int spot = shown->reach(x, y);
  const Taker reached = shown->taker(spot);
  std::vector<Link> chain = shown->chain(spot);

  if (last_ && now < last_->from() + kSettle) {
    const Press& last = *last_;
    if (last.onSameSpot(x, y)) {
      // What the finger came down on at the first tap, where the second one lands.
      const int then = last.layout->reach(x, y);
      if (!sameTaker(last.layout->taker(then), last.layout->chain(then), reached, chain)) {
        return dropped(last.from(), "the last press at the same spot, which changed what is there");
      }
      if (!reached.repeats() && sameTaker(last.taker, last.chain, reached, chain)) {
        return dropped(last.from(), "the last press on the same button");
      }
    } else if (slidIntoRemoved(last, *shown, spot)) {
      return dropped(last.from(), "the last press, which removed the row before this one");
    }
  }
  std::optional<Box> pressedBox;
  const bool commits = reached.kind == PressKind::Commits || reached.kind == PressKind::Escapes;
  if (spot >= 0 && shown->drawn[static_cast<std::size_t>(spot)].taker >= 0 && commits) {
    const int grow = static_cast<int>(kSameSpot);
    pressedBox = Box{reached.box.x - grow, reached.box.y - grow, reached.box.width + 2 * grow,
                     reached.box.height + 2 * grow};
  }
  last_ = std::make_shared<Press>(Press{x, y, now, std::nullopt, reached, std::move(chain),
                                        std::move(shown), spot, pressedBox});
  holding_ = true;
  return true;
}

void PressSettle::released() {
  if (holding_ && last_) last_->releasedAt = clock_.now();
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
