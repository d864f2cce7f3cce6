/*
 * Shows a modal panel that runs one tag read at a time and gives the caller the tag or nothing.
 * Retry starts another read under a higher number, and finish ignores an outcome that does not
 * carry the current one. The modal itself closes with a string, so the tag travels through a
 * shared slot: the panel fills it before closing, and awaitResult reads it once the modal has
 * ended. A read may outlast the panel, which is why it holds the service and an alive guard of its
 * own.
 */
#include "app/ui/widgets/nfc/nfc_read_dialog.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {

namespace {

using ResultSlot = std::shared_ptr<std::optional<NfcResult>>;

// Moves between two states told apart by scanning_: reading, with the hint and Cancel, and failed,
// with Close and Retry. startRead enters the first, finish the second.
class NfcReadPanel : public Gtk::Box {
 public:
  static constexpr int kIconSize = 96;
  static constexpr double kPulsePeriodUs = 3'000'000;  // 1.5 s out and 1.5 s back

  NfcReadPanel(std::shared_ptr<NfcService> service, ResultSlot slot)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
        service_(std::move(service)),
        slot_(std::move(slot)),
        guard_(*this),
        actions_(Gtk::ORIENTATION_HORIZONTAL, 8) {
    set_name("nfc-dialog");
    get_style_context()->add_class("dialog");
    set_size_request(400, -1);
    icon_.set_name("nfc-dialog-icon");
    icon_.set_size_request(kIconSize, kIconSize);
    icon_.set_halign(Gtk::ALIGN_CENTER);
    icon_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      drawIcon(cr);
      return true;
    });
    status_.set_name("nfc-dialog-status");
    status_.get_style_context()->add_class("title-medium");
    status_.set_justify(Gtk::JUSTIFY_CENTER);
    status_.set_line_wrap(true);
    hint_.set_name("nfc-dialog-hint");
    hint_.set_text(NfcReadDialog::kHint);
    hint_.get_style_context()->add_class("dialog-message");
    hint_.set_justify(Gtk::JUSTIFY_CENTER);
    hint_.set_line_wrap(true);
    nameWidget(cancel_, "nfc-dialog-cancel", "Cancel");
    nameWidget(close_, "nfc-dialog-close", "Close");
    nameWidget(retry_, "nfc-dialog-retry", "Retry");
    cancel_.set_label("Cancel");
    close_.set_label("Close");
    retry_.set_label("Retry");
    for (auto* b : {&cancel_, &close_}) b->get_style_context()->add_class("text");
    retry_.get_style_context()->add_class("filled");
    for (auto* b : {&cancel_, &close_, &retry_}) {
      actions_.pack_start(*b, Gtk::PACK_SHRINK);
    }
    actions_.set_halign(Gtk::ALIGN_END);
    pack_start(icon_, Gtk::PACK_SHRINK);
    pack_start(status_, Gtk::PACK_SHRINK);
    pack_start(hint_, Gtk::PACK_SHRINK);
    pack_start(actions_, Gtk::PACK_SHRINK);
    show_all_children();  // the read's state, set below, hides the hint and buttons it has no use for

    cancel_.signal_clicked().connect([this] { closeWithout(); });
    close_.signal_clicked().connect([this] { closeWithout(); });
    retry_.signal_clicked().connect([this] { startRead(); });
    // The icon pulses while the dialog is shown and reading.
    add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      if (scanning_) icon_.queue_draw();
      // Returning true keeps the callback installed, so the pulse picks up again after Retry.
      return true;
    });
    startRead();
  }

  ~NfcReadPanel() override {
    // However the dialog goes, the reader is let go.
    if (scanning_) service_->cancel();
  }

 private:
  // The flag is cleared after the cancel that depends on it and before closing, so the destructor
  // does not cancel a second time and a late outcome is dropped by finish. The slot stays empty,
  // which the caller sees as no tag.
  void closeWithout() {
    if (scanning_) service_->cancel();
    scanning_ = false;
    closeModal(*this, std::nullopt);
  }

  void startRead() {
    scanning_ = true;
    status_.set_text(NfcReadDialog::kPrompt);
    hint_.show();
    cancel_.show();
    close_.hide();
    retry_.hide();
    icon_.queue_draw();
    spawn(read(this, guard_, service_, ++readId_), "nfc read");
  }

  // Static, with its own copies of the guard and the service: the panel may be destroyed during
  // the wait, so self is touched only after the guard says it still lives.
  static Task<void> read(NfcReadPanel* self, AliveGuard guard, std::shared_ptr<NfcService> service,
                         std::uint64_t readId) {
    NfcReadOutcome outcome;
    try {
      outcome = co_await service->readTag(NfcReadDialog::kReadTimeout);
    } catch (const std::exception&) {
      // An exception becomes a failed read, so it ends in the same message and Retry button as
      // other failures instead of a dialog that keeps pulsing.
      outcome = {NfcReadStatus::failed, std::nullopt, ""};
    }
    if (!guard.alive()) co_return;
    self->finish(readId, std::move(outcome));
  }

  void finish(std::uint64_t readId, NfcReadOutcome outcome) {
    // An earlier read's end belongs to a read the operator has already left behind.
    if (readId != readId_ || !scanning_) return;
    if (outcome.status == NfcReadStatus::cancelled) return;
    // A status of read without a tag does not count as success; it falls through to the
    // unavailable message.
    if (outcome.status == NfcReadStatus::read && outcome.result) {
      // Cleared before closing, or the destructor would cancel a read that has already ended.
      scanning_ = false;
      *slot_ = std::move(outcome.result);
      closeModal(*this, std::string("read"));
      return;
    }
    scanning_ = false;
    // The reader's own wording never reaches the operator.
    status_.set_text(outcome.status == NfcReadStatus::timedOut ? NfcReadDialog::kTimedOut
                                                               : NfcReadDialog::kUnavailable);
    hint_.hide();
    cancel_.hide();
    close_.show();
    retry_.show();
    icon_.queue_draw();
  }

  void drawIcon(const Cairo::RefPtr<Cairo::Context>& cr) {
    const double size = kIconSize;
    double scale = 1.0;
    if (scanning_) {
      const auto clock = get_frame_clock();
      // t runs from 0 to 1 over each period; the scale rises from 0.85 to 1 in the first half and
      // falls back in the second. A frame time of 3,750,000 µs gives t = 0.25 and a scale of
      // 0.925.
      const double t =
          clock ? std::fmod(clock->get_frame_time(), kPulsePeriodUs) / kPulsePeriodUs : 0.0;
      scale = 0.85 + 0.15 * (t < 0.5 ? 2 * t : 2 * (1 - t));
    }
    const Color color = scanning_ ? AppColors::primary : AppColors::error;
    const double radius = size / 2 * scale;
    cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, 0.2);
    cr->arc(size / 2, size / 2, radius, 0, 2 * G_PI);
    cr->fill();
    // Three arcs of a contactless mark.
    cr->set_source_rgb(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0);
    cr->set_line_width(4 * scale);
    for (int i = 1; i <= 3; ++i) {
      // A quarter turn facing right; at full scale the radii are 9, 18 and 27 around a centre
      // moved 12 to the left. The stroke that follows clears the path, so no line joins one arc to
      // the next.
      cr->arc(size / 2 - 12 * scale, size / 2, 9.0 * i * scale, -G_PI / 4, G_PI / 4);
      cr->stroke();
    }
  }

  std::shared_ptr<NfcService> service_;
  ResultSlot slot_;
  AliveGuard guard_;
  bool scanning_ = false;
  std::uint64_t readId_ = 0;
  Gtk::DrawingArea icon_;
  Gtk::Label status_;
  Gtk::Label hint_;
  Gtk::Box actions_;
  Gtk::Button cancel_;
  Gtk::Button close_;
  Gtk::Button retry_;
};

// slot is taken by value so the coroutine holds its own share, as the panel may be gone when the
// modal ends. The string the modal closes with is not looked at.
Task<std::optional<NfcResult>> awaitResult(Task<std::optional<std::string>> modal,
                                           ResultSlot slot) {
  co_await std::move(modal);
  co_return *slot;
}

}  // namespace

Task<std::optional<NfcResult>> NfcReadDialog::show(Gtk::Widget& anchor,
                                                   std::shared_ptr<NfcService> service) {
  auto slot = std::make_shared<std::optional<NfcResult>>();
  auto* panel = Gtk::make_managed<NfcReadPanel>(std::move(service), slot);
  return awaitResult(showModal(anchor, *panel, false), slot);
}

}  // namespace morvane
