/*
 * Shows one stored order as a QR code, or a cycle of them, and has the order marked transferred
 * once the operator confirms. The constructor builds the pages of one stack and starts
 * generatePayload(), which fills codes_ and revision_ and hands over to the dots and the timer.
 * showState() picks the visible page from transferred_, loading_, error_ and confirming_, so each
 * step sets those first and calls it afterwards. confirmTransfer() sends back the revision that
 * came with the codes, and a failure there returns to the same codes.
 */
#include "app/ui/screens/transfer/qr_send_screen.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/transfer/qr_transfer_provider.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/transfer/transfer_style.h"

namespace morvane {
namespace {

// The label is managed, so the box it is packed into owns it and the returned reference lasts as
// long as that box keeps it. A null style or name is skipped.
Gtk::Label& label(Gtk::Box& into, const Glib::ustring& text, const char* style = nullptr,
                  const char* name = nullptr) {
  auto* shown = Gtk::make_managed<Gtk::Label>(text);
  shown->set_line_wrap(true);
  shown->set_justify(Gtk::JUSTIFY_CENTER);
  if (style != nullptr) shown->get_style_context()->add_class(style);
  if (name != nullptr) shown->set_name(name);
  into.pack_start(*shown, Gtk::PACK_SHRINK);
  return *shown;
}

// The column is managed but has no parent yet: the caller must add it to a container, which then
// owns it. The builders below add theirs to body_ as their last step.
Gtk::Box& centredColumn(int spacing) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  return *column;
}

Gtk::Widget& badge(const char* icon, const char* kind) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_DIALOG);
  // The pixel size overrides the dialog size named above, so a 48 pixel icon sits in the middle of
  // the 96 pixel badge.
  image->set_pixel_size(48);
  image->set_size_request(96, 96);
  image->get_style_context()->add_class("transfer-badge");
  image->get_style_context()->add_class(kind);
  image->set_halign(Gtk::ALIGN_CENTER);
  return *image;
}

}  // namespace

// clock_ is kept as a reference, not a share like service_, so the clock has to outlive the
// screen.
QrSendScreen::QrSendScreen(ScreenContext context, std::string transactionId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      transactionId_(std::move(transactionId)),
      service_(context.container.read(qrTransferServiceProvider)),
      clock_(*context.container.read(clockProvider)) {
  set_name("qr-send-screen");
  get_style_context()->add_class("screen");
  installTransferStyle(*this);
  pack_start(*Gtk::make_managed<TopBar>("QR Transfer — Send", [this] { context_.router.back(); }),
             Gtk::PACK_SHRINK);
  body_.set_name("qr-send-body");
  auto* loading = Gtk::make_managed<Gtk::Spinner>();
  loading->start();
  body_.add(*loading, "loading");
  auto* confirming = Gtk::make_managed<Gtk::Spinner>();
  confirming->start();
  body_.add(*confirming, "confirming");
  buildQrDisplay();
  buildError();
  buildTransferredSuccess();
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  // Must come before showState(): a Gtk::Stack does not switch to a child that is still hidden.
  show_all_children();
  showState();
  // Started last, because it writes to widgets that the builders above have to set up first.
  spawn(generatePayload(), "qr transfer payload");
}

void QrSendScreen::buildQrDisplay() {
  // Top to bottom, as the receiving device's camera is held to it: what to do, the code, which
  // part of how many, the order, and the confirmation.
  Gtk::Box& column = centredColumn(10);
  label(column, "Show this QR code to the receiving device", "transfer-title", "qr-send-hint");
  auto* panel = Gtk::make_managed<Gtk::Box>();
  panel->get_style_context()->add_class("qr-panel");
  panel->set_halign(Gtk::ALIGN_CENTER);
  panel->pack_start(code_, Gtk::PACK_SHRINK);
  column.pack_start(*panel, Gtk::PACK_SHRINK);
  part_.set_name("qr-part");
  column.pack_start(part_, Gtk::PACK_SHRINK);
  dots_.set_name("qr-dots");
  dots_.set_halign(Gtk::ALIGN_CENTER);
  column.pack_start(dots_, Gtk::PACK_SHRINK);
  cycleNote_.set_name("qr-cycle-note");
  cycleNote_.set_text("Auto-cycling every 3 seconds");
  cycleNote_.get_style_context()->add_class("transfer-muted");
  column.pack_start(cycleNote_, Gtk::PACK_SHRINK);
  // Only the caption is shortened; the service still gets the whole id. An id "4f2a9c71-03de"
  // shows as "TXN: 4f2a9c71...", and one shorter than eight characters is taken whole, as substr
  // stops at the end.
  label(column, "TXN: " + transactionId_.substr(0, 8) + "...", "transfer-mono", "qr-txn");
  auto* confirm = Gtk::make_managed<Gtk::Button>();
  nameWidget(*confirm, "qr-confirm", "Confirm Transfer Sent");
  confirm->get_style_context()->add_class("transfer-confirm");
  confirm->set_image_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  confirm->set_label("Confirm Transfer Sent");
  // Without this the toolkit's own settings may hide the image of a button that also has a label.
  confirm->set_always_show_image(true);
  confirm->set_halign(Gtk::ALIGN_CENTER);
  confirm->signal_clicked().connect([this] { spawn(confirmTransfer(), "confirm transfer"); });
  column.pack_start(*confirm, Gtk::PACK_SHRINK);
  body_.add(column, "codes");
}

void QrSendScreen::buildError() {
  Gtk::Box& column = centredColumn(12);
  column.pack_start(badge("dialog-error-symbolic", "error"), Gtk::PACK_SHRINK);
  label(column, "Failed to generate QR", "transfer-title");
  errorText_.set_name("qr-error-text");
  errorText_.set_line_wrap(true);
  // A wrapping label still asks for the width of its full text, so a long message would stretch
  // the column without this limit.
  errorText_.set_max_width_chars(60);
  errorText_.get_style_context()->add_class("transfer-muted");
  column.pack_start(errorText_, Gtk::PACK_SHRINK);
  auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
  nameWidget(*retry, "qr-retry", "Retry");
  retry->get_style_context()->add_class("filled");
  retry->set_halign(Gtk::ALIGN_CENTER);
  // error_ has to be cleared here: a successful attempt does not reset it, and showState() would
  // go on choosing the error page over the codes. The loading page also takes Retry out of reach
  // until this attempt ends.
  retry->signal_clicked().connect([this] {
    loading_ = true;
    error_.reset();
    showState();
    spawn(generatePayload(), "qr transfer payload");
  });
  column.pack_start(*retry, Gtk::PACK_SHRINK);
  body_.add(column, "error");
}

void QrSendScreen::buildTransferredSuccess() {
  Gtk::Box& column = centredColumn(12);
  column.pack_start(badge("object-flip-horizontal-symbolic", "success"), Gtk::PACK_SHRINK);
  label(column, "Order Transferred", "transfer-title", "qr-transferred-title");
  label(column, "This order has been removed from held orders", "transfer-muted");
  label(column, "on this device.", "transfer-muted");
  auto* done = Gtk::make_managed<Gtk::Button>("Done");
  nameWidget(*done, "qr-done", "Done");
  done->get_style_context()->add_class("filled");
  done->set_halign(Gtk::ALIGN_CENTER);
  done->signal_clicked().connect([this] { context_.router.back(); });
  column.pack_start(*done, Gtk::PACK_SHRINK);
  body_.add(column, "done");
}

// The first flag that holds wins. At the start only loading_ is set, giving "loading"; a failed
// generation clears it and sets error_, giving "error"; with all four clear the codes show.
void QrSendScreen::showState() {
  if (transferred_) {
    body_.set_visible_child("done");
  } else if (loading_) {
    body_.set_visible_child("loading");
  } else if (error_) {
    errorText_.set_text(*error_);
    body_.set_visible_child("error");
  } else if (confirming_) {
    body_.set_visible_child("confirming");
  } else {
    body_.set_visible_child("codes");
  }
}

Task<void> QrSendScreen::generatePayload() {
  const AliveGuard alive(*this);
  const std::string business =
      context_.container.read(authProvider)->state().businessId.value_or("");
  TransferCodes codes;
  // The outcome is held in locals until the screen is known to be alive, and only then copied to
  // members.
  std::optional<std::string> failure;
  try {
    auto reading = readDeviceRegistration(context_.container);
    const auto registration = co_await std::move(reading);
    if (!alive.alive()) co_return;  // the service and the sale's id went with the screen
    // A terminal without a registration is not an error here; the codes are asked for under the
    // device id "unknown".
    const std::string device = registration ? registration->deviceId : "unknown";
    auto job = service_->generateTransferCodes(business, device, transactionId_);
    TransferCodes made = co_await std::move(job);
    codes = std::move(made);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!alive.alive()) co_return;
  loading_ = false;
  if (failure) {
    logf("TRANSFER", "codes of {} not made: {}", transactionId_, *failure);
    error_ = failure;
    showState();
    co_return;
  }
  codes_ = std::move(codes.codes);
  revision_ = codes.revision;
  current_ = 0;
  // The dots come before showCode(), which marks the current one among them.
  buildDots();
  showCode(0);
  if (codes_.size() > 1) startAutoCycle();
  showState();
}

// A single code needs no part caption, dots or cycling note, so all three are hidden and no dots
// are made.
void QrSendScreen::buildDots() {
  removeChildrenLater(dots_);
  const bool cycling = codes_.size() > 1;
  part_.set_visible(cycling);
  dots_.set_visible(cycling);
  cycleNote_.set_visible(cycling);
  if (!cycling) return;
  for (std::size_t i = 0; i < codes_.size(); ++i) {
    auto* dot = Gtk::make_managed<Gtk::Button>();
    nameWidget(*dot, "qr-dot-" + std::to_string(i), "Show part " + std::to_string(i + 1));
    dot->get_style_context()->add_class("qr-dot");
    // The index is captured by value, as each dot must keep its own. Restarting the cycle gives
    // the chosen part a full interval on screen.
    dot->signal_clicked().connect([this, i] {
      showCode(i);
      startAutoCycle();
    });
    dots_.pack_start(*dot, Gtk::PACK_SHRINK);
    // These buttons are made after the constructor's show_all_children(), so each must be shown by
    // itself.
    dot->show();
  }
}

// An index past the end is ignored, which covers every index while codes_ is still empty.
void QrSendScreen::showCode(std::size_t index) {
  if (index >= codes_.size()) return;
  current_ = index;
  code_.setText(codes_[index]);
  part_.set_text("Part " + std::to_string(index + 1) + " of " + std::to_string(codes_.size()));
  // Dots are packed in code order, so a child's position is its code's index. With three codes,
  // index 2 reads "Part 3 of 3" and marks the third dot.
  std::size_t i = 0;
  for (Gtk::Widget* dot : dots_.get_children()) setStyleClass(*dot, "current", i++ == index);
}

void QrSendScreen::startAutoCycle() {
  cycle_.stop();
  cycle_ = Timer::periodic(clock_, kCycleInterval, [this] {
    // Wraps after the last part: with three codes, index 2 leads to (2 + 1) % 3 = 0.
    if (codes_.size() > 1) showCode((current_ + 1) % codes_.size());
  });
}

// Nothing changes until the dialog is answered with yes. The confirming page then replaces the
// codes, and its button with them, while the order is being marked.
Task<void> QrSendScreen::confirmTransfer() {
  const AliveGuard alive(*this);
  const bool yes = co_await showConfirmDialog(
      *this, "Confirm transfer",
      "Did the receiving device successfully import this order?\n\nOnce confirmed, this order "
      "will be removed from held orders on this device and can no longer be paid here.",
      "Yes, transferred");
  if (!yes || !alive.alive()) co_return;
  confirming_ = true;
  showState();
  std::optional<std::string> failure;
  try {
    auto marking = service_->markAsTransferred(transactionId_, revision_);
    co_await std::move(marking);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!failure) {
    // A cart still bound to the order would take lines or a payment for an order no longer here.
    auto cart = context_.container.read(cartProvider);
    if (cart->state().heldTxnId == transactionId_) cart->clear();
  }
  if (!alive.alive()) co_return;
  confirming_ = false;
  if (failure) {
    // confirming_ is already clear, so the codes return, still cycling because the timer stops
    // only on success, and the operator can confirm again.
    showState();
    showToast(*this, "Failed to mark as transferred: " + *failure, ToastKind::error);
    co_return;
  }
  cycle_.stop();
  transferred_ = true;
  showState();
}

}  // namespace morvane
