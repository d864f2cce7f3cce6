#include "app/ui/widgets/nfc/nfc_read_dialog.h"

#include <string>
#include <utility>

#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

namespace {

using ResultSlot = std::shared_ptr<std::optional<NfcResult>>;

class NfcReadPanel : public Gtk::Box {
 public:
  NfcReadPanel(std::shared_ptr<NfcService> service, ResultSlot slot)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
        service_(std::move(service)),
        slot_(std::move(slot)),
        guard_(*this),
        actions_(Gtk::ORIENTATION_HORIZONTAL, 8) {
    set_name("nfc-dialog");
    get_style_context()->add_class("dialog");
    set_size_request(400, -1);
    title_.set_text("Read NFC Tag");
    title_.get_style_context()->add_class("dialog-title");
    title_.set_halign(Gtk::ALIGN_START);
    status_.set_name("nfc-dialog-status");
    status_.get_style_context()->add_class("dialog-message");
    status_.set_halign(Gtk::ALIGN_START);
    status_.set_line_wrap(true);
    nameWidget(cancel_, "nfc-dialog-cancel", "Cancel");
    nameWidget(close_, "nfc-dialog-close", "Close");
    nameWidget(retry_, "nfc-dialog-retry", "Retry");
    cancel_.set_label("Cancel");
    close_.set_label("Close");
    retry_.set_label("Retry");
    for (auto* b : {&cancel_, &close_}) b->get_style_context()->add_class("text");
    retry_.get_style_context()->add_class("filled");
    for (auto* b : {&cancel_, &close_, &retry_}) {
      b->set_no_show_all(true);
      actions_.pack_start(*b, Gtk::PACK_SHRINK);
    }
    actions_.set_halign(Gtk::ALIGN_END);
    pack_start(title_, Gtk::PACK_SHRINK);
    pack_start(spinner_, Gtk::PACK_SHRINK);
    pack_start(status_, Gtk::PACK_SHRINK);
    pack_start(actions_, Gtk::PACK_SHRINK);
    show_all();

    cancel_.signal_clicked().connect([this] {
      service_->cancel();
      closeModal(*this, std::nullopt);
    });
    close_.signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
    retry_.signal_clicked().connect([this] { startRead(); });
    startRead();
  }

 private:
  void startRead() {
    status_.set_text(NfcReadDialog::kPrompt);
    spinner_.show();
    spinner_.start();
    cancel_.show();
    close_.hide();
    retry_.hide();
    spawn(read(this, guard_, service_), "nfc read");
  }

  static Task<void> read(NfcReadPanel* self, AliveGuard guard,
                         std::shared_ptr<NfcService> service) {
    NfcReadOutcome outcome;
    try {
      outcome = co_await service->readTag(NfcReadDialog::kReadTimeout);
    } catch (const std::exception& e) {
      outcome = {NfcReadStatus::failed, std::nullopt, e.what()};
    }
    if (!guard.alive()) co_return;
    self->finish(std::move(outcome));
  }

  void finish(NfcReadOutcome outcome) {
    if (outcome.status == NfcReadStatus::cancelled) return;  // closed by Cancel already
    if (outcome.status == NfcReadStatus::read && outcome.result) {
      *slot_ = std::move(outcome.result);
      closeModal(*this, std::string("read"));
      return;
    }
    spinner_.stop();
    spinner_.hide();
    status_.set_text(outcome.message.empty() ? "The tag could not be read" : outcome.message);
    cancel_.hide();
    close_.show();
    retry_.set_visible(outcome.status != NfcReadStatus::noReader);
  }

  std::shared_ptr<NfcService> service_;
  ResultSlot slot_;
  AliveGuard guard_;
  Gtk::Label title_;
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::Box actions_;
  Gtk::Button cancel_;
  Gtk::Button close_;
  Gtk::Button retry_;
};

Task<std::optional<NfcResult>> awaitResult(Task<std::optional<std::string>> modal,
                                           ResultSlot slot) {
  co_await std::move(modal);
  co_return *slot;
}

}  // namespace

Task<std::optional<NfcResult>> NfcReadDialog::show(Gtk::Widget& anchor,
                                                   std::shared_ptr<NfcService> service) {
  auto slot = std::make_shared<std::optional<NfcResult>>();
  auto* host = OverlayHost::of(anchor);
  if (host == nullptr) return awaitResult(showDialog(anchor, "", "", {}), slot);
  auto* panel = Gtk::make_managed<NfcReadPanel>(std::move(service), slot);
  return awaitResult(host->present(*panel, ModalPlacement::center, false), slot);
}

}  // namespace morvane
