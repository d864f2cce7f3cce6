/*
 * Builds the dialogs that start a session, extend it and add an item on one shared form, and reads
 * their typed text into bounded values. Each ask function adds its fields, installs an accept
 * callback and then presents the form. On confirming, the callback checks the entries and either
 * returns a refusal, which keeps the form open, or stores the result in a shared optional. A
 * coroutine waiting on the modal hands that optional on after a confirmed close, and nothing after
 * any other.
 */
#include "app/ui/widgets/hotel/ktv_session_dialogs.h"

#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/ktv_style.h"
#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

constexpr int kKtvDialogWidth = 420;

// A dialog whose confirming button asks `accept` first: an error text keeps it open and shows the
// text, an empty text keeps it open silently, nothing closes it confirmed.
class KtvFormDialog : public Gtk::Box {
 public:
  using Accept = std::function<std::optional<std::string>()>;

  KtvFormDialog(const Glib::ustring& title, const Glib::ustring& confirmLabel)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
    installKtvStyle(*this);
    set_name("ktv-dialog");
    get_style_context()->add_class("dialog");
    get_style_context()->add_class("ktv-form");
    // A least width, not a fixed one; -1 leaves the height to the content.
    set_size_request(kKtvDialogWidth, -1);
    auto* heading = Gtk::make_managed<Gtk::Label>(title);
    heading->set_name("ktv-dialog-title");
    heading->get_style_context()->add_class("dialog-title");
    heading->set_halign(Gtk::ALIGN_START);
    pack_start(*heading, Gtk::PACK_SHRINK);
    // Packed while still empty: fields added later go inside this box and so stay above the error
    // line and the buttons.
    pack_start(fields_, Gtk::PACK_SHRINK);
    error_.set_name("ktv-dialog-error");
    error_.get_style_context()->add_class("ktv-dialog-error");
    error_.set_xalign(0);
    // Its lines are there while empty, and the longest refusal wraps inside the dialog's width: a
    // refusal appearing under the fields must not move them, or the buttons, from under the next
    // tap (a wider dialog puts "Cancel" where the confirming button was).
    keepRefusalLine(error_, 2);
    pack_start(error_, Gtk::PACK_SHRINK);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_END);
    auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
    nameWidget(*cancel, "ktv-dialog-cancel", "Cancel");
    cancel->get_style_context()->add_class("text");
    cancel->signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
    auto* confirm = Gtk::make_managed<Gtk::Button>(confirmLabel);
    nameWidget(*confirm, "ktv-dialog-confirm", confirmLabel);
    PressSettle::kind(*confirm, PressKind::Commits);
    confirm->get_style_context()->add_class("filled");
    confirm->signal_clicked().connect([this] { tryConfirm(); });
    row->pack_start(*cancel, Gtk::PACK_SHRINK);
    row->pack_start(*confirm, Gtk::PACK_SHRINK);
    pack_start(*row, Gtk::PACK_SHRINK);
  }

  // A labelled field in its own column of `line` (a new line when null). A number field says
  // `numberWord` while it holds what writes no number.
  Gtk::Entry& field(const char* label, const char* name, const char* initial,
                    const char* numberWord, Gtk::Box* line = nullptr) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* caption = Gtk::make_managed<Gtk::Label>(label);
    caption->get_style_context()->add_class("ktv-field-label");
    caption->set_xalign(0);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    nameWidget(*entry, name, label);
    entry->set_text(initial);
    if (numberWord != nullptr) {
      // The word goes once the field reads again, unless another field's word stands.
      asNumberField(*entry, [this, numberWord](bool refused) {
        if (refused) {
          error_.set_text(numberWord);
        } else if (error_.get_text() == numberWord) {
          error_.set_text("");
        }
      });
    }
    // Enter in a field takes the same path as the confirming button, so the same checks run.
    entry->signal_activate().connect([this] { tryConfirm(); });
    column->pack_start(*caption, Gtk::PACK_SHRINK);
    column->pack_start(*entry, Gtk::PACK_SHRINK);
    (line != nullptr ? *line : fields_).pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
    return *entry;
  }
  // An equal-width row for several fields, passed to `field` as its `line`. It is packed at once,
  // so it stands in the order of the calls.
  Gtk::Box& line() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->set_homogeneous(true);
    fields_.pack_start(*row, Gtk::PACK_SHRINK);
    return *row;
  }
  Gtk::Box& fields() { return fields_; }
  void onAccept(Accept accept) { accept_ = std::move(accept); }
  void finish() { show_all_children(); }

 private:
  // Without an accept callback the form closes as confirmed with the shared value still empty,
  // which the caller gets as nothing.
  void tryConfirm() {
    const std::optional<std::string> refusal = accept_ ? accept_() : std::nullopt;
    if (!refusal) {
      // ktvAnswered compares with this very word, so the two must change together. The return
      // follows at once: no member is used after the close.
      closeModal(*this, std::string("confirm"));
      return;
    }
    // An empty refusal also wipes the message left by an earlier try.
    error_.set_text(*refusal);
  }

  Gtk::Box fields_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label error_;
  Accept accept_;
};

// Both parameters are taken by value so that the coroutine's own frame holds them across the wait;
// the shared value outlives the dialog's callback that way.
template <typename T>
Task<std::optional<T>> ktvAnswered(Task<std::optional<std::string>> shown,
                                   std::shared_ptr<std::optional<T>> value) {
  const std::optional<std::string> result = co_await std::move(shown);
  // A cancelled or dismissed dialog gives an empty result, which also differs from "confirm".
  if (result != "confirm") co_return std::nullopt;
  co_return *value;
}

template <typename T>
Task<std::optional<T>> presentKtvDialog(Gtk::Widget& anchor, KtvFormDialog& dialog,
                                        std::shared_ptr<std::optional<T>> value) {
  // gtkmm 3 child widgets start hidden, so this has to come after the last field is added.
  dialog.finish();
  return ktvAnswered<T>(showModal(anchor, dialog), std::move(value));
}

std::string ktvEntryText(const Gtk::Entry& entry) { return entry.get_text().raw(); }

// Cuts blanks at both ends and keeps those inside: "  Beer " has its first letter at 2 and its
// last at 5, so 4 characters are taken. Text of blanks alone gives "", which the item dialog takes
// as no name.
std::string ktvTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\n\r");
  return text.substr(first, last - first + 1);
}

std::string ktvPackageId(const nlohmann::json& package) {
  const auto id = package.find("id");
  if (id == package.end() || id->is_null()) return "";
  // A numeric id becomes its JSON text, 7 giving "7", because the drop-down's ids are strings. The
  // chosen id is compared in this same form later.
  return id->is_string() ? id->get<std::string>() : id->dump();
}

// The fallback word is for the drop-down alone; the start choice records a name only when the
// package has one.
std::string ktvPackageName(const nlohmann::json& package) {
  const auto name = package.find("name");
  return name != package.end() && name->is_string() ? name->get<std::string>() : "Package";
}

}  // namespace

std::optional<std::int64_t> ktvPiecesOf(const std::string& text, std::int64_t fallback) {
  // The fallback goes through the same bounds check as a typed number, so one out of bounds would
  // give none as well.
  const std::optional<std::int64_t> pieces = readTypedField(text).wholeOrDefault(fallback);
  if (!pieces || !isBoundedPieces(*pieces)) return std::nullopt;
  return pieces;
}

std::optional<double> ktvAmountOf(const std::string& text, double fallback) {
  const std::optional<double> amount = readTypedField(text).orDefault(fallback);
  if (!amount || !isBoundedAmount(*amount)) return std::nullopt;
  return amount;
}

// With a fallback of 60 and a least of 0, a blank field gives 60, "0" gives 0 and "-5" gives none.
std::optional<std::int64_t> ktvMinutesOf(const std::string& text, std::int64_t fallback,
                                         std::int64_t least) {
  const std::optional<std::int64_t> minutes = readTypedField(text).wholeOrDefault(fallback);
  if (!minutes || *minutes < least || *minutes > kKtvMaxMinutes) return std::nullopt;
  return minutes;
}

Task<std::optional<KtvStartChoice>> askKtvStart(Gtk::Widget& anchor, std::string roomName,
                                                std::vector<nlohmann::json> packages) {
  auto* dialog = Gtk::make_managed<KtvFormDialog>("Start KTV Session", "Start");
  // The room the session and its bill start in, named: the sheet beneath may have opened for
  // another room than the one aimed at.
  auto* room = Gtk::make_managed<Gtk::Label>();
  // The name is escaped because it is set inside markup: an "&" or "<" in it would otherwise be
  // read as part of the markup.
  room->set_markup("Room: <b>" + Glib::Markup::escape_text(roomName) + "</b>");
  room->set_name("ktv-dialog-room");
  room->set_xalign(0);
  room->set_line_wrap(true);
  room->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Together with wrapping, this keeps a long name from asking for its full width and widening the
  // dialog; it breaks into lines instead, inside a long word if need be.
  room->set_max_width_chars(1);
  dialog->fields().pack_start(*room, Gtk::PACK_SHRINK);
  Gtk::ComboBoxText* chooser = nullptr;
  if (!packages.empty()) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* caption = Gtk::make_managed<Gtk::Label>("Package (optional)");
    caption->get_style_context()->add_class("ktv-field-label");
    caption->set_xalign(0);
    chooser = Gtk::make_managed<Gtk::ComboBoxText>();
    nameWidget(*chooser, "ktv-package", "Package (optional)");
    // The empty id stands for no package. No entry is preselected, and an untouched drop-down
    // reads as an empty id too.
    chooser->append("", "Manual timer");
    for (const nlohmann::json& package : packages) {
      chooser->append(ktvPackageId(package), ktvPackageName(package));
    }
    column->pack_start(*caption, Gtk::PACK_SHRINK);
    column->pack_start(*chooser, Gtk::PACK_SHRINK);
    dialog->fields().pack_start(*column, Gtk::PACK_SHRINK);
  }
  Gtk::Entry& planned = dialog->field("Planned minutes", "ktv-planned", "60", kKtvRefusePlanned);
  Gtk::Entry& guests = dialog->field("Guest count", "ktv-guests", "1", kKtvRefuseGuests);
  auto value = std::make_shared<std::optional<KtvStartChoice>>();
  // The entries and the drop-down are captured by address. They are managed children of the
  // dialog, which also holds this callback. The packages move in here, after the loop above has
  // read them for the last time.
  dialog->onAccept([value, chooser, &planned, &guests,
                    packages = std::move(packages)]() -> std::optional<std::string> {
    // Filled apart from the shared value, so a refusal halfway through leaves nothing half entered
    // there.
    KtvStartChoice choice;
    // 0: a session without a booked length.
    const std::optional<std::int64_t> minutes =
        ktvMinutesOf(ktvEntryText(planned), kKtvDefaultPlannedMinutes, 0);
    if (!minutes) return std::string(kKtvRefusePlanned);
    choice.plannedMinutes = *minutes;
    const std::optional<std::int64_t> guestCount = ktvPiecesOf(ktvEntryText(guests), 1);
    if (!guestCount) return std::string(kKtvRefuseGuests);
    choice.guestCount = *guestCount;
    // Empty in three cases: no drop-down was built, nothing was picked, or the manual timer was
    // picked. Each leaves both package fields unset.
    const std::string chosen = chooser != nullptr ? chooser->get_active_id().raw() : "";
    if (!chosen.empty()) {
      choice.packageId = chosen;
      for (const nlohmann::json& package : packages) {
        // The first package with the chosen id gives the name; should two share an id, the later
        // one is not looked at.
        if (ktvPackageId(package) != chosen) continue;
        const auto name = package.find("name");
        if (name != package.end() && name->is_string())
          choice.packageName = name->get<std::string>();
        break;
      }
    }
    *value = choice;
    return std::nullopt;
  });
  return presentKtvDialog(anchor, *dialog, value);
}

Task<std::optional<std::int64_t>> askKtvExtension(Gtk::Widget& anchor) {
  auto* dialog = Gtk::make_managed<KtvFormDialog>("Extend Session", "Extend");
  // The prefilled 30 is also the default, so clearing the field and confirming still adds 30
  // minutes.
  Gtk::Entry& minutes = dialog->field("Additional minutes", "ktv-minutes", "30", kKtvRefuseMinutes);
  auto value = std::make_shared<std::optional<std::int64_t>>();
  dialog->onAccept([value, &minutes]() -> std::optional<std::string> {
    const std::optional<std::int64_t> added =
        ktvMinutesOf(ktvEntryText(minutes), kKtvDefaultExtraMinutes, 0);
    if (!added) return std::string(kKtvRefuseMinutes);
    *value = *added;
    return std::nullopt;
  });
  return presentKtvDialog(anchor, *dialog, value);
}

Task<std::optional<KtvFbItem>> askKtvFbItem(Gtk::Widget& anchor) {
  auto* dialog = Gtk::make_managed<KtvFormDialog>("Add F&B Item", "Add");
  // No number word: the name is free text and is checked only on confirming.
  Gtk::Entry& name = dialog->field("Item name", "ktv-item-name", "", nullptr);
  Gtk::Box& line = dialog->line();
  Gtk::Entry& qty = dialog->field("Qty", "ktv-item-qty", "1", kKtvRefuseQuantity, &line);
  Gtk::Entry& price = dialog->field("Price", "ktv-item-price", "", kKtvPriceNotANumber, &line);
  auto value = std::make_shared<std::optional<KtvFbItem>>();
  dialog->onAccept([value, &name, &qty, &price]() -> std::optional<std::string> {
    KtvFbItem item;
    item.name = ktvTrimmed(ktvEntryText(name));
    // An empty refusal keeps the dialog open without a message. The name is checked first, so a
    // wrong quantity or price is not reported on confirming until there is a name.
    if (item.name.empty()) return std::string();
    const std::optional<std::int64_t> count = ktvPiecesOf(ktvEntryText(qty), 1);
    if (!count) return std::string(kKtvRefuseQuantity);
    item.qty = *count;
    const std::string typedPrice = ktvEntryText(price);
    // Asked before the bounds, because ktvAmountOf gives none for both cases and the two have
    // different messages: "2,5" is told it is no number, while a number out of bounds gets the
    // refusal below. A blank price passes here and reads as 0.
    if (readTypedField(typedPrice).refused()) return std::string(kKtvPriceNotANumber);
    const std::optional<double> unit = ktvAmountOf(typedPrice, 0);
    if (!unit) return std::string(kKtvRefusePrice);
    item.price = *unit;
    *value = std::move(item);
    return std::nullopt;
  });
  return presentKtvDialog(anchor, *dialog, value);
}

}  // namespace morvane
