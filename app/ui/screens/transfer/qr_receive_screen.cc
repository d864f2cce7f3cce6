/*
 * Receives an order shown as one or more QR codes on another terminal and imports it here. Camera
 * detections pass through a gate that drops them while an import, a question or a result is open;
 * a whole order then goes straight to the import service, while chunks gather until every index is
 * in and are joined first. The service's answer decides the next step: a question about replacing
 * a held copy, an approval page for a manager, or the result page. The fields are the state and
 * showState draws the page they call for, so a change to them shows only once it runs. Import
 * steps are coroutines that check the screen is still alive after each wait.
 */
#include "app/ui/screens/transfer/qr_receive_screen.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/models/payment_state.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/providers/transfer/qr_transfer_provider.h"
#include "app/services/auth/manager_authorizer.h"
#include "app/services/transfer/qr_transfer_payload.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/scanning/camera_preview_paint.h"
#include "app/ui/widgets/transfer/replace_question.h"
#include "app/ui/widgets/transfer/transfer_style.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// Used by refusePayments when staff had already agreed to replace the held copy but the order was
// then refused at the approval page.
constexpr char kOlderCopyKeptMessage[] =
    "Nothing was imported. This terminal still holds the older version of this order, as it was "
    "before this code: settle the order on the sending terminal, which holds the newer one.";

constexpr int kPanelHeight = 150;
constexpr int kApprovalListHeight = 280;
// Shown when joined chunks make the import throw; the error text follows it in brackets.
constexpr char kMixedPartsMessage[] =
    "The parts read do not make one order. Tap Scan Another and read every part of one transfer.";
constexpr char kUnreadableCodeMessage[] =
    "This transfer code holds a value that cannot be read (a number out of range, or broken "
    "text). Nothing was imported.";

// What the result page draws for one outcome. `kind` is the style class put on the badge, so it
// must be one of the three that showState removes before it adds the new one. An empty `note`
// hides its label.
struct ResultLook {
  const char* kind;
  const char* icon;
  std::string title;
  std::string line;
  std::string note;
};

// Keeps the first eight characters, so an id starting "3f2a91c4-77" reads "3f2a91c4...". A shorter
// id is kept whole and still gets the dots.
std::string shortId(const std::string& id) { return id.substr(0, 8) + "..."; }

// Turns an outcome into badge, title and text. `refused` is tested first because a refusal by
// staff is also stored as an invalid-protocol result, which would otherwise be titled "Invalid
// Data".
ResultLook lookOf(const QrTransferResult& result, const std::optional<std::string>& refused) {
  if (refused) {
    // A refusal staff made: the result's message says what became of the order.
    const auto* said = std::get_if<QrTransferInvalidProtocol>(&result);
    return {"error", "dialog-error-symbolic", *refused, said ? said->message : "", ""};
  }
  if (const auto* done = std::get_if<QrTransferSuccess>(&result)) {
    std::string note;
    if (done->unknownProductLines > 0) {
      note = std::to_string(done->unknownProductLines) +
             (done->unknownProductLines == 1 ? " line is" : " lines are") +
             " for products this terminal does not know; a manager accepted the sender's name "
             "and price.";
    }
    // Both notes can apply to one import; the space joins them into one paragraph.
    if (done->replaced) {
      if (!note.empty()) note += " ";
      note += "This terminal held another version of this order: it now holds the one shown.";
    }
    return {"success", AppIcons::kTickCircle, "Transfer Complete",
            "Transaction " + shortId(done->clientUuid) + " imported", note};
  }
  if (const auto* duplicate = std::get_if<QrTransferDuplicate>(&result)) {
    return {"warning", "help-about-symbolic", "Already Exists",
            "Transaction " + shortId(duplicate->clientUuid) + " was already imported", ""};
  }
  if (std::holds_alternative<QrTransferChecksumMismatch>(result)) {
    return {"error", "dialog-error-symbolic", "Checksum Mismatch",
            "Data integrity check failed — try again", ""};
  }
  if (const auto* invalid = std::get_if<QrTransferInvalidProtocol>(&result)) {
    return {"error", AppIcons::kErrorOutline, "Invalid Data", invalid->message, ""};
  }
  // Reached by a result kind with no branch above: a warning badge and a title, with no text.
  return {"warning", "help-about-symbolic", "To Accept", "", ""};
}

std::string lineText(const TransferUnknownLine& line) {
  return std::to_string(line.quantity) + " × " + line.name + "  " +
         Formatters::currency(line.unitPrice) + " each";
}

// Change and tip are added only above zero, so a payment without them is just the method and the
// amount.
std::string paymentText(const TransferPayment& paid) {
  std::string text = paymentMethodName(paid.method) + "  " + Formatters::currency(paid.amount);
  if (paid.change > 0) text += " · change " + Formatters::currency(paid.change);
  if (paid.tip > 0) text += " · tip " + Formatters::currency(paid.tip);
  return text;
}

// A row of two centred buttons under a result, the outlined one first: what each is called, its
// widget name and what a screen reader says.
struct ButtonText {
  const char* label;
  const char* name;
  const char* spoken;
};

// Builds the row and returns the two buttons so that the caller connects their clicks. They are
// managed widgets owned by their containers, so the pointers must not be deleted or used after the
// column is gone.
std::pair<Gtk::Button*, Gtk::Button*> buttonPair(Gtk::Box& column, ButtonText outlined,
                                                 ButtonText filled) {
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->set_margin_top(12);
  // Each call also packs its button, so the order of the two calls below is the order on screen.
  auto make = [buttons](const ButtonText& text, const char* kind) {
    auto* button = Gtk::make_managed<Gtk::Button>(text.label);
    nameWidget(*button, text.name, text.spoken);
    button->get_style_context()->add_class(kind);
    buttons->pack_start(*button, Gtk::PACK_SHRINK);
    return button;
  };
  Gtk::Button* first = make(outlined, "outlined");
  Gtk::Button* second = make(filled, "filled");
  column.pack_start(*buttons, Gtk::PACK_SHRINK);
  return {first, second};
}

}  // namespace

// The three pages are built before the first showState, which picks one of them by name. The
// camera starts last, because its callbacks write to the preview, the status label and the pages.
QrReceiveScreen::QrReceiveScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      service_(context.container.read(qrTransferServiceProvider)),
      scanner_(context.container.read(cameraScannerProvider)->create()) {
  set_name("qr-receive-screen");
  get_style_context()->add_class("screen");
  installTransferStyle(*this);
  pack_start(
      *Gtk::make_managed<TopBar>("QR Transfer — Receive", [this] { context_.router.back(); }),
      Gtk::PACK_SHRINK);
  body_.set_name("qr-receive-body");
  buildScanner();
  buildResult();
  buildPayments();
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  // This shows every child, including parts that must start hidden, so the hiding of the camera
  // status and the call to showState have to come after it.
  show_all_children();
  cameraState_.hide();  // shown by the camera's status
  showState();
  // Leaving the screen stops the camera even if the widget lives on. Nothing here starts it again
  // afterwards, and onDetect drops whatever still arrives.
  signal_unmap().connect([this] { release(); });
  scanner_->start(CameraScanner::Callbacks{
      [this](const CameraDetection& d) { onDetect(d); },
      [this](std::shared_ptr<const GrayFrame> frame) { preview_.showFrame(std::move(frame)); },
      [this](CameraStatus status, const std::string& message) { onStatus(status, message); },
      [](bool) {}});
}

QrReceiveScreen::~QrReceiveScreen() { release(); }

// Called on unmap and again by the destructor; the flag makes the second call do nothing, so the
// scanner is stopped once.
void QrReceiveScreen::release() {
  if (released_) return;
  released_ = true;
  scanner_->stop();
}

void QrReceiveScreen::buildScanner() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* camera = Gtk::make_managed<Gtk::Overlay>();
  camera->set_vexpand(true);
  preview_.set_name("qr-camera-preview");
  camera->add(preview_);
  auto* frame = Gtk::make_managed<Gtk::DrawingArea>();
  frame->set_size_request(kFrameSize, kFrameSize);
  frame->set_halign(Gtk::ALIGN_CENTER);
  frame->set_valign(Gtk::ALIGN_CENTER);
  // The size is read at each draw, so the aiming frame follows the area GTK really gave it.
  // Returning true ends the handling of the draw signal.
  frame->signal_draw().connect([frame](const Cairo::RefPtr<Cairo::Context>& cr) {
    paintAimingFrame(cr, frame->get_allocated_width(), frame->get_allocated_height());
    return true;
  });
  camera->add_overlay(*frame);
  // Lets pointer events through to the camera view under the frame.
  camera->set_overlay_pass_through(*frame, true);
  cameraState_.set_name("qr-camera-state");
  cameraState_.get_style_context()->add_class("scan-state");
  cameraState_.set_halign(Gtk::ALIGN_CENTER);
  cameraState_.set_valign(Gtk::ALIGN_END);
  cameraState_.set_margin_bottom(16);
  camera->add_overlay(cameraState_);
  camera->set_overlay_pass_through(cameraState_, true);
  veil_.set_name("qr-import-veil");
  veil_.get_style_context()->add_class("scan-veil");
  veilSpinner_.set_size_request(48, 48);
  veilSpinner_.set_halign(Gtk::ALIGN_CENTER);
  veilSpinner_.set_valign(Gtk::ALIGN_CENTER);
  veil_.pack_start(veilSpinner_, Gtk::PACK_EXPAND_WIDGET);
  veilSpinner_.show();
  // Added after the frame and the status label, so that the veil lies over both while an import
  // runs.
  camera->add_overlay(veil_);
  column->pack_start(*camera, Gtk::PACK_EXPAND_WIDGET);

  auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  panel->get_style_context()->add_class("scan-panel");
  // A width of -1 leaves the width to the layout; the minimum height keeps the panel from
  // shrinking when the hint gives way to the progress bar.
  panel->set_size_request(-1, kPanelHeight);
  hint_.set_name("qr-scan-hint");
  hint_.set_valign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_DIALOG);
  hint_.pack_start(*icon, Gtk::PACK_SHRINK);
  auto* hintText = Gtk::make_managed<Gtk::Label>("Point camera at QR code from sending device");
  hintText->get_style_context()->add_class("transfer-muted");
  hint_.pack_start(*hintText, Gtk::PACK_SHRINK);
  progressBox_.set_valign(Gtk::ALIGN_CENTER);
  progressBox_.set_halign(Gtk::ALIGN_CENTER);
  progressText_.set_name("qr-progress-text");
  progressText_.get_style_context()->add_class("transfer-title");
  progress_.set_name("qr-progress");
  progress_.set_size_request(400, -1);
  progressBox_.pack_start(progressText_, Gtk::PACK_SHRINK);
  progressBox_.pack_start(progress_, Gtk::PACK_SHRINK);
  // The hint and the progress box share the panel; showState shows one and hides the other.
  panel->pack_start(hint_, Gtk::PACK_EXPAND_WIDGET);
  panel->pack_start(progressBox_, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*panel, Gtk::PACK_SHRINK);
  body_.add(*column, "scanner");
}

// Lays out the result page once, with empty labels; showState fills them from lookOf for each
// outcome.
void QrReceiveScreen::buildResult() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  resultBadge_.set_name("qr-result-badge");
  resultBadge_.set_pixel_size(48);
  resultBadge_.set_size_request(96, 96);
  resultBadge_.set_halign(Gtk::ALIGN_CENTER);
  resultBadge_.get_style_context()->add_class("transfer-badge");
  column->pack_start(resultBadge_, Gtk::PACK_SHRINK);
  for (auto [label, name, style] :
       {std::tuple{&resultTitle_, "qr-result-title", "transfer-title"},
        std::tuple{&resultLine_, "qr-result-line", "transfer-muted"},
        std::tuple{&resultNote_, "qr-result-note", "transfer-muted"}}) {
    label->set_name(name);
    label->get_style_context()->add_class(style);
    label->set_line_wrap(true);
    label->set_max_width_chars(60);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    column->pack_start(*label, Gtk::PACK_SHRINK);
  }
  auto [again, done] = buttonPair(*column, {"Scan Another", "qr-scan-another", "Scan Another"},
                                   {"Done", "qr-result-done", "Done"});
  // The camera was not stopped for the result page; detections were only dropped because a result
  // was set. Clearing the state is therefore enough to scan again.
  again->signal_clicked().connect([this] { reset(); });
  done->signal_clicked().connect([this] { context_.router.back(); });
  body_.add(*column, "result");
}

// Lays out the approval page. Its title, note and rows depend on the order and are filled by
// showState, while the badge is fixed as a warning.
void QrReceiveScreen::buildPayments() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* badge = Gtk::make_managed<Gtk::Image>();
  badge->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_DIALOG);
  badge->set_pixel_size(48);
  badge->set_size_request(96, 96);
  badge->set_halign(Gtk::ALIGN_CENTER);
  badge->get_style_context()->add_class("transfer-badge");
  badge->get_style_context()->add_class("warning");
  column->pack_start(*badge, Gtk::PACK_SHRINK);
  approvalTitle_.set_name("qr-payments-title");
  approvalTitle_.get_style_context()->add_class("transfer-title");
  column->pack_start(approvalTitle_, Gtk::PACK_SHRINK);
  approvalNote_.set_name("qr-payments-note");
  approvalNote_.get_style_context()->add_class("transfer-muted");
  approvalNote_.set_line_wrap(true);
  approvalNote_.set_max_width_chars(60);
  approvalNote_.set_justify(Gtk::JUSTIFY_CENTER);
  column->pack_start(approvalNote_, Gtk::PACK_SHRINK);
  paymentsList_.set_name("qr-payments-list");
  paymentsList_.set_halign(Gtk::ALIGN_CENTER);
  // An order of many unknown lines scrolls rather than push the buttons off the screen.
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Never scrolls sideways. With the natural height passed on, a short list takes only the room it
  // needs and a long one stops growing at 280 pixels and scrolls.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->set_max_content_height(kApprovalListHeight);
  scroll->add(paymentsList_);
  column->pack_start(*scroll, Gtk::PACK_SHRINK);
  auto [refuse, accept] =
      buttonPair(*column, {"Refuse", "qr-payments-refuse", "Refuse"},
                 {"Accept (Manager PIN)", "qr-payments-accept", "Accept"});
  refuse->signal_clicked().connect([this] { refusePayments(); });
  accept->signal_clicked().connect([this] {
    // A second press while the PIN is being asked would open a second prompt, so it is ignored
    // until the first one ends.
    if (!approving_) spawn(acceptPayments(this, guard_), "qr transfer payments");
  });
  body_.add(*column, "payments");
}

// Chooses the page by priority: a waiting approval, then a result, then the scanner. A caller that
// wants a later page must first clear the state of the earlier ones, as acceptPayments does with
// the approval.
void QrReceiveScreen::showState() {
  if (approval_) {
    // The list is refilled on each call, so the old rows go first or they would appear twice.
    for (Gtk::Widget* child : paymentsList_.get_children()) paymentsList_.remove(*child);
    const bool paid = !approval_->payments.empty();
    const bool unknown = !approval_->unknownLines.empty();
    const bool discounted = !approval_->discounts.empty();
    // Discounts reach the title only when there are no payments and no unknown lines; beside
    // either of those they are told in the note and the rows.
    approvalTitle_.set_text(paid && unknown ? "Payments and Unknown Products"
                            : paid          ? "Payments on This Order"
                            : unknown       ? "Products This Terminal Does Not Know"
                                            : "Discounts on This Order");
    // Gathers one passage for each thing to accept. Each ends in a space so that the closing
    // sentence can follow directly.
    std::string why;
    if (paid) {
      // Sorts the payments into room charges and the rest. A cash payment and a "charge_to_room"
      // set both flags and give the third wording; cash alone leaves `room` false and gives the
      // first.
      bool room = false;
      bool money = false;
      for (const TransferPayment& payment : approval_->payments) {
        (payment.method == "charge_to_room" ? room : money) = true;
      }
      // A room charge stays on the guest's folio; only money is in the sending drawer.
      why = !room  ? "The sending terminal recorded these payments; they stay in its drawer and "
                     "count toward this order only. "
            : !money ? "The sending terminal charged this to a guest's room; the charge stays on "
                       "the guest's folio and counts toward this order only. "
                     : "The sending terminal recorded these payments; its money stays in its "
                       "drawer, its room charge on the guest's folio, and both count toward this "
                       "order only. ";
    }
    if (unknown) {
      why += "These lines are for products this terminal does not know, at the sender's price. ";
    }
    if (discounted) {
      why += "The sending terminal took this off the bill; this terminal collects that much less. ";
    }
    approvalNote_.set_text(why +
                           "A manager must accept them before the order is imported here; "
                           "refused, nothing is imported.");
    // Numbers the widget names from zero within each group, so two payments and one discount
    // become qr-payment-0, qr-payment-1 and qr-discount-0.
    int index = 0;
    for (const TransferPayment& payment : approval_->payments) {
      auto* row = Gtk::make_managed<Gtk::Label>(paymentText(payment));
      row->set_name("qr-payment-" + std::to_string(index++));
      row->get_style_context()->add_class("transfer-mono");
      paymentsList_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    index = 0;
    for (const TransferUnknownLine& line : approval_->unknownLines) {
      auto* row = Gtk::make_managed<Gtk::Label>(lineText(line));
      row->set_name("qr-unknown-line-" + std::to_string(index++));
      row->get_style_context()->add_class("transfer-mono");
      paymentsList_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    index = 0;
    for (const std::string& discount : approval_->discounts) {
      auto* row = Gtk::make_managed<Gtk::Label>(discount);
      row->set_name("qr-discount-" + std::to_string(index++));
      row->get_style_context()->add_class("transfer-mono");
      paymentsList_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    paymentsList_.show_all();
    body_.set_visible_child("payments");
    return;
  }
  if (result_) {
    const ResultLook look = lookOf(*result_, refusedTitle_);
    auto style = resultBadge_.get_style_context();
    // The badge is reused for every result, so the last outcome's class must go or two looks would
    // mix.
    for (const char* kind : {"success", "warning", "error"}) style->remove_class(kind);
    style->add_class(look.kind);
    resultBadge_.set_from_icon_name(look.icon, Gtk::ICON_SIZE_DIALOG);
    resultTitle_.set_text(look.title);
    resultLine_.set_text(look.line);
    resultNote_.set_text(look.note);
    resultNote_.set_visible(!look.note.empty());
    body_.set_visible_child("result");
    return;
  }
  veil_.set_visible(importing_);
  if (importing_) {
    veilSpinner_.start();
  } else {
    veilSpinner_.stop();
  }
  // The total stays 0 until a chunk is accepted, so this also keeps the division below from
  // dividing by zero. With 2 of 5 chunks read, the text is "Receiving: 2 / 5 chunks" and the bar
  // stands at 0.4.
  const bool collecting = totalChunks_ >= 1;
  hint_.set_visible(!collecting);
  progressBox_.set_visible(collecting);
  if (collecting) {
    progressText_.set_text("Receiving: " + std::to_string(receivedIndices_.size()) + " / " +
                           std::to_string(totalChunks_) + " chunks");
    progress_.set_fraction(static_cast<double>(receivedIndices_.size()) /
                           static_cast<double>(totalChunks_));
  }
  body_.set_visible_child("scanner");
}

// A running camera needs no label. While starting it gets a fixed text, and any other status shows
// the message that came with it.
void QrReceiveScreen::onStatus(CameraStatus status, const std::string& message) {
  if (status == CameraStatus::running) {
    cameraState_.hide();
    return;
  }
  cameraState_.set_text(status == CameraStatus::starting ? "Starting camera…" : message);
  cameraState_.show();
}

// Gate for all camera input. Only the first code of a detection is used, and nothing is read while
// an import runs, a question is open or a result is shown.
void QrReceiveScreen::onDetect(const CameraDetection& detection) {
  if (released_ || importing_ || replacing_ || result_ || approval_) return;
  if (detection.codes.empty() || !detection.codes.front()) return;
  const std::string& text = *detection.codes.front();
  // The camera reports the same code many times a second.
  if (text == lastValue_) return;
  // Remembered before it is processed, so a text that is passed over is not parsed again while it
  // stays in view. Only the last text is kept; a chunk that comes round again is caught by its
  // index in handleChunk.
  lastValue_ = text;
  processScannedValue(text);
}

// Sorts a new text by its "type": a chunk is collected and a whole transaction is imported at
// once. Any other type is ignored and scanning goes on.
void QrReceiveScreen::processScannedValue(const std::string& text) {
  const std::optional<nlohmann::json> decoded = parseQrTransferPayload(text);
  if (!decoded) {
    // A transfer whose text cannot be read is refused in words; a product barcode or another
    // protocol is passed over and scanning goes on.
    if (isUnreadableQrTransfer(text)) showResult(QrTransferInvalidProtocol{kUnreadableCodeMessage});
    return;
  }
  const auto type = decoded->find("type");
  if (type == decoded->end() || !type->is_string()) return;
  if (*type == "chunk") {
    handleChunk(*decoded, text);
  } else if (*type == "transaction") {
    // Set before the task is spawned, so that the next camera detection is already turned away and
    // cannot start a second import.
    importing_ = true;
    spawn(importTransaction(text, false), "qr transfer import");
  }
}

// Collects one part of a split order. A chunk without whole-number index and count is ignored,
// leaving what was gathered so far untouched.
void QrReceiveScreen::handleChunk(const nlohmann::json& chunk, const std::string& text) {
  const auto index = chunk.find("chunk_index");
  const auto total = chunk.find("total_chunks");
  if (index == chunk.end() || total == chunk.end() || !index->is_number_integer() ||
      !total->is_number_integer()) {
    return;
  }
  const auto at = index->get<std::int64_t>();
  const auto count = total->get<std::int64_t>();
  // An index outside its own count belongs to no transfer: counting it would start an import
  // with a part missing.
  if (count < 1 || at < 0 || at >= count) return;
  // Each index counts once. Without this, a sender cycling through its codes would push the count
  // to the total before all parts were in.
  if (receivedIndices_.count(at) != 0) return;
  totalChunks_ = count;
  receivedIndices_.insert(at);
  // Texts are kept whole and in the order they were read: parts seen as 2, 0, 1 are handed over in
  // that order, and joining them is left to assembleChunks.
  receivedChunks_.push_back(text);
  // Indices run from 0, so with a count of 3 the import starts when the third different index
  // arrives.
  if (static_cast<std::int64_t>(receivedIndices_.size()) >= count) {
    importing_ = true;
    showState();
    spawn(assembleAndImport(), "qr transfer assembly");
    return;
  }
  showState();
}

// Joins the gathered chunks and imports the text. A thrown error and an empty answer both end on
// the result page, the first with its error text added.
Task<void> QrReceiveScreen::assembleAndImport() {
  importing_ = true;
  std::optional<std::string> payload;
  std::optional<std::string> failure;
  try {
    payload = service_->assembleChunks(receivedChunks_);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (failure || !payload) {
    importing_ = false;
    result_ = QrTransferInvalidProtocol{failure ? kAssembleFailedMessage + std::string(": ") + *failure
                                                : kAssembleFailedMessage};
    showState();
    co_return;
  }
  // Marks the text as joined, so that a failure to import it is explained as parts that do not fit
  // together.
  co_await importTransaction(std::move(*payload), true);
}

// First import of a text, with neither a manager nor a yes to replacing. The payload is taken by
// value, so it lives in the coroutine across the waits and can be passed on for a repeat.
Task<void> QrReceiveScreen::importTransaction(std::string payload, bool joined) {
  const AliveGuard alive(*this);
  importing_ = true;
  showState();
  // A starting value only: either the import or the catch block overwrites it before it is read.
  QrTransferResult result = QrTransferChecksumMismatch{};
  try {
    // A copy: an order with payments is imported again with this text once a manager accepts.
    auto job = service_->importTransaction(payload);
    QrTransferResult imported = co_await std::move(job);
    result = std::move(imported);
  } catch (...) {
    // The text read as a transfer but did not hold a sound order (parts of two transfers joined,
    // a field of the wrong type): nothing was written.
    const std::string error = errorText(std::current_exception());
    // Chunks carry no transfer id: parts of two transfers join into a text that is no order.
    result = QrTransferInvalidProtocol{joined ? kMixedPartsMessage + (" (" + error + ")") : error};
  }
  // The screen may have closed during the import, so no member may be touched before this check.
  if (!alive.alive()) co_return;
  if (auto* asking = std::get_if<QrTransferToReplace>(&result)) {
    QrTransferToReplace replacement = std::move(*asking);
    auto confirming = confirmReplacement(this, guard_, std::move(payload), std::move(replacement));
    co_await std::move(confirming);
    co_return;
  }
  waitOrShow(std::move(result), std::move(payload));
}

// Sends an outcome that needs a manager to the approval page and any other to the result page. The
// payload is kept with the approval because accepting means importing the same text again.
void QrReceiveScreen::waitOrShow(QrTransferResult result, std::string payload) {
  if (auto* waiting = std::get_if<QrTransferToApprove>(&result)) {
    importing_ = false;
    approvalPayload_ = std::move(payload);
    approval_ = std::move(*waiting);
    showState();
    return;
  }
  showResult(std::move(result));
}

// Method: a newer version of an order held here takes its place only once staff have seen what
// it changes and said so; kept, nothing is written. Said yes, the import runs again told so, and
// may still ask a manager for what it carries.
Task<void> QrReceiveScreen::confirmReplacement(QrReceiveScreen* self, AliveGuard guard,
                                               std::string payload, QrTransferToReplace asking) {
  self->importing_ = false;
  // Takes over from importing_ as the flag that holds back the camera: the veil goes away behind
  // the question, yet no new code is read until staff answer.
  self->replacing_ = true;
  self->showState();
  auto asked = askToReplaceHeldOrder(*self, asking);
  const bool replace = co_await std::move(asked);
  if (!guard.alive()) co_return;
  self->replacing_ = false;
  if (!replace) {
    logf("TRANSFER", "a newer version of order {} was not taken: staff kept the one held here",
         asking.clientUuid);
    // Set before showResult, which draws at once and takes the title from here.
    self->refusedTitle_ = "Order Kept as Held Here";
    self->showResult(QrTransferInvalidProtocol{
        "The order held here is unchanged. Compare it with the sending terminal's."});
    co_return;
  }
  // Kept beyond this import: acceptPayments passes it on if a manager must still approve, and
  // refusePayments chooses its message by it.
  self->replaceConfirmed_ = true;
  self->importing_ = true;
  self->showState();
  QrTransferResult result = QrTransferChecksumMismatch{};
  try {
    // No manager is named yet; the last argument carries the yes to replacing the held copy.
    auto job = self->service_->importTransaction(payload, std::nullopt, true);
    QrTransferResult imported = co_await std::move(job);
    result = std::move(imported);
  } catch (...) {
    result = QrTransferInvalidProtocol{errorText(std::current_exception())};
  }
  if (!guard.alive()) co_return;
  self->waitOrShow(std::move(result), std::move(payload));
}

// Ends an attempt: drops the veil, stores the outcome and draws it. Refusals by staff come through
// here as invalid-protocol results too, so they are logged in the same way.
void QrReceiveScreen::showResult(QrTransferResult result) {
  if (const auto* refused = std::get_if<QrTransferInvalidProtocol>(&result)) {
    logf("TRANSFER", "import refused: {}", refused->message);
  }
  importing_ = false;
  result_ = std::move(result);
  showState();
}

// Asks for a manager's PIN and, once given, repeats the import in that manager's name. The guard
// is checked after each wait, before `self` is used again.
Task<void> QrReceiveScreen::acceptPayments(QrReceiveScreen* self, AliveGuard guard) {
  self->approving_ = true;
  const std::shared_ptr<ManagerAuthorizer> authorizer =
      self->context_.container.read(managerAuthorizerProvider);
  const bool approved = co_await askManagerPin(*self, authorizer,
                                               "Enter manager PIN to accept this order.");
  if (!guard.alive()) co_return;
  self->approving_ = false;
  // The manager who accepted is stored with what the approval let in.
  const std::optional<std::string> manager = authorizer->lastApprover();
  // Without an approval the page and its payload stay as they were, so staff can try the PIN again
  // or refuse.
  if (!approved || !manager || !self->approval_) co_return;
  std::string payload = std::move(self->approvalPayload_);
  // Must be cleared before showState, which would otherwise keep drawing the approval page instead
  // of the scanner with its veil.
  self->approval_.reset();
  self->importing_ = true;
  self->showState();
  QrTransferResult result = QrTransferChecksumMismatch{};
  try {
    // Passes on an earlier yes to replacing, which the kept payload does not itself record.
    auto job =
        self->service_->importTransaction(std::move(payload), manager, self->replaceConfirmed_);
    QrTransferResult imported = co_await std::move(job);
    result = std::move(imported);
  } catch (...) {
    result = QrTransferInvalidProtocol{errorText(std::current_exception())};
  }
  if (!guard.alive()) co_return;
  self->showResult(std::move(result));
}

// Does nothing while the PIN is being asked, so the approval cannot be cleared under a running
// acceptPayments.
void QrReceiveScreen::refusePayments() {
  if (!approval_ || approving_) return;
  logf("TRANSFER", "what a received order carried was refused; nothing was imported");
  // Read before the approval is cleared. Without payments, what was refused is unknown products or
  // discounts, so the title speaks of the order.
  refusedTitle_ = approval_->payments.empty() ? "Order Refused" : "Payments Refused";
  approval_.reset();
  approvalPayload_.clear();
  // A newer version refused leaves the copy held here as it was: staff are told they still hold
  // it, and that it is not the sending terminal's version.
  showResult(QrTransferInvalidProtocol{
      replaceConfirmed_ ? std::string(kOlderCopyKeptMessage)
                        : std::string("Nothing was imported. Settle this order on the sending "
                                      "terminal.")});
}

// Returns the screen to its first state for another scan. Gathered chunks are dropped as well, so
// a transfer that failed to join must be read again from its first part.
void QrReceiveScreen::reset() {
  receivedIndices_.clear();
  receivedChunks_.clear();
  totalChunks_ = 0;
  importing_ = false;
  result_.reset();
  // Left set, it would put the old refusal's title over the next result, even a successful one.
  refusedTitle_.reset();
  approval_.reset();
  approvalPayload_.clear();
  // A yes to replacing holds for one order only; the next one has to be asked about anew.
  replaceConfirmed_ = false;
  // Lets the code still in front of the camera be read again instead of being skipped as a repeat.
  lastValue_.reset();
  showState();
}

}  // namespace morvane
