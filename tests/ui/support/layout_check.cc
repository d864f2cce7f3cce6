#include "tests/ui/support/layout_check.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>

#include "app/ui/widgets/common/cut_label.h"
#include "tests/ui/support/accessibility_reader.h"
#include "tests/ui/support/style_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {
namespace {

constexpr int kSmallest = 12;
// The longest style transition a theme runs on a state change (the default theme's 200 ms), with
// a margin.
constexpr gint64 kTransitionMicros = 300'000;

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool overlaps(const Box& other) const {
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
           other.y < y + height;
  }
};

// Where `widget` is drawn, in the coordinates of `root`.
Box boxIn(GtkWidget* widget, GtkWidget* root) {
  Box box{0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
  gtk_widget_translate_coordinates(widget, root, 0, 0, &box.x, &box.y);
  return box;
}

bool isChecked(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return *gtk_label_get_text(GTK_LABEL(widget)) != '\0';
  if (GTK_IS_IMAGE(widget)) {
    return gtk_image_get_storage_type(GTK_IMAGE(widget)) != GTK_IMAGE_EMPTY;
  }
  return GTK_IS_BUTTON(widget) || GTK_IS_ENTRY(widget) || GTK_IS_LIST_BOX_ROW(widget);
}

bool isScrolledArea(GtkWidget* widget) {
  return GTK_IS_SCROLLED_WINDOW(widget) || GTK_IS_VIEWPORT(widget) || GTK_IS_SCROLLABLE(widget);
}

// The icon GTK would draw for `image`, looked up the way the image looks it up; false when the
// theme has none and the missing-image icon is drawn instead.
bool iconFound(GtkImage* image) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(image)));
  int size = gtk_image_get_pixel_size(image);
  const auto flags =
      static_cast<GtkIconLookupFlags>(GTK_ICON_LOOKUP_USE_BUILTIN | GTK_ICON_LOOKUP_GENERIC_FALLBACK);
  GtkIconInfo* info = nullptr;
  switch (gtk_image_get_storage_type(image)) {
    case GTK_IMAGE_ICON_NAME: {
      const gchar* name = nullptr;
      GtkIconSize iconSize = GTK_ICON_SIZE_INVALID;
      gtk_image_get_icon_name(image, &name, &iconSize);
      if (name == nullptr) return false;
      if (size <= 0) gtk_icon_size_lookup(iconSize, &size, nullptr);
      info = gtk_icon_theme_lookup_icon(theme, name, std::max(size, 1), flags);
      break;
    }
    case GTK_IMAGE_GICON: {
      GIcon* icon = nullptr;
      GtkIconSize iconSize = GTK_ICON_SIZE_INVALID;
      gtk_image_get_gicon(image, &icon, &iconSize);
      if (icon == nullptr) return false;
      if (size <= 0) gtk_icon_size_lookup(iconSize, &size, nullptr);
      info = gtk_icon_theme_lookup_by_gicon(theme, icon, std::max(size, 1), flags);
      break;
    }
    default:
      return true;  // pixbufs, surfaces and animations are drawn as given
  }
  if (info == nullptr) return false;
  g_object_unref(info);
  return true;
}

struct LayoutWalk {
  GtkWidget* window;
  Box windowBox;
  std::vector<std::string> problems;

  void add(GtkWidget* widget, const std::string& path, const std::string& what) {
    problems.push_back(describeWidget(widget, path) + ": " + what);
  }

  void checkSize(GtkWidget* widget, const std::string& path) {
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    // Requests include the margins; allocations do not.
    const int marginX = gtk_widget_get_margin_start(widget) + gtk_widget_get_margin_end(widget);
    const int marginY = gtk_widget_get_margin_top(widget) + gtk_widget_get_margin_bottom(widget);
    int minWidth = 0, natWidth = 0, minHeight = 0, natHeight = 0;
    gtk_widget_get_preferred_width(widget, &minWidth, &natWidth);
    gtk_widget_get_preferred_height_for_width(widget, width + marginX, &minHeight, &natHeight);
    if (width + marginX < minWidth || height + marginY < minHeight) {
      add(widget, path,
          fmt::format("drawn {}x{} but needs {}x{}", width, height, minWidth - marginX,
                      minHeight - marginY));
    } else if (!GTK_IS_LABEL(widget) && (width < kSmallest || height < kSmallest)) {
      // A tap target or picture that small cannot be hit or made out; a label as narrow as a
      // single digit is still read.
      add(widget, path, fmt::format("drawn {}x{}, under {} px", width, height, kSmallest));
    }
  }

  // An empty field shows its hint, which must be read whole.
  void checkHint(GtkWidget* widget, const std::string& path) {
    GtkEntry* entry = GTK_ENTRY(widget);
    const char* hint = gtk_entry_get_placeholder_text(entry);
    if (hint == nullptr || *hint == '\0' || *gtk_entry_get_text(entry) != '\0') return;
    GdkRectangle area{};
    gtk_entry_get_text_area(entry, &area);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, hint);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    if (width > area.width) {
      add(widget, path,
          fmt::format("its hint \"{}\" is cut ({} px wide in {} px)", hint, width, area.width));
    }
  }

  void checkWidget(GtkWidget* widget, const std::string& path, bool scrolled) {
    if (!isChecked(widget)) return;
    checkSize(widget, path);
    const Box box = boxIn(widget, window);
    if (!scrolled && (box.x < 0 || box.y < 0 || box.x + box.width > windowBox.width ||
                      box.y + box.height > windowBox.height)) {
      add(widget, path,
          fmt::format("lies partly outside the window ({}x{} at {},{} in {}x{})", box.width,
                      box.height, box.x, box.y, windowBox.width, windowBox.height));
    }
    if (GTK_IS_IMAGE(widget) && !iconFound(GTK_IMAGE(widget))) {
      add(widget, path, "shows the missing-image icon");
    }
    if (GTK_IS_ENTRY(widget)) checkHint(widget, path);
    if (GTK_IS_LABEL(widget)) {
      Gtk::Label* label = Glib::wrap(GTK_LABEL(widget));
      if (pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(widget))) &&
          !isMarkedMayBeCut(*label)) {
        add(widget, path, "is cut with an ellipsis");
      }
    }
  }

  // The buttons drawn at or below `widget` outside any scrolled area (a list scrolls its rows
  // clear of what floats over it), each with where it is drawn.
  void buttonsBelow(GtkWidget* widget, const std::string& path,
                    std::vector<std::tuple<GtkWidget*, std::string, Box>>& into) {
    if (!gtk_widget_is_drawable(widget) || isScrolledArea(widget)) return;
    if (GTK_IS_BUTTON(widget)) into.emplace_back(widget, path, boxIn(widget, window));
    if (!GTK_IS_CONTAINER(widget)) return;
    const std::vector<GtkWidget*> children = allChildren(widget);
    for (std::size_t i = 0; i < children.size(); ++i) {
      buttonsBelow(children[i], fmt::format("{}/{}[{}]", path, G_OBJECT_TYPE_NAME(children[i]), i),
                   into);
    }
  }

  // The transient message must leave every button of the layer beneath it (the open sheet or
  // dialog, else the page) free to be pressed; a list's buttons scroll clear of it.
  void checkMessage(GtkWidget* overlay, GtkWidget* message, const std::string& path) {
    const Box whole = boxIn(overlay, window);
    GtkWidget* layer = gtk_bin_get_child(GTK_BIN(overlay));
    bool above = false;
    for (GtkWidget* child : allChildren(overlay)) {
      if (child == message) {
        above = true;
        continue;
      }
      const Box box = boxIn(child, window);
      if (!gtk_widget_is_drawable(child) || box.width < whole.width || box.height < whole.height) {
        continue;
      }
      if (above) return;  // a dialog opened since covers the message and all beneath
      layer = child;
    }
    if (layer == nullptr) return;
    std::vector<std::tuple<GtkWidget*, std::string, Box>> beneath;
    buttonsBelow(layer, fmt::format("{}/{}", path, G_OBJECT_TYPE_NAME(layer)), beneath);
    const Box box = boxIn(message, window);
    for (const auto& [button, buttonPath, buttonBox] : beneath) {
      if (buttonBox.overlaps(box)) add(button, buttonPath, "is covered by the message");
    }
  }

  // A floating button of an overlay (not a layer over the whole of it, such as a dialog's
  // barrier) must leave the buttons of the page beneath it free to be pressed.
  void checkFloating(GtkWidget* overlay, const std::string& path) {
    GtkWidget* page = gtk_bin_get_child(GTK_BIN(overlay));
    if (page == nullptr || !gtk_widget_is_drawable(page)) return;
    const Box whole = boxIn(overlay, window);
    for (GtkWidget* floating : allChildren(overlay)) {
      if (floating != page && gtk_widget_is_drawable(floating) &&
          std::string_view(gtk_widget_get_name(floating)) == "toast") {
        checkMessage(overlay, floating, path);
      }
    }
    std::vector<std::tuple<GtkWidget*, std::string, Box>> beneath;
    bool gathered = false;
    for (GtkWidget* floating : allChildren(overlay)) {
      if (floating == page || !gtk_widget_is_drawable(floating)) continue;
      const Box box = boxIn(floating, window);
      if (box.width >= whole.width && box.height >= whole.height) continue;
      std::vector<std::tuple<GtkWidget*, std::string, Box>> itself;
      buttonsBelow(floating, "floating", itself);
      if (itself.empty()) continue;
      if (!gathered) {
        buttonsBelow(page, fmt::format("{}/{}", path, G_OBJECT_TYPE_NAME(page)), beneath);
        gathered = true;
      }
      for (const auto& [button, buttonPath, buttonBox] : beneath) {
        if (buttonBox.overlaps(box)) {
          add(button, buttonPath, "is covered by " + describeWidget(floating, "a floating child"));
        }
      }
    }
  }

  void visit(GtkWidget* widget, const std::string& path, bool scrolled) {
    if (!gtk_widget_is_drawable(widget)) return;
    checkWidget(widget, path, scrolled);
    if (!GTK_IS_CONTAINER(widget)) return;
    if (GTK_IS_OVERLAY(widget)) checkFloating(widget, path);
    const std::vector<GtkWidget*> children = allChildren(widget);
    const bool inside = scrolled || isScrolledArea(widget);
    std::vector<std::pair<GtkWidget*, Box>> buttons;
    for (std::size_t i = 0; i < children.size(); ++i) {
      GtkWidget* child = children[i];
      visit(child, fmt::format("{}/{}[{}]", path, G_OBJECT_TYPE_NAME(child), i), inside);
      if (GTK_IS_BUTTON(child) && gtk_widget_is_drawable(child)) {
        const Box box = boxIn(child, window);
        for (const auto& [other, otherBox] : buttons) {
          if (box.overlaps(otherBox)) {
            add(child, fmt::format("{}/{}[{}]", path, G_OBJECT_TYPE_NAME(child), i),
                "overlaps the button " + describeWidget(other, "its sibling"));
          }
        }
        buttons.emplace_back(child, box);
      }
    }
  }

  void checkWindow() {
    if (!GTK_IS_BIN(window)) return;
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
    if (content != nullptr && gtk_widget_get_visible(content)) {
      int minWidth = 0, natWidth = 0, minHeight = 0, natHeight = 0;
      gtk_widget_get_preferred_width(content, &minWidth, &natWidth);
      gtk_widget_get_preferred_height_for_width(content, windowBox.width, &minHeight, &natHeight);
      if (minWidth > windowBox.width || natHeight > windowBox.height) {
        problems.push_back(fmt::format("the screen asks for {}x{} (at least {} wide) in a {}x{} "
                                       "window",
                                       windowBox.width, natHeight, minWidth, windowBox.width,
                                       windowBox.height));
      }
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    if (gdkWindow == nullptr) return;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdkWindow),
                                                           gdkWindow);
    if (monitor == nullptr) return;
    GdkRectangle display{};
    gdk_monitor_get_geometry(monitor, &display);
    int x = 0, y = 0;
    gdk_window_get_origin(gdkWindow, &x, &y);
    if (x < display.x || y < display.y || x + windowBox.width > display.x + display.width ||
        y + windowBox.height > display.y + display.height) {
      problems.push_back(fmt::format("the window ({}x{} at {},{}) does not fit the {}x{} display",
                                     windowBox.width, windowBox.height, x, y, display.width,
                                     display.height));
    }
  }
};

std::string pictureFolder() {
  const char* named = std::getenv("MORVANE_SCREEN_PICTURES");
  std::filesystem::path folder = named != nullptr && *named != '\0' ? named : "screen-pictures";
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    folder /= std::string(test->test_suite_name()) + "." + test->name();
  }
  return folder.string();
}

std::string fileSafe(const std::string& state) {
  std::string name;
  for (const char c : state) {
    name += (c == '/' || c == '\\' || c == ':' || c == '"' || c == '*' || c == '?') ? '_' : c;
  }
  return name;
}

bool isPressable(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget) || GTK_IS_ENTRY(widget) || GTK_IS_LIST_BOX_ROW(widget) ||
      GTK_IS_SWITCH(widget) || GTK_IS_SCALE(widget) || GTK_IS_TEXT_VIEW(widget)) {
    return true;
  }
  if (!GTK_IS_EVENT_BOX(widget) && !GTK_IS_DRAWING_AREA(widget)) return false;
  return (gtk_widget_get_events(widget) & (GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK)) != 0;
}

// Every pressable widget drawn at or below `widget`, other than `skip` and what lies inside it,
// with its path, held so that none freed by the input is mistaken for a new one at its address.
struct Placed {
  GtkWidget* widget;
  std::string path;
  Box box;
};

void gatherPressable(GtkWidget* widget, GtkWidget* window, const std::vector<GtkWidget*>& skip,
                     const std::string& path, std::vector<Placed>& into) {
  if (std::find(skip.begin(), skip.end(), widget) != skip.end() ||
      !gtk_widget_is_drawable(widget)) {
    return;
  }
  if (isPressable(widget)) {
    g_object_ref(widget);
    into.push_back(Placed{widget, path, boxIn(widget, window)});
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  const std::vector<GtkWidget*> children = allChildren(widget);
  for (std::size_t i = 0; i < children.size(); ++i) {
    gatherPressable(children[i], window, skip,
                    fmt::format("{}/{}[{}]", path, G_OBJECT_TYPE_NAME(children[i]), i), into);
  }
}

}  // namespace

void giveWindowFocus(GtkWidget* window) {
  if (!GTK_IS_WINDOW(window) || gtk_window_has_toplevel_focus(GTK_WINDOW(window))) return;
  GdkWindow* own = gtk_widget_get_window(window);
  if (own == nullptr) return;
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(own));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = TRUE;
  gtk_widget_send_focus_change(window, event);
  gdk_event_free(event);
}

namespace {

// The pressable widgets drawn at or below `root` in the window `top` (but those at or below
// `skip`), where they lie in the window now; then, at each check, those of them that moved or
// changed size, named with where they were and are.
class StillWatch {
 public:
  StillWatch(GtkWidget* top, GtkWidget* root, const std::vector<GtkWidget*>& skip) : top_(top) {
    gatherPressable(root, top, skip, G_OBJECT_TYPE_NAME(root), before_);
  }
  ~StillWatch() {
    for (const Placed& placed : before_) g_object_unref(placed.widget);
  }
  StillWatch(const StillWatch&) = delete;
  StillWatch& operator=(const StillWatch&) = delete;

  // Looks at each frame drawn over the next few, as long as a style's transition may run (the
  // theme runs them for up to 200 ms): a widget that moves on any of them and back is under a
  // finger all the same.
  void watchFrames() {
    const gint64 start = g_get_monotonic_time();
    for (int frame = 0; frame < 3 || g_get_monotonic_time() - start < kTransitionMicros; ++frame) {
      waitNextFrame(*Glib::wrap(top_));
      check();
    }
  }
  void report(const std::string& what) const {
    std::string text;
    for (const Placed& placed : before_) {
      if (const auto found = moved_.find(placed.widget); found != moved_.end()) {
        text += "\n  " + found->second;
      }
    }
    if (!text.empty()) ADD_FAILURE() << "what a person presses moved when " << what << ":" << text;
  }

 private:
  void check() {
    for (const Placed& placed : before_) {
      GtkWidget* widget = placed.widget;
      if (moved_.count(widget) > 0 || gtk_widget_get_toplevel(widget) != top_ ||
          !gtk_widget_is_drawable(widget)) {
        continue;
      }
      const Box now = boxIn(widget, top_);
      if (now.x == placed.box.x && now.y == placed.box.y && now.width == placed.box.width &&
          now.height == placed.box.height) {
        continue;
      }
      moved_[widget] =
          fmt::format("{}: {}x{} at {},{} became {}x{} at {},{}",
                      describeWidget(widget, placed.path), placed.box.width, placed.box.height,
                      placed.box.x, placed.box.y, now.width, now.height, now.x, now.y);
    }
  }

  GtkWidget* top_;
  std::vector<Placed> before_;
  std::map<GtkWidget*, std::string> moved_;
};

// The till runs the theme's transitions, which the tests otherwise turn off: a style that passes
// through other sizes on its way (a focus border thickening while the padding thins) moves what
// lies below for as long as it runs.
class TransitionsOn {
 public:
  explicit TransitionsOn(Gtk::Widget& top)
      : settings_(top.get_settings()), was_(settings_->property_gtk_enable_animations()) {
    settings_->property_gtk_enable_animations() = true;
  }
  ~TransitionsOn() { settings_->property_gtk_enable_animations() = was_; }
  TransitionsOn(const TransitionsOn&) = delete;
  TransitionsOn& operator=(const TransitionsOn&) = delete;

 private:
  Glib::RefPtr<Gtk::Settings> settings_;
  bool was_;
};

}  // namespace

void expectStillAround(Gtk::Widget& acted, const std::string& what,
                       const std::function<void()>& input,
                       const std::vector<Gtk::Widget*>& refilled) {
  Gtk::Widget* top = acted.get_toplevel();
  giveWindowFocus(top->gobj());
  TransitionsOn transitions(*top);
  waitNextFrame(*top);
  std::vector<GtkWidget*> skip{acted.gobj()};
  for (Gtk::Widget* area : refilled) skip.push_back(area->gobj());
  StillWatch watch(top->gobj(), top->gobj(), skip);
  input();
  watch.watchFrames();
  watch.report(what);
}

void expectStillWhile(Gtk::Widget& within, const std::string& what,
                      const std::function<void()>& change, FakeClock& clock,
                      std::chrono::milliseconds span) {
  Gtk::Widget* top = within.get_toplevel();
  TransitionsOn transitions(*top);
  waitNextFrame(*top);
  StillWatch watch(top->gobj(), within.gobj(), {});
  change();
  watch.watchFrames();
  constexpr std::chrono::milliseconds kStep{100};
  for (std::chrono::milliseconds passed{0}; passed + kStep <= span; passed += kStep) {
    clock.advance(kStep);
    pump();
    watch.watchFrames();
  }
  watch.report(what);
}

std::vector<std::string> layoutProblems(Gtk::Widget& root) {
  GtkWidget* top = gtk_widget_get_toplevel(root.gobj());
  LayoutWalk walk{top,
            Box{0, 0, gtk_widget_get_allocated_width(top), gtk_widget_get_allocated_height(top)},
            {}};
  if (root.gobj() == top) walk.checkWindow();
  walk.visit(root.gobj(), G_OBJECT_TYPE_NAME(root.gobj()), false);
  return walk.problems;
}

std::vector<std::string> buttonsUnder(Gtk::Widget& over, Gtk::Widget& within) {
  std::vector<std::string> names;
  if (!gtk_widget_is_drawable(over.gobj())) return names;
  GtkWidget* top = gtk_widget_get_toplevel(over.gobj());
  std::vector<std::tuple<GtkWidget*, std::string, Box>> buttons;
  std::function<void(GtkWidget*)> gather = [&](GtkWidget* widget) {
    if (!gtk_widget_is_drawable(widget) || widget == over.gobj()) return;
    if (GTK_IS_BUTTON(widget)) buttons.emplace_back(widget, "", boxIn(widget, top));
    for (GtkWidget* child : allChildren(widget)) gather(child);
  };
  gather(within.gobj());
  const Box box = boxIn(over.gobj(), top);
  for (const auto& [button, path, buttonBox] : buttons) {
    if (buttonBox.overlaps(box)) names.push_back(describeWidget(button, "a button"));
  }
  return names;
}

std::string savePicture(Gtk::Widget& widget, const std::string& state) {
  static std::map<std::string, int> counts;
  auto* top = widget.get_toplevel();
  const std::string folder = pictureFolder();
  const int index = ++counts[folder];
  // A test's first picture replaces what an earlier run of it left.
  if (index == 1) std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = fmt::format("{}/{:02} {}.png", folder, index, fileSafe(state));
  // A resize still queued (a screen that rearranges itself as it is laid out) makes GTK refuse to
  // draw and the picture comes out empty: lay the window out now, as its next frame would.
  if (auto* container = dynamic_cast<Gtk::Container*>(top)) {
    gtk_container_check_resize(container->gobj());
  }
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, top->get_allocated_width(),
                                             top->get_allocated_height());
  {
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(top->gobj()), cr->cobj());
  }
  surface->write_to_png(path);
  return path;
}

void expectLaidOut(Gtk::Widget& widget, const std::string& state) {
  auto* top = widget.get_toplevel();
  // A screen may still be settling (a grid lays its tiles out when the loop is idle, a resize is
  // queued): only what stays wrong over a few frames is a fault.
  std::vector<std::string> problems;
  for (int frame = 0; frame < 5; ++frame) {
    waitNextFrame(widget);
    problems = layoutProblems(*top);
    const std::vector<std::string> look = styleProblems(*top);
    problems.insert(problems.end(), look.begin(), look.end());
    if (problems.empty()) break;
  }
  // Each state is also read as an assistive tool on the till would read it.
  EXPECT_TRUE(readAccessibilityTree()) << "at \"" << state << "\"";
  const std::string picture = savePicture(*top, state);
  if (problems.empty()) return;
  std::string report;
  for (const auto& problem : problems) report += "\n  " + problem;
  ADD_FAILURE() << "layout of \"" << state << "\" (" << picture << "):" << report;
}

}  // namespace morvane::testing
