#include "app/ui/widgets/common/overlay_host.h"

#include <algorithm>
#include <coroutine>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/ui/widgets/common/page_keys.h"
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

namespace {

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
  toast_.set_halign(Gtk::ALIGN_CENTER);
  toast_.set_valign(Gtk::ALIGN_END);
  toast_.set_margin_bottom(24);
  toast_.set_margin_start(24);
  toast_.set_margin_end(24);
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
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) routePageKeys(*window);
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
  toast_.show();
  toastTimer_ = Timer::once(clock_, duration, [this] { hideToast(); });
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
        if (!dismissible) return true;
        const auto a = contentPtr->get_allocation();
        const bool inside = event->x >= a.get_x() && event->x < a.get_x() + a.get_width() &&
                            event->y >= a.get_y() && event->y < a.get_y() + a.get_height();
        if (!inside) {
          for (std::size_t i = 0; i < modals_.size(); ++i) {
            if (modals_[i].barrier == barrier) {
              close(i, std::nullopt);
              break;
            }
          }
        }
        return true;  // the barrier takes every tap: nothing beneath a modal is reachable
      });
  add_overlay(*barrier);
  // The content showed its own parts when it was built, and hid the ones it has no use for yet.
  content.show();
  barrier->show();
  modals_.push_back({barrier, contentPtr, state});
  return awaitModal(state);
}

void OverlayHost::close(std::size_t index, std::optional<std::string> result) {
  if (index >= modals_.size()) return;
  Modal modal = modals_[index];
  modals_.erase(modals_.begin() + static_cast<std::ptrdiff_t>(index));
  // Removed on the next turn of the loop: the close usually comes from a click inside the modal.
  modal.barrier->hide();
  modal.barrier->reference();
  Gtk::Container::remove(*modal.barrier);
  Glib::signal_idle().connect_once([barrier = modal.barrier] { barrier->unreference(); });
  modal.state->complete(std::move(result), modal.state);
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
