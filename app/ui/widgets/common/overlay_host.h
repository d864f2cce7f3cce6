// The layer over the screens that shows dialogs, bottom sheets and the transient bottom message
// (toast). The root view is one; a screen reaches the nearest one from any of its widgets.
//
// The toast sits at the foot of the window unless a button of the layer beneath it (the open sheet
// or dialog, else the page) lies there: it then moves aside or to the top, or to the lowest place
// where it covers none, so a message never hides what staff are about to press. Buttons of a
// list, which can be scrolled clear, give way when nothing else does.
//
// The host keeps the window's press rule (press_settle.h) and tells it when a modal opens or closes.
//
// A modal (dialog or sheet) sits on a dimmed barrier that takes every tap; a tap outside the
// modal's own area (measured in window coordinates) dismisses it when it is dismissible, and so
// does Escape for a dismissible bottom sheet, once no field inside it took the key. Once it
// is drawn, the keyboard focus moves to its first text field (a full-screen page places its own
// focus; it only leaves the page beneath), and while it is up keys reach only
// the modal: focus left on the page beneath is taken back before a key is delivered, and Tab
// cycles within the modal. When it closes, the focus returns to where it was before. Showing one
// returns a task that completes with the result it was closed with: an action id, or nothing when
// dismissed.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_OVERLAY_HOST_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_OVERLAY_HOST_H_

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/press_settle.h"

namespace morvane {

// info on the surface colour; success green, warning amber, error red; progress blue (a piece of
// work started), checked teal (a check passed).
enum class ToastKind { info, success, warning, error, progress, checked };
// fill: a full-screen page (the camera scanner) rather than a dialog.
enum class ModalPlacement { center, bottom, fill };

class OverlayHost : public Gtk::Overlay {
 public:
  static constexpr std::chrono::milliseconds kToastDuration{4000};

  explicit OverlayHost(Clock& clock = systemClock());
  ~OverlayHost() override;

  // `widget` itself or its nearest ancestor that is a host; null when there is none.
  static OverlayHost* of(Gtk::Widget& widget);

  // The one toast; a new message replaces the one shown. It hides after kToastDuration.
  void showToast(const Glib::ustring& text, ToastKind kind = ToastKind::info,
                 std::chrono::milliseconds duration = kToastDuration);
  void hideToast();
  bool toastShown() const { return toast_.get_visible(); }
  Glib::ustring toastText() const { return toastLabel_.get_text(); }

  // Shows `content` (a managed widget, owned by the host from now on) as a modal over everything
  // shown so far. Only `content` itself is shown: it shows its own parts, so that a part it hid
  // stays hidden.
  Task<std::optional<std::string>> present(Gtk::Widget& content, ModalPlacement placement,
                                           bool dismissible);
  // A modal holding `part` leaves its text fields unfocused until one is tapped: the focus then
  // only leaves the page beneath.
  static void leaveFieldsUnfocused(Gtk::Widget& part);

  // Closes the topmost modal, or the one holding `inside`, with `result`.
  void closeTop(std::optional<std::string> result);
  void closeContaining(Gtk::Widget& inside, std::optional<std::string> result);
  std::size_t modalCount() const { return modals_.size(); }
  // The barrier of the topmost modal (its content inside), or null when none is open.
  Gtk::Widget* topModal() const { return modals_.empty() ? nullptr : modals_.back().barrier; }

  struct ModalState;
  struct FocusMemory;

 private:
  struct Modal {
    Gtk::EventBox* barrier;
    Gtk::Widget* content;
    std::shared_ptr<ModalState> state;
    // Where the focus was when the modal opened.
    std::shared_ptr<FocusMemory> focusBefore;
    // A full-screen page (a wizard, the camera) places its own focus.
    bool page;
    // A dismissible bottom sheet: Escape closes it as a tap outside does.
    bool escapeCloses;
  };
  void close(std::size_t index, std::optional<std::string> result);
  bool on_get_child_position(Gtk::Widget* widget, Gdk::Rectangle& allocation) override;
  // Where the toast of the given size goes within a host of the given size.
  Gdk::Rectangle placeToast(int width, int height, int hostWidth, int hostHeight);
  bool on_focus(Gtk::DirectionType direction) override;
  // Moves the window's focus into the topmost modal: its first text field, else nowhere.
  void focusTopModal();
  // Keeps the window's keys from the page beneath while a modal is up.
  void guardKeys(Gtk::Window& window);
  bool takeKeyFocus(GdkEventKey* event);
  // After the focused widget had the key: Escape closes the topmost modal when it is a dismissible
  // sheet.
  bool closeSheetOnEscape(GdkEventKey* event);

  Clock& clock_;
  // The window's one press rule, kept by the host that is in it first.
  std::unique_ptr<PressSettle> pressSettle_;
  Gtk::Box toast_;
  Gtk::Label toastLabel_;
  Timer toastTimer_;
  // How many modals lie beneath the toast: those open when it was shown.
  std::size_t toastOver_ = 0;
  std::vector<Modal> modals_;
};

// Free forms for screens: find the host of `anchor` and act there. Without a host (a widget not
// shown in the app) the toast is logged and a modal completes with nothing at once.
void showToast(Gtk::Widget& anchor, const Glib::ustring& text, ToastKind kind = ToastKind::info,
               std::chrono::milliseconds duration = OverlayHost::kToastDuration);
void closeModal(Gtk::Widget& inside, std::optional<std::string> result);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_OVERLAY_HOST_H_
