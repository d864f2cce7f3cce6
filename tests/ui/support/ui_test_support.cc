#include "tests/ui/support/ui_test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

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

void click(Gtk::Widget& root, const Glib::ustring& name) {
  auto* button = findAs<Gtk::Button>(root, name);
  ASSERT_NE(button, nullptr) << "no button named " << name.raw();
  ASSERT_TRUE(button->is_visible()) << name.raw() << " is hidden";
  button->clicked();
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
  if (child != nullptr) show(*child);
}

void TestWindow::show(Gtk::Widget& child) {
  window_->add(child);
  window_->show_all();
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
