/*
 * Turns the raw key events of a window into KeyEvents and offers them to registered listeners.
 * routePageKeys hooks the window once; its handler passes an event through keyEventOf, which uses
 * the window's set of held keys to tell a press from a repeat, then through dispatch, which
 * filters the process-wide listener list by window and by isOnTopPage. That list holds bare
 * pointers: a listener adds itself when built and takes itself out when destroyed.
 */
#include "app/ui/widgets/common/page_keys.h"

#include <algorithm>
#include <set>
#include <vector>

#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/overlay_host.h"

namespace morvane {

namespace {

// All listeners of the process; everything here runs on the main loop.
std::vector<PageKeyListener*>& listeners() {
  static std::vector<PageKeyListener*> all;
  return all;
}

// Compares addresses without following them, so it may be asked about a listener already
// destroyed.
bool registered(const PageKeyListener* listener) {
  const auto& all = listeners();
  return std::find(all.begin(), all.end(), listener) != all.end();
}

// The keys held down in one window: a second press without a release is the key repeating.
struct WindowKeys {
  // Hardware codes rather than key values: let go of Shift while holding A and the value changes
  // from A to a, yet the release still finds its entry.
  std::set<guint16> down;
};

constexpr const char* kWindowKeysData = "morvane-page-keys";

KeyEvent keyEventOf(const GdkEventKey& event, WindowKeys& keys) {
  KeyEvent out;
  if (event.type == GDK_KEY_RELEASE) {
    keys.down.erase(event.hardware_keycode);
    out.kind = KeyEvent::Kind::up;
  } else {
    const bool repeat = !keys.down.insert(event.hardware_keycode).second;
    out.kind = repeat ? KeyEvent::Kind::repeat : KeyEvent::Kind::down;
  }
  switch (event.keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
      out.key = KeyEvent::Key::enter;
      break;
    case GDK_KEY_KP_Enter:
      out.key = KeyEvent::Key::numpadEnter;
      break;
    case GDK_KEY_BackSpace:
      out.key = KeyEvent::Key::backspace;
      break;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      out.key = KeyEvent::Key::del;
      break;
    default:
      break;
  }
  if (out.kind != KeyEvent::Kind::up) {
    if (const gunichar ch = gdk_keyval_to_unicode(event.keyval); ch != 0) {
      // g_unichar_to_utf8 writes up to six bytes and no terminating zero, so the length it returns
      // bounds the copy.
      char utf8[6];
      out.character.assign(utf8, static_cast<std::size_t>(g_unichar_to_utf8(ch, utf8)));
    }
  }
  return out;
}

bool dispatch(Gtk::Window& window, const KeyEvent& event) {
  // A handler may close its page, and so remove listeners, while the event is delivered.
  const std::vector<PageKeyListener*> snapshot = listeners();
  bool handled = false;
  for (PageKeyListener* listener : snapshot) {
    // Must come before page(): an earlier handler may have destroyed this listener, leaving its
    // pointer in the snapshot dangling.
    if (!registered(listener)) continue;
    Gtk::Widget& page = listener->page();
    if (page.get_toplevel() != &window || !isOnTopPage(page)) continue;
    // The handler stands left of ||, so it runs even when an earlier one returned true.
    handled = listener->handle(event) || handled;
  }
  return handled;
}

}  // namespace

PageKeyListener::PageKeyListener(Gtk::Widget& page, Handler handler)
    : page_(page), handler_(std::move(handler)) {
  listeners().push_back(this);
}

PageKeyListener::~PageKeyListener() {
  auto& all = listeners();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void routePageKeys(Gtk::Window& window) {
  GObject* object = G_OBJECT(window.gobj());
  // The data doubles as the mark of a hooked window; replacing it would free the set the first
  // handlers still use.
  if (g_object_get_data(object, kWindowKeysData) != nullptr) return;
  auto* keys = new WindowKeys();
  g_object_set_data_full(object, kWindowKeysData, keys,
                         [](gpointer data) { delete static_cast<WindowKeys*>(data); });
  Gtk::Window* target = &window;
  auto onKey = [target, keys](GdkEventKey* event) {
    return dispatch(*target, keyEventOf(*event, *keys));
  };
  // Before the window's own handling, which hands the key to the focused widget.
  window.signal_key_press_event().connect(onKey, false);
  window.signal_key_release_event().connect(onKey, false);
  // Releases made while the window had no focus never arrive.
  window.signal_focus_out_event().connect(
      [keys](GdkEventFocus*) {
        // A key held while the focus leaves would otherwise stay in the set, and its next press
        // would count as a repeat.
        keys->down.clear();
        return false;
      },
      false);
}

bool isOnTopPage(Gtk::Widget& widget) {
  if (auto* host = OverlayHost::of(widget)) {
    if (Gtk::Widget* top = host->topModal(); top != nullptr && !widget.is_ancestor(*top)) {
      return false;
    }
  }
  for (Gtk::Widget* w = &widget; w != nullptr; w = w->get_parent()) {
    // A stack hides its other pages through the child-visible flag and leaves their visible flag
    // set, so both are tested.
    if (!w->get_visible() || !w->get_child_visible()) return false;
  }
  return true;
}

bool textFieldHasFocus(Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  if (window == nullptr) return false;
  Gtk::Widget* focus = window->get_focus();
  if (focus == nullptr || focus->get_toplevel() != window) return false;
  for (Gtk::Widget* w = focus; w != nullptr; w = w->get_parent()) {
    if (dynamic_cast<Gtk::Editable*>(w) != nullptr || dynamic_cast<Gtk::TextView*>(w) != nullptr) {
      return true;
    }
  }
  return false;
}

void dropHandedFocus(Gtk::Widget& screen) {
  Glib::signal_idle().connect_once([screen = &screen, guard = AliveGuard(screen)] {
    // The screen may be destroyed before the idle runs, so the guard is asked before the pointer
    // is used.
    if (!guard.alive()) return;
    auto* window = dynamic_cast<Gtk::Window*>(screen->get_toplevel());
    Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
    if (focus != nullptr && focus->is_ancestor(*screen)) window->unset_focus();
  });
}

}  // namespace morvane
