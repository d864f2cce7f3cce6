#include "app/ui/widgets/common/picker_room.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_at.h"

namespace morvane {

// A weak hold on a widget of the page beneath: GTK clears it when the widget goes.
struct PickerRoom::Watched {
  GtkWidget* widget = nullptr;
  explicit Watched(GtkWidget* watched) : widget(watched) {
    if (widget != nullptr) {
      g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
  }
  ~Watched() {
    if (widget != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;
};

namespace {

bool spansMeet(const RowSpan& a, const RowSpan& b) { return a.top < b.bottom && b.top < a.bottom; }

// Where a press lands on a picker's opener: the pressable widget holding the point (a button, a
// list row, a box of its own taking presses), else the widget drawn there.
GtkWidget* pressableAround(GtkWidget* reached) {
  for (GtkWidget* widget = reached; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
    if (GTK_IS_BUTTON(widget) || GTK_IS_LIST_BOX_ROW(widget) || GTK_IS_EVENT_BOX(widget)) {
      return widget;
    }
  }
  return reached;
}

// The top of a span `wanted` rows tall within [0, height) that shares the fewest rows with
// `blocked`; of equals, the one nearest `preferredTop`.
int leastCovering(int height, int wanted, int preferredTop, const std::vector<RowSpan>& blocked) {
  auto covered = [&](int top) {
    int rows = 0;
    for (const RowSpan& span : blocked) {
      rows += std::max(0, std::min(span.bottom, top + wanted) - std::max(span.top, top));
    }
    return rows;
  };
  int best = preferredTop;
  int bestCovered = covered(preferredTop);
  for (int top = 0; top + wanted <= height; ++top) {
    const int rows = covered(top);
    if (rows < bestCovered ||
        (rows == bestCovered && std::abs(top - preferredTop) < std::abs(best - preferredTop))) {
      best = top;
      bestCovered = rows;
    }
  }
  return best;
}

}  // namespace

RowSpan pickerBand(int height, int wanted, int preferredTop, std::vector<RowSpan> blocked,
                   bool mayShrink) {
  wanted = std::clamp(wanted, 0, std::max(0, height));
  const RowSpan there{preferredTop, preferredTop + wanted};
  std::sort(blocked.begin(), blocked.end(),
            [](const RowSpan& a, const RowSpan& b) { return a.top < b.top; });
  std::vector<RowSpan> free;
  bool clear = true;
  int from = 0;
  for (const RowSpan& span : blocked) {
    const RowSpan clipped{std::max(0, span.top), std::min(height, span.bottom)};
    if (clipped.height() <= 0) continue;
    if (spansMeet(clipped, there)) clear = false;
    if (clipped.top > from) free.push_back({from, clipped.top});
    from = std::max(from, clipped.bottom);
  }
  if (from < height) free.push_back({from, height});
  if (clear) return there;
  std::optional<RowSpan> nearest;
  for (const RowSpan& band : free) {
    if (band.height() < wanted) continue;
    const int top = std::clamp(preferredTop, band.top, band.bottom - wanted);
    if (!nearest || std::abs(top - preferredTop) < std::abs(nearest->top - preferredTop)) {
      nearest = RowSpan{top, top + wanted};
    }
  }
  if (nearest) return *nearest;
  if (!mayShrink || free.empty()) return there;
  return *std::max_element(free.begin(), free.end(), [](const RowSpan& a, const RowSpan& b) {
    return a.height() < b.height();
  });
}

bool bandClear(const RowSpan& band, const std::vector<RowSpan>& blocked) {
  return std::none_of(blocked.begin(), blocked.end(),
                      [&](const RowSpan& span) { return spansMeet(span, band); });
}

PickerRoom::PickerRoom() {
  Gtk::Widget* pressed = pressedWidget();
  opener_ = std::make_shared<Watched>(pressed != nullptr ? pressed->gobj() : nullptr);
  commit_ = std::make_shared<Watched>(nullptr);
}

PickerRoom::PickerRoom(Gtk::Widget& opener, Gtk::Widget* commit)
    : opener_(std::make_shared<Watched>(opener.gobj())),
      commit_(std::make_shared<Watched>(commit != nullptr ? commit->gobj() : nullptr)),
      named_(true) {}

PickerRoom PickerRoom::fixed() {
  PickerRoom room;
  room.opener_ = std::make_shared<Watched>(nullptr);
  return room;
}

std::vector<Gdk::Rectangle> PickerRoom::boxes(Gtk::Widget& area) const {
  std::vector<Gdk::Rectangle> found;
  const int spot = static_cast<int>(std::ceil(PressSettle::kSameSpot));
  for (const auto& [watched, grow] : {std::pair{opener_.get(), spot}, {commit_.get(), 0}}) {
    GtkWidget* widget = watched->widget;
    if (widget == nullptr || !gtk_widget_is_drawable(widget) ||
        gtk_widget_get_toplevel(widget) != gtk_widget_get_toplevel(area.gobj())) {
      continue;
    }
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(widget, area.gobj(), 0, 0, &x, &y)) continue;
    found.emplace_back(x - grow, y - grow, gtk_widget_get_allocated_width(widget) + 2 * grow,
                       gtk_widget_get_allocated_height(widget) + 2 * grow);
  }
  return found;
}

std::vector<RowSpan> PickerRoom::blocked(Gtk::Widget& area, int left, int right) const {
  std::vector<RowSpan> spans;
  for (const Gdk::Rectangle& box : boxes(area)) {
    if (box.get_x() + box.get_width() <= left || box.get_x() >= right) continue;
    spans.push_back({box.get_y(), box.get_y() + box.get_height()});
  }
  return spans;
}

void PickerRoom::placeDialog(Gtk::Widget& dialog, Gtk::Widget& area) const {
  const int areaWidth = area.get_allocated_width();
  const int areaHeight = area.get_allocated_height();
  if (areaWidth <= 1 || areaHeight <= 1) return;  // not laid out: nothing drawn to keep clear
  int minWidth = 0, width = 0;
  dialog.get_preferred_width(minWidth, width);
  width = std::min(width, areaWidth);
  int minHeight = 0, height = 0;
  dialog.get_preferred_height_for_width(width, minHeight, height);
  const int left = (areaWidth - width) / 2;
  const int centred = (areaHeight - height) / 2;
  const std::vector<RowSpan> rows = blocked(area, left, left + width);
  const RowSpan band = pickerBand(areaHeight, height, centred, rows, false);
  if (bandClear(band, rows)) {
    if (band.top == centred) return;
    dialog.set_valign(Gtk::ALIGN_START);
    dialog.set_margin_top(band.top);
    return;
  }
  // Too tall to go above or below: aside, off the columns of what it must keep clear of.
  std::vector<RowSpan> columns;
  for (const Gdk::Rectangle& box : boxes(area)) {
    if (box.get_y() + box.get_height() <= centred || box.get_y() >= centred + height) continue;
    columns.push_back({box.get_x(), box.get_x() + box.get_width()});
  }
  const RowSpan aside = pickerBand(areaWidth, width, left, columns, false);
  if (aside.top != left && bandClear(aside, columns)) {
    dialog.set_halign(Gtk::ALIGN_START);
    dialog.set_margin_start(aside.top);
    return;
  }
  // No room whole anywhere: where the least of it lies on the blocked rows. A box it cannot clear
  // is then met by its frame's edge, and its buttons (at its foot, or its head) come clear.
  const int top = leastCovering(areaHeight, height, centred, rows);
  if (top == centred) return;
  dialog.set_valign(Gtk::ALIGN_START);
  dialog.set_margin_top(top);
}

Gtk::Widget* pressedWidget() {
  GdkEvent* event = gtk_get_current_event();
  if (event == nullptr) return nullptr;
  std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> held(event, gdk_event_free);
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_END:
      break;
    default:
      return nullptr;
  }
  GtkWidget* reached = gtk_get_event_widget(event);
  if (reached == nullptr) return nullptr;
  // The event's own widget is the one owning the window it came in; what was drawn at the point
  // is the one pressed.
  GtkWidget* top = gtk_widget_get_toplevel(reached);
  double x = 0, y = 0;
  if (GTK_IS_WINDOW(top) && gtk_widget_get_realized(top) && event->any.window != nullptr &&
      gdk_event_get_coords(event, &x, &y) &&
      toWindowCoordinates(event->any.window, gtk_widget_get_window(top), x, y)) {
    if (GtkWidget* at = widgetAt(top, static_cast<int>(x), static_cast<int>(y))) reached = at;
  }
  return Glib::wrap(pressableAround(reached));
}

}  // namespace morvane
