#include "app/ui/widgets/common/press_settle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/core/log.h"
#include "app/ui/widgets/common/widget_at.h"

namespace morvane {

namespace {

constexpr const char* kKindData = "morvane-press-kind";
constexpr const char* kSubjectData = "morvane-press-subject";
constexpr const char* kGuardData = "morvane-press-settle";
constexpr const char* kRecordData = "morvane-press-record";
constexpr const char* kSerialData = "morvane-press-serial";
constexpr const char* kVeiledData = "morvane-press-veiled";
// A control shifted by a pixel or two (a neighbour's text grew) stays where the eye has it.
constexpr int kMoved = 3;
// How often a veil is drawn again while its second runs.
constexpr Clock::Duration kVeilStep{50};
// A change that follows one the person set going within this (a scroll's glide, a sheet sliding
// in) is theirs too.
constexpr Clock::Duration kFlow{200};
// How many widgets of a control are read for its words: a card's, not a page's.
constexpr int kWordsBudget = 200;
// Seen in part: at least this much of a control must show for it to count as seen.
constexpr int kSeenPart = 8;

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

// Whether what is drawn at `widget` is noted: a control a press acts on (button, row, tile, card,
// switch, a box that takes presses), not a field typed into nor a list or page holding controls.
bool noted(GtkWidget* widget) {
  if (markedKind(widget)) return true;
  if (GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget) || GTK_IS_RANGE(widget) ||
      GTK_IS_NOTEBOOK(widget) || GTK_IS_LIST_BOX(widget) || GTK_IS_FLOW_BOX(widget) ||
      GTK_IS_SCROLLED_WINDOW(widget) || GTK_IS_VIEWPORT(widget) || GTK_IS_WINDOW(widget) ||
      GTK_IS_OVERLAY(widget) || GTK_IS_STACK(widget) || GTK_IS_LAYOUT(widget)) {
    return false;
  }
  return takesPresses(widget);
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

void mixWords(GtkWidget* widget, std::uint64_t& hash, int& budget) {
  if (--budget < 0 || !gtk_widget_get_visible(widget)) return;
  if (GTK_IS_LABEL(widget)) {
    for (const char* c = gtk_label_get_text(GTK_LABEL(widget)); *c != '\0'; ++c) {
      if ((*c < '0' || *c > '9') && *c != ',' && *c != '.' && *c != ':') {
        mix(hash, static_cast<unsigned char>(*c));
      }
    }
    mix(hash, '\n');
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  std::pair<std::uint64_t*, int*> state{&hash, &budget};
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* state = static_cast<std::pair<std::uint64_t*, int*>*>(data);
        mixWords(child, *state->first, *state->second);
      },
      &state);
}

std::uint64_t wordsOf(GtkWidget* widget) {
  std::uint64_t hash = 1469598103934665603ULL;
  int budget = kWordsBudget;
  mixWords(widget, hash, budget);
  return hash;
}

// The record a control says it acts on, told apart by a hash of its id; 0 for none said.
std::uint64_t ownSubject(GtkWidget* widget) {
  gpointer held = g_object_get_data(G_OBJECT(widget), kSubjectData);
  if (held == nullptr) return 0;
  std::uint64_t hash = 1469598103934665603ULL;
  for (const char* c = static_cast<const char*>(held); *c != '\0'; ++c) {
    mix(hash, static_cast<unsigned char>(*c));
  }
  return hash == 0 ? 1 : hash;
}

}  // namespace

struct PressSettle::Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool movedFrom(const Box& other) const {
    return std::abs(x - other.x) >= kMoved || std::abs(y - other.y) >= kMoved ||
           std::abs(width - other.width) >= kMoved || std::abs(height - other.height) >= kMoved;
  }
  bool empty() const { return width <= 0 || height <= 0; }
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  Box meet(const Box& other) const {
    const int left = std::max(x, other.x), upper = std::max(y, other.y);
    const int right = std::min(x + width, other.x + other.width);
    const int lower = std::min(y + height, other.y + other.height);
    return Box{left, upper, std::max(0, right - left), std::max(0, lower - upper)};
  }
};

namespace {

using Box = PressSettle::Box;

// Where a pointer or touch event lies in the coordinates of the top-level `top`; false when it is
// not an event of that window.
bool eventPoint(GdkEvent* event, GdkWindow* top, double& x, double& y) {
  GdkWindow* window = event->any.window;
  if (window == nullptr || top == nullptr || gdk_window_get_toplevel(window) != top) return false;
  if (!gdk_event_get_coords(event, &x, &y)) return false;
  return toWindowCoordinates(window, top, x, y);
}

bool ofWindow(GdkEvent* event, GdkWindow* top) {
  return event->any.window != nullptr && gdk_window_get_toplevel(event->any.window) == top;
}

gboolean drawVeil(GtkWidget* widget, cairo_t* cr, gpointer);

void hookVeil(GtkWidget* widget) {
  if (g_object_get_data(G_OBJECT(widget), kVeiledData) != nullptr) return;
  g_object_set_data(G_OBJECT(widget), kVeiledData, GINT_TO_POINTER(1));
  g_signal_connect_after(widget, "draw", G_CALLBACK(drawVeil), nullptr);
}

}  // namespace

// What a look noted of one control: where it is drawn in the window (the part that shows), with
// what words, and since when and why it stands so.
struct PressSettle::Seen {
  guint64 serial = 0;
  Box box;
  std::uint64_t words = 0;
  // Not covered by a sheet's body: drawn plainly, or dimmed under a sheet's backdrop.
  bool shown = false;
  bool dimmed = false;
  bool outside = false;
  Clock::TimePoint since;
  bool byItself = false;
  std::vector<Box> displaced;
  std::uint64_t subject = 0;
  std::optional<Clock::TimePoint> subjectSince;
  std::vector<Box> subjectDisplaced;
};

// What the guard keeps of a control between looks, on the control itself.
struct PressSettle::Record {
  guint64 look = 0;  // the last look that saw it shown
  Box box;
  std::uint64_t words = 0;
  bool committing = false;
  Clock::TimePoint since;
  // Whether its last change came by itself, and the parts of its box that showed another control
  // just before.
  bool byItself = false;
  std::vector<Box> displaced;
  // The record it acts on (0 for none), when a change of record at its spot was last drawn that
  // nobody's press brought, and the parts of its box that showed another record's control then.
  std::uint64_t subject = 0;
  std::optional<Clock::TimePoint> subjectSince;
  std::vector<Box> subjectDisplaced;
  // When the person's own press last brought a change of it (a sheet still sliding in).
  std::optional<Clock::TimePoint> ownAt;
  // A press held there: the veil runs from `veilFrom` until `veilUntil`.
  std::optional<std::pair<Clock::TimePoint, Clock::TimePoint>> veil;
};

namespace {

PressSettle::Record* recordOf(GtkWidget* widget) {
  return static_cast<PressSettle::Record*>(g_object_get_data(G_OBJECT(widget), kRecordData));
}

PressSettle::Record& record(GtkWidget* widget) {
  if (PressSettle::Record* held = recordOf(widget)) return *held;
  auto* made = new PressSettle::Record();
  g_object_set_data_full(G_OBJECT(widget), kRecordData, made,
                         [](gpointer data) { delete static_cast<PressSettle::Record*>(data); });
  return *made;
}

// One walk over what a window draws, in the order it is drawn.
struct Walk {
  struct Cover {
    Box box;
    int index;
    bool backdrop;
  };
  struct Found {
    GtkWidget* widget;
    Box box;
    int index, end;
    std::uint64_t subject;
  };
  struct Place {
    GdkWindow* window;
    int x, y;
    Box clip;
    bool inside;
  };
  GdkWindow* top = nullptr;
  std::vector<Place> places;
  std::vector<Cover> covers;
  std::vector<Found> found;
  int next = 0;

  // Where `window` lies in the top window, and what of it shows there.
  const Place& place(GdkWindow* window) {
    for (const Place& p : places) {
      if (p.window == window) return p;
    }
    Place made{window, 0, 0, {}, false};
    if (window == top) {
      made.clip = Box{0, 0, gdk_window_get_width(window), gdk_window_get_height(window)};
      made.inside = true;
    } else if (GdkWindow* parent = gdk_window_get_parent(window);
               parent != nullptr && gdk_window_is_visible(window)) {
      const Place outer = place(parent);
      if (outer.inside) {
        int x = 0, y = 0;
        gdk_window_get_position(window, &x, &y);
        made.x = outer.x + x;
        made.y = outer.y + y;
        made.clip = outer.clip.meet(
            Box{made.x, made.y, gdk_window_get_width(window), gdk_window_get_height(window)});
        made.inside = true;
      }
    }
    places.push_back(made);
    return places.back();
  }

  void children(GtkWidget* parent, std::uint64_t subject) {
    if (!GTK_IS_CONTAINER(parent)) return;
    std::vector<GtkWidget*> all;
    gtk_container_forall(
        GTK_CONTAINER(parent),
        [](GtkWidget* child, gpointer data) {
          static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
        },
        &all);
    std::stable_partition(all.begin(), all.end(),
                          [](GtkWidget* child) { return !GTK_IS_POPOVER(child); });
    const bool overlay = GTK_IS_OVERLAY(parent);
    GtkWidget* main = overlay ? gtk_bin_get_child(GTK_BIN(parent)) : nullptr;
    const bool sheet = markedKind(parent) == PressKind::Outside;
    for (GtkWidget* child : all) {
      if (!gtk_widget_is_drawable(child)) continue;
      GdkWindow* window = gtk_widget_get_parent_window(child);
      if (window == nullptr) continue;
      const Place at = place(window);
      if (!at.inside) continue;
      GtkAllocation a;
      gtk_widget_get_allocation(child, &a);
      const Box seen = at.clip.meet(Box{at.x + a.x, at.y + a.y, a.width, a.height});
      if (seen.empty()) continue;  // scrolled out of its list: nothing in it shows
      const int index = next++;
      if (overlay && child != main &&
          !gtk_overlay_get_overlay_pass_through(GTK_OVERLAY(parent), child)) {
        covers.push_back({seen, index, markedKind(child) == PressKind::Outside});
      } else if (sheet || GTK_IS_POPOVER(child)) {
        covers.push_back({seen, index, false});
      }
      const bool note = noted(child);
      const std::size_t at_found = found.size();
      const std::uint64_t own = ownSubject(child);
      const std::uint64_t its = own != 0 ? own : subject;
      if (note) found.push_back({child, seen, index, index, its});
      children(child, its);
      if (note) found[at_found].end = next;
    }
  }
};

}  // namespace

PressSettle::PressSettle(Gtk::Window& window, Clock& clock)
    : window_(window.gobj()), clock_(clock), frame_(std::make_shared<Frame>()) {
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
  // Keys are noted where the window takes them, not as the display delivers them: an input method
  // or an on-screen keyboard hands the window keys that never pass the display's queue.
  keyed_ = g_signal_connect_swapped(window_, "key-press-event",
                                    G_CALLBACK(+[](PressSettle* self, GdkEvent*) -> gboolean {
                                      self->lastKeyAt_ = self->clock_.now();
                                      return FALSE;
                                    }),
                                    this);
  static const bool hooked = [] {
    const std::pair<const char*, GType> acts[] = {{"clicked", GTK_TYPE_BUTTON},
                                                  {"row-activated", GTK_TYPE_LIST_BOX},
                                                  {"child-activated", GTK_TYPE_FLOW_BOX}};
    for (const auto& [name, type] : acts) {
      g_type_class_ref(type);  // a class's signals exist once it is loaded; it stays loaded
      g_signal_add_emission_hook(g_signal_lookup(name, type), 0, &PressSettle::activated, nullptr,
                                 nullptr);
    }
    return true;
  }();
  (void)hooked;
  realized_ = g_signal_connect_swapped(window_, "realize",
                                       G_CALLBACK(+[](PressSettle* self) { self->watch(); }), this);
  unrealized_ = g_signal_connect_swapped(
      window_, "unrealize", G_CALLBACK(+[](PressSettle* self) { self->unwatch(); }), this);
  watch();
}

PressSettle::~PressSettle() {
  unwatch();
  veils_.stop();
  for (const auto& [widget, end] : veiled_) g_object_unref(widget);
  auto& all = guards();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (window_ != nullptr) {
    g_signal_handler_disconnect(window_, keyed_);
    g_signal_handler_disconnect(window_, realized_);
    g_signal_handler_disconnect(window_, unrealized_);
    g_object_set_data(G_OBJECT(window_), kGuardData, nullptr);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
}

void PressSettle::kind(Gtk::Widget& widget, PressKind kind) {
  GtkWidget* w = widget.gobj();
  g_object_set_data(G_OBJECT(w), kKindData, GINT_TO_POINTER(static_cast<int>(kind) + 1));
  if (kind == PressKind::Commits) {
    record(w).committing = true;
    hookVeil(w);
  }
}

void PressSettle::subject(Gtk::Widget& widget, std::string id) {
  g_object_set_data_full(G_OBJECT(widget.gobj()), kSubjectData, g_strdup(id.c_str()), g_free);
}

std::string PressSettle::subjectOf(GtkWidget* widget) {
  for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
    gpointer held = g_object_get_data(G_OBJECT(w), kSubjectData);
    if (held != nullptr) return static_cast<const char*>(held);
  }
  return {};
}

PressSettle* PressSettle::of(Gtk::Widget& widget) {
  Gtk::Widget* top = widget.get_toplevel();
  if (top == nullptr) return nullptr;
  return static_cast<PressSettle*>(g_object_get_data(G_OBJECT(top->gobj()), kGuardData));
}

gboolean PressSettle::activated(GSignalInvocationHint*, guint count, const GValue* values,
                                gpointer) {
  if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
  auto* control = GTK_WIDGET(g_value_get_object(&values[0]));
  auto* guard = static_cast<PressSettle*>(
      g_object_get_data(G_OBJECT(gtk_widget_get_toplevel(control)), kGuardData));
  if (guard != nullptr && guard->window_ != nullptr) guard->input();
  return TRUE;  // stays hooked
}

void PressSettle::asked(Gtk::Widget& anchor) {
  if (PressSettle* guard = of(anchor)) guard->asked_ = true;
}

void PressSettle::byItself(Gtk::Widget& anchor) {
  if (PressSettle* guard = of(anchor)) guard->byItself_ = true;
}

void PressSettle::contentChanged() {
  changingSince_ = clock_.now();
  drawnSinceChange_ = false;
}

void PressSettle::look() {
  if (window_ == nullptr || !gtk_widget_get_realized(GTK_WIDGET(window_))) return;
  GtkWidget* top = GTK_WIDGET(window_);
  const Clock::TimePoint now = clock_.now();
  ++looks_;
  Walk walk;
  walk.top = gtk_widget_get_window(top);
  walk.children(top, ownSubject(top));
  const bool pointed = lastInputAt_ && now <= *lastInputAt_ + kOwn;
  // The person's doing: drawn within kOwn of their last press, key or scroll, or said so.
  const bool theirs =
      asked_ || (!byItself_ && (pointed || (lastKeyAt_ && now <= *lastKeyAt_ + kTyped)));
  // A change of record is the person's only when their own press, release or scroll brought it
  // at once: an answer arriving, even one they asked for, is not.
  const bool theirPress = pointed && !asked_ && !byItself_;
  const Frame& before = *frame_;
  std::unordered_set<guint64> present;
  present.reserve(walk.found.size());
  for (const Walk::Found& f : walk.found) present.insert(serialOf(f.widget));
  auto frame = std::make_shared<Frame>();
  frame->reserve(walk.found.size());
  for (const Walk::Found& f : walk.found) {
    Seen seen;
    seen.serial = serialOf(f.widget);
    seen.box = f.box;
    seen.subject = f.subject;
    seen.outside = markedKind(f.widget) == PressKind::Outside;
    // Covered where its middle is by what is drawn later, outside itself: a sheet's body hides it,
    // a sheet's backdrop only dims it.
    const int cx = f.box.x + f.box.width / 2, cy = f.box.y + f.box.height / 2;
    bool hidden = false, dimmed = false;
    for (const Walk::Cover& c : walk.covers) {
      if (c.index < f.end || !c.box.contains(cx, cy)) continue;
      if (c.backdrop) {
        dimmed = true;
      } else {
        hidden = true;
        break;
      }
    }
    Record& r = record(f.widget);
    // A committing control counts as seen once enough of it shows to be aimed at.
    if (hidden || f.box.width < kSeenPart || f.box.height < kSeenPart) {
      r.look = 0;
      continue;
    }
    seen.shown = true;
    seen.dimmed = dimmed;
    seen.words = wordsOf(f.widget);
    const bool wasSeen = r.look != 0 && r.look + 1 == looks_;
    if (!wasSeen || f.box.movedFrom(r.box) || seen.words != r.words || seen.subject != r.subject) {
      // The same content drawn again in the same place, by a widget made anew, is no change: the
      // same record, for a control that names one; the same words, for one that does not.
      const Seen* same = nullptr;
      if (!wasSeen) {
        for (const Seen& b : before) {
          const bool alike = seen.subject != 0 ? b.subject == seen.subject : b.words == seen.words;
          if (b.serial != seen.serial && alike && !b.box.movedFrom(f.box) &&
              present.count(b.serial) == 0) {
            same = &b;
            break;
          }
        }
      }
      if (same != nullptr) {
        // Its record's words changed (a step became the next one): it stands its second again.
        r.since = same->words == seen.words ? same->since : now;
        r.byItself = same->byItself;
        r.displaced = same->displaced;
        r.subjectSince = same->subjectSince;
        r.subjectDisplaced = same->subjectDisplaced;
      } else {
        const bool flowing = wasSeen && !r.byItself && now <= r.since + kFlow;
        r.byItself = !theirs && !flowing;
        r.since = now;
        r.displaced.clear();
        if (r.byItself) {
          for (const Seen& b : before) {
            if (b.outside || (b.serial == seen.serial && b.words == seen.words)) continue;
            // A control that names its record is judged by records against those that name one.
            if (seen.subject != 0 && b.subject != 0) continue;
            const Box part = b.box.meet(f.box);
            if (!part.empty()) r.displaced.push_back(part);
          }
        }
        if (seen.subject != 0) {
          std::vector<Box> parts;
          for (const Seen& b : before) {
            if (b.outside || b.subject == 0 || b.subject == seen.subject) continue;
            const Box part = b.box.meet(f.box);
            if (!part.empty()) parts.push_back(part);
          }
          const bool gliding = wasSeen && r.ownAt && now <= *r.ownAt + kFlow;
          if (theirPress || gliding) {
            r.ownAt = now;
            if (!parts.empty()) {
              r.subjectSince.reset();
              r.subjectDisplaced.clear();
            }
          } else if (!parts.empty()) {
            r.subjectSince = now;
            r.subjectDisplaced = std::move(parts);
          }
        }
      }
    }
    r.look = looks_;
    r.box = f.box;
    r.words = seen.words;
    r.subject = seen.subject;
    seen.since = r.since;
    seen.byItself = r.byItself;
    seen.displaced = r.displaced;
    seen.subjectSince = r.subjectSince;
    seen.subjectDisplaced = r.subjectDisplaced;
    const bool settling = r.committing && now < r.since + kSettle;
    if (settling) redrawVeil(f.widget, r.since + kSettle);
    frame->push_back(std::move(seen));
  }
  frame_ = std::move(frame);
}

void PressSettle::shown() {
  const Clock::TimePoint now = clock_.now();
  // Kept while a press made then may still come to be handled; the one shown before those too.
  auto old = std::find_if(shown_.begin(), shown_.end(),
                          [&](const auto& s) { return s.first + kWatch >= now; });
  if (old != shown_.begin()) shown_.erase(shown_.begin(), old - 1);
  shown_.emplace_back(now, frame_);
}

void PressSettle::redrawVeil(GtkWidget* widget, Clock::TimePoint until) {
  for (auto& [held, end] : veiled_) {
    if (held != widget) continue;
    end = std::max(end, until);
    return;
  }
  veiled_.emplace_back(GTK_WIDGET(g_object_ref(widget)), until);
  redrawVeils();
}

void PressSettle::redrawVeils() {
  if (veiled_.empty() || veils_.active()) return;
  // Each veiled control is drawn again on its own (a list's cached drawing is redrawn only for
  // what asks itself), while its veil runs and once more when it ends: the frame its time ends
  // shows it plain, whether anything else redraws or not.
  const Clock::TimePoint now = clock_.now();
  Clock::TimePoint next = now + kVeilStep;
  for (const auto& [widget, end] : veiled_) next = std::min(next, std::max(end, now));
  veils_ = Timer::once(clock_, std::chrono::duration_cast<Clock::Duration>(next - now), [this] {
    const Clock::TimePoint at = clock_.now();
    auto ended = std::stable_partition(veiled_.begin(), veiled_.end(),
                                       [at](const auto& v) { return v.second > at; });
    for (const auto& [widget, end] : veiled_) gtk_widget_queue_draw(widget);
    for (auto v = ended; v != veiled_.end(); ++v) g_object_unref(v->first);
    veiled_.erase(ended, veiled_.end());
    redrawVeils();
  });
}

bool PressSettle::live(Gtk::Widget& widget) {
  if (markedKind(widget.gobj()) != PressKind::Commits) return true;
  look();
  const Record* r = recordOf(widget.gobj());
  return r != nullptr && r->look == looks_ && clock_.now() >= r->since + kSettle;
}

bool PressSettle::aimable(Gtk::Widget& widget) {
  look();
  const Record* r = recordOf(widget.gobj());
  if (r == nullptr || r->look != looks_) return !r || !r->committing;
  const Clock::TimePoint now = clock_.now();
  if (r->committing && now < r->since + kSettle) return false;
  const int cx = r->box.x + r->box.width / 2, cy = r->box.y + r->box.height / 2;
  if (r->subjectSince && now < *r->subjectSince + kAimed) {
    for (const Box& part : r->subjectDisplaced) {
      if (part.contains(cx, cy)) return false;
    }
  }
  if (r->byItself && now < r->since + kAimed) {
    for (const Box& part : r->displaced) {
      if (part.contains(cx, cy)) return false;
    }
  }
  return true;
}

void PressSettle::noteAt(GtkWidget* widget) {
  Record& r = record(widget);
  if (r.look == looks_) return;
  // Under the finger, so drawn, though the look did not find it (too small to count as seen, or
  // drawn where the walk does not reach): noted as a committing control always was.
  GtkWidget* top = GTK_WIDGET(window_);
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return;
  const Box box{x, y, gtk_widget_get_allocated_width(widget),
                gtk_widget_get_allocated_height(widget)};
  const std::uint64_t words = wordsOf(widget);
  std::uint64_t subject = 0;
  for (GtkWidget* w = widget; w != nullptr && subject == 0; w = gtk_widget_get_parent(w)) {
    subject = ownSubject(w);
  }
  r.subject = subject;
  if (r.look == 0 || box.movedFrom(r.box) || words != r.words) {
    r.since = clock_.now();
    r.byItself = false;
    r.displaced.clear();
  }
  r.look = looks_;
  r.box = box;
  r.words = words;
}

bool PressSettle::drawnThere(const Frame& frame, guint64 serial, std::uint64_t words,
                             const Box& box, int x, int y, bool dimmed) {
  // The control itself, or the same content in the same place drawn anew since.
  for (const Seen& s : frame) {
    if ((s.serial == serial || !s.box.movedFrom(box)) && s.words == words &&
        (dimmed || !s.dimmed) && s.box.contains(x, y)) {
      return true;
    }
  }
  return false;
}

void PressSettle::veil(GtkWidget* widget, Clock::TimePoint from, Clock::TimePoint until) {
  Record& r = record(widget);
  r.veil = std::pair{from, until};
  hookVeil(widget);
  gtk_widget_queue_draw(widget);
  redrawVeil(widget, until);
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
        droppingPointer_ = !pressed(x, y, fingerTime(event->button.time));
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
      if (ofWindow(event, top)) released(fingerTime(event->button.time));
      return false;
    case GDK_TOUCH_BEGIN: {
      if (!eventPoint(event, top, x, y)) return false;
      lastTouchTime_ = event->touch.time;
      droppedTouch_ = !pressed(x, y, fingerTime(event->touch.time));
      if (droppedTouch_) droppedTouches_.insert(event->touch.sequence);
      return droppedTouch_;
    }
    case GDK_TOUCH_UPDATE:
      if (droppedTouches_.count(event->touch.sequence) != 0) return true;
      if (ofWindow(event, top)) input();  // a finger dragging a list
      return false;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      if (droppedTouches_.erase(event->touch.sequence) != 0) return true;
      if (ofWindow(event, top)) released(fingerTime(event->touch.time));
      return false;
    case GDK_MOTION_NOTIFY:
      if (!ofWindow(event, top)) return false;
      fingerTime(event->motion.time);  // the promptest event sets how late the others came
      if (holding_) input();
      return false;
    case GDK_SCROLL:
    case GDK_TOUCHPAD_SWIPE:
      if (ofWindow(event, top)) input();
      return false;
    default:
      return false;
  }
}

Clock::TimePoint PressSettle::fingerTime(guint32 time) {
  const Clock::TimePoint now = clock_.now();
  if (time == GDK_CURRENT_TIME) return now;
  if (eventAnchor_) {
    // Event times are milliseconds that wrap: the difference is what counts.
    const auto after = static_cast<gint32>(time - eventAnchor_->first);
    const Clock::TimePoint at = eventAnchor_->second + Clock::Duration(after);
    if (at <= now && now - at <= kWatch) return at;
  }
  // The first event, one handled sooner than any before, or a clock that jumped: it came now.
  eventAnchor_ = std::pair{time, now};
  return now;
}

std::shared_ptr<const PressSettle::Frame> PressSettle::frameAt(Clock::TimePoint at) const {
  for (auto shown = shown_.rbegin(); shown != shown_.rend(); ++shown) {
    if (shown->first <= at) return shown->second;
  }
  return shown_.empty() ? frame_ : shown_.front().second;
}

bool PressSettle::pressed(double x, double y, Clock::TimePoint at) {
  const Clock::TimePoint now = clock_.now();
  lastPressAt_ = at;
  auto held = [&](Clock::TimePoint since, const char* why) {
    logf("UI", "a press at {:.0f},{:.0f} was held: {} {} ms before", x, y, why,
         std::chrono::duration_cast<std::chrono::milliseconds>(at - since).count());
    return false;
  };
  // A sheet or page opened or closed and is not drawn yet: whatever is under the finger is about
  // to change.
  if (changingSince_ && !drawnSinceChange_ && now < *changingSince_ + kSettle) {
    logf("UI",
         "a press at {:.0f},{:.0f} was held: a sheet or page opened or closed there {} ms "
         "before",
         x, y,
         std::chrono::duration_cast<std::chrono::milliseconds>(now - *changingSince_).count());
    return false;
  }
  // What is under the finger now, and since when and why it is there.
  look();
  GtkWidget* top = GTK_WIDGET(window_);
  const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
  std::optional<PressKind> kind;
  GtkWidget* pressed = pressedBy(widgetAt(top, px, py), kind);
  if (pressed != nullptr && noted(pressed)) noteAt(pressed);
  const Record* r = pressed != nullptr ? recordOf(pressed) : nullptr;
  const bool seen = r != nullptr && r->look == looks_;
  const bool recent = lastTakenAt_ && at < *lastTakenAt_ + kSettle;
  if (kind == PressKind::Outside && recent) {
    veil(pressed, *lastTakenAt_, *lastTakenAt_ + kSettle);
    return held(*lastTakenAt_, "on a sheet's outside, the last press came");
  }
  guint64 committed = 0;
  if (kind == PressKind::Commits) {
    committed = serialOf(pressed);
    if (recent && committed == lastCommitted_) {
      return held(*lastTakenAt_, "on a committing control, its own last press came");
    }
  }
  // The second tap of a double tap reaches only what was drawn there at the first: anywhere
  // within kTail, and near where the first came down within kTailNear.
  const bool tail =
      lastTakenPressAt_ && tapFrame_ &&
      (at < *lastTakenPressAt_ + kTail || (at < *lastTakenPressAt_ + kTailNear &&
                                           std::hypot(x - lastTakenX_, y - lastTakenY_) <= kSlop));
  // Past kTail, what a sheet's backdrop dimmed at the first press was on screen too.
  if (pressed != nullptr && noted(pressed) && tail &&
      !drawnThere(*tapFrame_, serialOf(pressed), seen ? r->words : wordsOf(pressed),
                  seen ? r->box : Box{px, py, 1, 1}, px, py, at >= *lastTakenPressAt_ + kTail)) {
    const Clock::TimePoint from = *lastTakenPressAt_;
    veil(pressed, from, from + (at < from + kTail ? kTail : kTailNear));
    return held(from, "a double tap's tail, the press it follows came");
  }
  // A busy program handles a press late: what it shows now was drawn after the finger came down.
  if (seen && noted(pressed) && r->since > at) {
    veil(pressed, at, now + kTail);
    logf("UI", "a press at {:.0f},{:.0f} was held: made before this was drawn, {} ms before it", x,
         y, std::chrono::duration_cast<std::chrono::milliseconds>(r->since - at).count());
    return false;
  }
  if (kind == PressKind::Commits && (!seen || at < r->since + kSettle)) {
    gtk_widget_queue_draw(pressed);
    return held(seen ? r->since : at,
                "on a committing control, which was drawn, moved or relabelled");
  }
  if (seen && r->subjectSince && at < *r->subjectSince + kAimed) {
    for (const Box& part : r->subjectDisplaced) {
      if (!part.contains(px, py)) continue;
      veil(pressed, *r->subjectSince, *r->subjectSince + kAimed);
      return held(*r->subjectSince, "its subject changed");
    }
  }
  if (seen && r->byItself && at < r->since + kAimed) {
    for (const Box& part : r->displaced) {
      if (!part.contains(px, py)) continue;
      veil(pressed, r->since, r->since + kAimed);
      return held(r->since, "changed by itself");
    }
  }
  lastTakenAt_ = at;
  lastTakenPressAt_ = at;
  lastTakenX_ = x;
  lastTakenY_ = y;
  tapFrame_ = at >= now ? frame_ : frameAt(at);
  lastCommitted_ = committed;
  holding_ = true;
  input();
  return true;
}

void PressSettle::released(Clock::TimePoint at) {
  // A press counts from when the finger comes up: a long press is no hurried second tap.
  if (holding_) {
    lastTakenAt_ = at;
    input();
  }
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
                                 self->shown();
                                 self->asked_ = false;
                                 self->byItself_ = false;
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

// The part still to fill of a veil that runs over `share` of its time: it draws back from the left.
// A flat (text) button has no face of its own to darken, so its box is drawn first, then veiled
// as deeply as a filled one.
void paintVeil(GtkWidget* widget, cairo_t* cr, double filled) {
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  cairo_save(cr);
  const bool flat = GTK_IS_BUTTON(widget) &&
                    (gtk_button_get_relief(GTK_BUTTON(widget)) == GTK_RELIEF_NONE ||
                     gtk_style_context_has_class(gtk_widget_get_style_context(widget), "flat"));
  if (markedKind(widget) == PressKind::Outside) {
    // A sheet's backdrop: veiled around the sheet, which stays as it is.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, width * filled, 0, width * (1 - filled), height);
    if (GTK_IS_BIN(widget)) {
      if (GtkWidget* sheet = gtk_bin_get_child(GTK_BIN(widget))) {
        GtkAllocation a, own;
        gtk_widget_get_allocation(sheet, &a);
        gtk_widget_get_allocation(widget, &own);
        const double left =
            std::max<double>(a.x - (gtk_widget_get_has_window(widget) ? 0 : own.x), width * filled);
        const double x = a.x - (gtk_widget_get_has_window(widget) ? 0 : own.x);
        const double y = a.y - (gtk_widget_get_has_window(widget) ? 0 : own.y);
        if (x + a.width > left) cairo_rectangle(cr, left, y, x + a.width - left, a.height);
      }
    }
    cairo_clip(cr);
    // Over the backdrop's own dimming, as plain as a button's veil over its face.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.75);
    cairo_paint(cr);
  } else {
    if (flat) {
      cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
      cairo_rectangle(cr, 0, 0, width, height);
      cairo_fill(cr);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.42);
    } else {
      cairo_set_source_rgba(cr, 0, 0, 0, 0.38);
    }
    cairo_rectangle(cr, width * filled, 0, width * (1 - filled), height);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// A committing control not live yet, or one a press was held on, is veiled on its part still to
// fill: the veil draws back from the left, and is gone when a press would be taken.
gboolean drawVeil(GtkWidget* widget, cairo_t* cr, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  auto* guard = static_cast<PressSettle*>(g_object_get_data(G_OBJECT(top), kGuardData));
  const PressSettle::Record* r = recordOf(widget);
  if (guard == nullptr || r == nullptr || !gtk_widget_is_sensitive(widget)) return FALSE;
  const Clock::TimePoint now = guard->clock().now();
  std::optional<std::pair<Clock::TimePoint, Clock::TimePoint>> span;
  if (r->committing && r->look != 0 && now < r->since + PressSettle::kSettle) {
    span = std::pair{r->since, r->since + PressSettle::kSettle};
  }
  if (r->veil && now < r->veil->second && (!span || r->veil->second > span->second)) {
    span = r->veil;
  }
  if (!span) return FALSE;
  const double filled = std::clamp(std::chrono::duration<double>(now - span->first) /
                                       std::chrono::duration<double>(span->second - span->first),
                                   0.0, 1.0);
  paintVeil(widget, cr, filled);
  return FALSE;
}

}  // namespace

}  // namespace morvane
