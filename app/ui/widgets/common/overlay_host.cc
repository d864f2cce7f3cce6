#include "app/ui/widgets/common/overlay_host.h"

#include <algorithm>
#include <coroutine>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/page_keys.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_at.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

// Shared between a modal and whoever awaits its result; either may go first.
struct OverlayHost::ModalState {
  bool done = false;
  std::optional<std::string> result;
  std::coroutine_handle<> waiter;

  void complete(std::optional<std::string> value, const std::shared_ptr<ModalState>& self) {
    if (done) return;
    done = true;
    result = std::move(value);
    if (!waiter) return;
    // Resumed from the main loop, never inside the click that closed the modal; a waiter whose
    // frame went away in between has cleared itself.
    postToMain([self] {
      if (auto h = std::exchange(self->waiter, {})) h.resume();
    });
  }
};

// A weak hold on the widget that had the focus: GTK clears it when the widget goes.
struct OverlayHost::FocusMemory {
  GtkWidget* widget = nullptr;
  explicit FocusMemory(GtkWidget* focused) : widget(focused) {
    if (widget != nullptr) {
      g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
  }
  ~FocusMemory() {
    if (widget != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
  }
  FocusMemory(const FocusMemory&) = delete;
  FocusMemory& operator=(const FocusMemory&) = delete;
};

namespace {

constexpr const char* kUnfocusedFieldsData = "morvane-fields-unfocused";
constexpr const char* kKeyGuardData = "morvane-modal-key-guard";

bool leavesFieldsUnfocused(Gtk::Widget& widget) {
  if (g_object_get_data(G_OBJECT(widget.gobj()), kUnfocusedFieldsData) != nullptr) return true;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (leavesFieldsUnfocused(*child)) return true;
    }
  }
  return false;
}

bool isTextField(Gtk::Widget& widget) {
  if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget)) return entry->get_editable();
  if (auto* text = dynamic_cast<Gtk::TextView*>(&widget)) return text->get_editable();
  return false;
}

// The first text field a person could type into at or below `widget`, in the order the
// containers lay their children out; null when there is none.
Gtk::Widget* firstTextField(Gtk::Widget& widget) {
  if (!widget.get_visible() || !widget.get_child_visible() || !widget.is_sensitive()) {
    return nullptr;
  }
  if (isTextField(widget) && widget.get_can_focus()) return &widget;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* field = firstTextField(*child)) return field;
    }
  }
  return nullptr;
}

// Whether a press lands outside `content`, both measured in the window: a press inside a field
// (a text view's own text window, say) is reported in that field's coordinates.
bool pressOutside(GdkEventButton* event, Gtk::Widget& content) {
  auto* top = content.get_toplevel();
  if (top == nullptr || !top->get_realized() || event->window == nullptr) return false;
  double x = event->x, y = event->y;
  if (!toWindowCoordinates(event->window, top->get_window()->gobj(), x, y)) return false;
  int left = 0, upper = 0;
  if (!content.translate_coordinates(*top, 0, 0, left, upper)) return false;
  return x < left || y < upper || x >= left + content.get_allocated_width() ||
         y >= upper + content.get_allocated_height();
}

// The gap between the toast and the window's edges.
constexpr int kToastGap = 24;

Gdk::Rectangle clipTo(const Gdk::Rectangle& box, const Gdk::Rectangle& clip) {
  const int left = std::max(box.get_x(), clip.get_x());
  const int top = std::max(box.get_y(), clip.get_y());
  const int right = std::min(box.get_x() + box.get_width(), clip.get_x() + clip.get_width());
  const int bottom = std::min(box.get_y() + box.get_height(), clip.get_y() + clip.get_height());
  return Gdk::Rectangle(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

struct ShownButton {
  Gdk::Rectangle box;
  // A button of a list can be scrolled clear of the message; one fixed on the screen cannot.
  bool scrolled;
};

// The drawn part of each button at or below `widget`, in the coordinates of `host`; a button
// scrolled partly out of its list counts only for what shows.
void gatherButtons(Gtk::Widget& widget, Gtk::Widget& host, Gdk::Rectangle clip, bool scrolled,
                   std::vector<ShownButton>& into) {
  if (!gtk_widget_is_drawable(widget.gobj())) return;
  int x = 0, y = 0;
  if (!widget.translate_coordinates(host, 0, 0, x, y)) return;
  const Gdk::Rectangle box(x, y, widget.get_allocated_width(), widget.get_allocated_height());
  // Nothing of it shows (a list's rows scrolled away): neither do its children, however many.
  const Gdk::Rectangle shown = clipTo(box, clip);
  if (shown.get_width() == 0 || shown.get_height() == 0) return;
  if (GTK_IS_SCROLLED_WINDOW(widget.gobj())) {
    clip = shown;
    scrolled = true;
  }
  if (GTK_IS_BUTTON(widget.gobj())) {
    into.push_back({shown, scrolled});
    return;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      gatherButtons(*child, host, clip, scrolled, into);
    }
  }
}

struct ModalAwaiter {
  std::shared_ptr<OverlayHost::ModalState> state;
  ModalAwaiter(std::shared_ptr<OverlayHost::ModalState> s) : state(std::move(s)) {}
  ModalAwaiter(const ModalAwaiter&) = delete;
  ~ModalAwaiter() {
    if (state) state->waiter = {};
  }
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
  void await_resume() const noexcept {}
};

Task<std::optional<std::string>> awaitModal(std::shared_ptr<OverlayHost::ModalState> state) {
  ModalAwaiter awaiter(state);  // a named local: see the coroutine rules in task.h
  co_await awaiter;
  co_return state->result;
}

}  // namespace

OverlayHost::OverlayHost(Clock& clock) : clock_(clock), toast_(Gtk::ORIENTATION_HORIZONTAL) {
  toast_.set_name("toast");
  toast_.get_style_context()->add_class("toast");
  // Placed by on_get_child_position, clear of the buttons beneath.
  toast_.set_halign(Gtk::ALIGN_CENTER);
  toast_.set_valign(Gtk::ALIGN_END);
  toastLabel_.set_name("toast-text");
  toastLabel_.set_line_wrap(true);
  toastLabel_.set_max_width_chars(80);
  toast_.pack_start(toastLabel_, Gtk::PACK_EXPAND_WIDGET);
  toastLabel_.show();
  add_overlay(toast_);
  set_overlay_pass_through(toast_, true);
  // Shown with a message; whoever holds this host may show_all it.
  toast_.set_no_show_all(true);
  toast_.hide();
  // Key events of the window go to its top page, which this host knows.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      routePageKeys(*window);
      guardKeys(*window);
      if (PressSettle::of(*window) == nullptr) {
        pressSettle_ = std::make_unique<PressSettle>(*window, clock_);
      }
    }
  });
}

OverlayHost::~OverlayHost() {
  // Whoever still waits on a modal learns that it is gone.
  for (auto& modal : modals_) modal.state->complete(std::nullopt, modal.state);
}

OverlayHost* OverlayHost::of(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w != nullptr; w = w->get_parent()) {
    if (auto* host = dynamic_cast<OverlayHost*>(w)) return host;
  }
  return nullptr;
}

void OverlayHost::showToast(const Glib::ustring& text, ToastKind kind,
                            std::chrono::milliseconds duration) {
  toastLabel_.set_text(text);
  auto style = toast_.get_style_context();
  for (const char* name : {"error", "success", "warning", "progress", "checked"}) {
    style->remove_class(name);
  }
  if (kind == ToastKind::error) style->add_class("error");
  if (kind == ToastKind::success) style->add_class("success");
  if (kind == ToastKind::warning) style->add_class("warning");
  if (kind == ToastKind::progress) style->add_class("progress");
  if (kind == ToastKind::checked) style->add_class("checked");
  // Above any sheet or dialog open now: a message about an action taken in a sheet that stays
  // open must not be drawn beneath it.
  reorder_overlay(toast_, -1);
  toastOver_ = modals_.size();
  toast_.show();
  toastTimer_ = Timer::once(clock_, duration, [this] { hideToast(); });
}

bool OverlayHost::on_get_child_position(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
  if (widget != &toast_) return Gtk::Overlay::on_get_child_position(widget, allocation);
  const int hostWidth = get_allocated_width();
  const int hostHeight = get_allocated_height();
  int minWidth = 0, naturalWidth = 0;
  toast_.get_preferred_width(minWidth, naturalWidth);
  const int width = std::max(minWidth, std::min(naturalWidth, hostWidth - 2 * kToastGap));
  int minHeight = 0, naturalHeight = 0;
  toast_.get_preferred_height_for_width(width, minHeight, naturalHeight);
  allocation = placeToast(width, naturalHeight, hostWidth, hostHeight);
  return true;
}

Gdk::Rectangle OverlayHost::placeToast(int width, int height, int hostWidth, int hostHeight) {
  // Runs while the host lays out its layers, after every layer beneath the toast got its place.
  // Only the buttons of the layer right beneath the message can be pressed, so only they are
  // kept clear; a modal opened after the message covers both.
  const std::size_t beneath = std::min(toastOver_, modals_.size());
  Gtk::Widget* layer = beneath == 0 ? get_child() : modals_[beneath - 1].content;
  std::vector<ShownButton> buttons;
  if (layer != nullptr) {
    gatherButtons(*layer, *this, Gdk::Rectangle(0, 0, hostWidth, hostHeight), false, buttons);
  }
  // How much of the fixed buttons, then of the list buttons, the message would hide at (x, y).
  auto covered = [&](int x, int y) {
    const Gdk::Rectangle box(x, y, width, height);
    std::pair<int, int> area{0, 0};
    for (const auto& button : buttons) {
      const Gdk::Rectangle part = clipTo(box, button.box);
      (button.scrolled ? area.second : area.first) += part.get_width() * part.get_height();
    }
    return area;
  };
  const int bottom = std::max(0, hostHeight - kToastGap - height);
  const int top = std::min(kToastGap, bottom);
  const int centre = std::max(0, (hostWidth - width) / 2);
  const int left = std::min(kToastGap, centre);
  const int right = std::max(centre, hostWidth - kToastGap - width);
  // The foot first, where staff look for it; then the top; then the lowest free place between.
  std::vector<int> rows{bottom, top};
  for (int y = bottom - 8; y > top; y -= 8) rows.push_back(y);
  Gdk::Rectangle best(centre, bottom, width, height);
  std::optional<std::pair<int, int>> least;
  for (int y : rows) {
    for (int x : {centre, left, right}) {
      const std::pair<int, int> area = covered(x, y);
      if (area == std::pair<int, int>{0, 0}) return Gdk::Rectangle(x, y, width, height);
      if (!least || area < *least) {
        least = area;
        best = Gdk::Rectangle(x, y, width, height);
      }
    }
  }
  return best;
}

void OverlayHost::hideToast() {
  toastTimer_.stop();
  toast_.hide();
}

Task<std::optional<std::string>> OverlayHost::present(Gtk::Widget& content,
                                                      ModalPlacement placement, bool dismissible) {
  auto state = std::make_shared<ModalState>();
  auto* barrier = Gtk::make_managed<Gtk::EventBox>();
  nameWidget(*barrier, "modal-barrier", dismissible ? "Dismiss" : "Modal background");
  barrier->get_style_context()->add_class("modal-barrier");
  // Its press presses no button of the page or the sheet: a way out when the sheet allows it.
  PressSettle::kind(*barrier, PressKind::Outside);
  barrier->set_hexpand(true);
  barrier->set_vexpand(true);
  if (placement == ModalPlacement::center) {
    content.set_halign(Gtk::ALIGN_CENTER);
    content.set_valign(Gtk::ALIGN_CENTER);
  } else if (placement == ModalPlacement::fill) {
    content.set_halign(Gtk::ALIGN_FILL);
    content.set_valign(Gtk::ALIGN_FILL);
  } else {
    content.set_halign(Gtk::ALIGN_FILL);
    content.set_valign(Gtk::ALIGN_END);
  }
  barrier->add(content);
  Gtk::Widget* contentPtr = &content;
  barrier->signal_button_press_event().connect(
      [this, barrier, contentPtr, dismissible](GdkEventButton* event) {
        if (dismissible && pressOutside(event, *contentPtr)) {
          for (std::size_t i = 0; i < modals_.size(); ++i) {
            if (modals_[i].barrier == barrier) {
              close(i, std::nullopt);
              break;
            }
          }
        }
        return true;  // the barrier takes every tap: nothing beneath a modal is reachable
      });
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  auto focusBefore =
      std::make_shared<FocusMemory>(window != nullptr && window->get_focus() != nullptr
                                        ? window->get_focus()->gobj()
                                        : nullptr);
  add_overlay(*barrier);
  // The content showed its own parts when it was built, and hid the ones it has no use for yet.
  content.show();
  barrier->show();
  modals_.push_back({barrier, contentPtr, state, std::move(focusBefore),
                     placement == ModalPlacement::fill,
                     dismissible && placement == ModalPlacement::bottom});
  if (auto* settle = PressSettle::of(*this)) settle->contentChanged();
  // A field can take the focus only once it is in a shown window.
  auto mapped = std::make_shared<sigc::connection>();
  *mapped = content.signal_map().connect([this, barrier, mapped] {
    mapped->disconnect();
    if (!modals_.empty() && modals_.back().barrier == barrier) focusTopModal();
  });
  if (content.get_mapped()) focusTopModal();
  return awaitModal(state);
}

void OverlayHost::close(std::size_t index, std::optional<std::string> result) {
  if (index >= modals_.size()) return;
  Modal modal = modals_[index];
  modals_.erase(modals_.begin() + static_cast<std::ptrdiff_t>(index));
  // Removed on the next turn of the loop: the close usually comes from a click inside the modal.
  modal.barrier->hide();
  if (!modals_.empty()) {
    focusTopModal();
  } else if (GtkWidget* before = modal.focusBefore->widget;
             before != nullptr && gtk_widget_get_toplevel(before) == GTK_WIDGET(get_toplevel()->gobj()) &&
             gtk_widget_get_mapped(before)) {
    gtk_widget_grab_focus(before);
  }
  modal.barrier->reference();
  Gtk::Container::remove(*modal.barrier);
  readyForRelease(*modal.barrier);
  releaseAfterIdleWork([barrier = modal.barrier] { barrier->unreference(); });
  if (auto* settle = PressSettle::of(*this)) settle->contentChanged();
  modal.state->complete(std::move(result), modal.state);
}

void OverlayHost::leaveFieldsUnfocused(Gtk::Widget& part) {
  g_object_set_data(G_OBJECT(part.gobj()), kUnfocusedFieldsData, GINT_TO_POINTER(1));
}

void OverlayHost::focusTopModal() {
  if (modals_.empty()) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == nullptr) return;
  const Modal& top = modals_.back();
  Gtk::Widget* focus = window->get_focus();
  const bool inside = focus != nullptr && focus->is_ancestor(*top.barrier);
  if (inside) return;  // the modal placed it itself
  if (Gtk::Widget* field = top.page || leavesFieldsUnfocused(*top.content)
                               ? nullptr
                               : firstTextField(*top.content)) {
    field->grab_focus();
    return;
  }
  if (focus != nullptr) window->unset_focus();
}

bool OverlayHost::on_focus(Gtk::DirectionType direction) {
  if (modals_.empty()) return Gtk::Overlay::on_focus(direction);
  // Tab moves through the topmost modal only, and wraps around at its ends.
  Gtk::Widget& top = *modals_.back().barrier;
  if (top.child_focus(direction)) return true;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  return top.child_focus(direction);
}

void OverlayHost::guardKeys(Gtk::Window& window) {
  GObject* object = G_OBJECT(window.gobj());
  if (g_object_get_data(object, kKeyGuardData) == this) return;
  g_object_set_data(object, kKeyGuardData, this);
  // Before the window hands the key to the focused widget. Disconnected with this host.
  window.signal_key_press_event().connect(sigc::mem_fun(*this, &OverlayHost::takeKeyFocus), false);
  // After: a field of the sheet that uses Escape itself (an open drop-down) keeps it.
  window.signal_key_press_event().connect(sigc::mem_fun(*this, &OverlayHost::closeSheetOnEscape),
                                          true);
}

bool OverlayHost::closeSheetOnEscape(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Escape || modals_.empty() || !modals_.back().escapeCloses) {
    return false;
  }
  closeTop(std::nullopt);
  return true;
}

bool OverlayHost::takeKeyFocus(GdkEventKey*) {
  if (modals_.empty()) return false;
  // Focus left on the page beneath (the button that opened the modal, a field the page focused
  // later) is taken into the modal first, so the key reaches the modal.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
  if (focus == nullptr || !focus->is_ancestor(*modals_.back().barrier)) focusTopModal();
  return false;
}

void OverlayHost::closeTop(std::optional<std::string> result) {
  if (!modals_.empty()) close(modals_.size() - 1, std::move(result));
}

void OverlayHost::closeContaining(Gtk::Widget& inside, std::optional<std::string> result) {
  for (Gtk::Widget* w = &inside; w != nullptr; w = w->get_parent()) {
    for (std::size_t i = 0; i < modals_.size(); ++i) {
      if (modals_[i].barrier == w) {
        close(i, std::move(result));
        return;
      }
    }
  }
}

void showToast(Gtk::Widget& anchor, const Glib::ustring& text, ToastKind kind,
               std::chrono::milliseconds duration) {
  if (auto* host = OverlayHost::of(anchor)) {
    host->showToast(text, kind, duration);
  } else {
    logf("UI", "message with no screen to show it: {}", text.raw());
  }
}

void closeModal(Gtk::Widget& inside, std::optional<std::string> result) {
  if (auto* host = OverlayHost::of(inside)) host->closeContaining(inside, std::move(result));
}

}  // namespace morvane
