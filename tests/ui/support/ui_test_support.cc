#include "tests/ui/support/ui_test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/core/event_loop.h"

namespace morvane::testing {
namespace {

class GtkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "the widget tests need a display";
    Gtk::Main::init_gtkmm_internals();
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

void waitLaidOut(Gtk::Widget& widget) {
  EXPECT_TRUE(pumpUntil(
      [&widget] {
        pump();
        return widget.get_allocated_width() > 1 && widget.get_allocated_height() > 1;
      },
      3000))
      << widget.get_name().raw() << " was never laid out";
  pump();
}

void waitNextFrame(Gtk::Widget& widget) {
  pump();
  auto* toplevel = widget.get_toplevel();
  bool painted = false;
  auto connection =
      toplevel->get_frame_clock()->signal_paint().connect([&painted] { painted = true; });
  toplevel->queue_draw();
  EXPECT_TRUE(pumpUntil([&painted] { return painted; }, 3000)) << "no frame was painted";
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

std::vector<GtkWidget*> allChildren(GtkWidget* widget) {
  std::vector<GtkWidget*> children;
  if (!GTK_IS_CONTAINER(widget)) return children;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
      },
      &children);
  return children;
}

namespace {

// The widget a press at (x, y) of `widget` (in its own coordinates) lands on: the topmost drawn
// descendant under the point. Children are drawn in the order the container lists them, popovers
// last; an overlay child that lets input pass through catches nothing.
GtkWidget* widgetAt(GtkWidget* widget, int x, int y) {
  if (!gtk_widget_is_drawable(widget) || x < 0 || y < 0 ||
      x >= gtk_widget_get_allocated_width(widget) || y >= gtk_widget_get_allocated_height(widget)) {
    return nullptr;
  }
  if (!GTK_IS_CONTAINER(widget)) return widget;
  std::vector<GtkWidget*> children = allChildren(widget);
  std::stable_partition(children.begin(), children.end(),
                        [](GtkWidget* child) { return !GTK_IS_POPOVER(child); });
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    GtkWidget* child = *it;
    if (GTK_IS_OVERLAY(widget) && gtk_bin_get_child(GTK_BIN(widget)) != child &&
        gtk_overlay_get_overlay_pass_through(GTK_OVERLAY(widget), child)) {
      continue;
    }
    int cx = 0, cy = 0;
    if (!gtk_widget_translate_coordinates(widget, child, x, y, &cx, &cy)) continue;
    if (GtkWidget* hit = widgetAt(child, cx, cy)) return hit;
  }
  return widget;
}

}  // namespace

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
    pumpUntil(
        [&] {
          pump();
          why = unreachable(widget);
          if (!why.empty() && widget.get_mapped()) scrollIntoView(widget);
          return why.empty();
        },
        5000);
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
  pumpUntil(
      [&] {
        pump();
        widget = findShown<T>(root, name);
        if (widget == nullptr) return false;
        if (!unreachable(*widget).empty() && widget->get_mapped()) scrollIntoView(*widget);
        return unreachable(*widget).empty();
      },
      5000);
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

namespace {

// As scrollIntoView, for the centre of `area` of `widget`.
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

// Puts a press or release of the first button at (x, y) of `widget` on the event queue, as the
// pointer would: the toolkit delivers it to whatever is there.
void putButton(Gtk::Widget& widget, int x, int y, GdkEventType type) {
  GdkWindow* window = widget.get_window()->gobj();
  if (!widget.get_has_window()) {
    x += widget.get_allocation().get_x();
    y += widget.get_allocation().get_y();
  }
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  event->button.button = GDK_BUTTON_PRIMARY;
  event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  gdk_window_get_root_coords(window, x, y, &x, &y);
  event->button.x_root = x;
  event->button.y_root = y;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                  gdk_window_get_display(window))));
  gdk_event_put(event);
  gdk_event_free(event);
}

}  // namespace

std::string unreachableAt(Gtk::Widget& widget, const Gdk::Rectangle& area) {
  GtkWidget* self = widget.gobj();
  const std::string who =
      describeWidget(self, G_OBJECT_TYPE_NAME(self)) +
      fmt::format(" at {},{} {}x{}", area.get_x(), area.get_y(), area.get_width(), area.get_height());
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
    pumpUntil(
        [&] {
          pump();
          if (widget.get_mapped()) scrollAreaIntoView(widget, area);
          why = unreachableAt(widget, area);
          return why.empty();
        },
        5000);
  }
  if (!why.empty()) {
    ADD_FAILURE() << "a person could not press " << what << ": " << why;
    return;
  }
  const int x = area.get_x() + area.get_width() / 2, y = area.get_y() + area.get_height() / 2;
  putButton(widget, x, y, GDK_BUTTON_PRESS);
  putButton(widget, x, y, GDK_BUTTON_RELEASE);
  pump();
}

void enterText(Gtk::Widget& root, const Glib::ustring& name, const Glib::ustring& text) {
  auto* entry = findReachable<Gtk::Entry>(root, name, "type into");
  if (entry == nullptr) return;
  entry->set_text(text);
  pump();
}

namespace {

bool sendKey(Gtk::Window& window, guint keyval, GdkEventType type) {
  GdkEvent* event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.hardware_keycode = static_cast<guint16>(keyval & 0xFFFF);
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
  if (auto* focus = window.get_focus();
      focus != nullptr && (dynamic_cast<Gtk::Entry*>(focus) || dynamic_cast<Gtk::TextView*>(focus))) {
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
  pumpUntil([this] {
    pump();
    return window_->get_mapped() && window_->get_allocated_width() > 1;
  });
  pump();
}

Color pixelAt(Gtk::Widget& widget, int x, int y) {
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

}  // namespace morvane::testing
