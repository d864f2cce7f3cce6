// The line editor a cart row opens: the line's discount and notes.
#include <memory>
#include <utility>

#include "app/core/task.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/hinted_text_view.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/cart_item_row.h"
#include "app/ui/widgets/pos/discount_panel.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {

LineEdit LineEdit::read(const std::string& type, const std::string& valueText,
                        const std::string& notesText) {
  LineEdit edit;
  // Left empty, the line has no discount; what is no number is refused, never taken as none.
  edit.refusal = discountTextRefusal(valueText);
  const double value = readTypedField(valueText).orDefault(0).value_or(0);
  if (value > 0) {
    edit.discountType = type;
    edit.discountValue = value;
  }
  std::string notes = trimmedText(notesText);
  if (!notes.empty()) edit.notes = std::move(notes);
  return edit;
}

std::string CartItemRow::editorValue(std::optional<double> value) {
  return value ? realText(*value) : std::string();
}

void CartItemRow::openEditor() {
  struct Editor {
    std::string type;
    bool marking = false;  // setting a button's state emits its click again
    Gtk::Entry* value = nullptr;
    HintedTextView* notes = nullptr;
  };
  auto editor = std::make_shared<Editor>();
  editor->type = item_.discountType().value_or(kPercentageDiscount);

  auto* header = Gtk::make_managed<Gtk::Label>(item_.product().name);
  header->get_style_context()->add_class("title");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  // Kept off the screen's edges as the till's other sheets are.
  content->set_margin_start(16);
  content->set_margin_end(16);
  content->set_margin_bottom(16);
  content->pack_start(*Gtk::make_managed<Gtk::Label>("Discount", Gtk::ALIGN_START),
                      Gtk::PACK_SHRINK);
  auto* typeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* percent = Gtk::make_managed<Gtk::ToggleButton>("%");
  nameWidget(*percent, "line-discount-percent", "Percent");
  auto* fixed = Gtk::make_managed<Gtk::ToggleButton>("Fixed");
  nameWidget(*fixed, "line-discount-fixed", "Fixed");
  percent->get_style_context()->add_class("choice");
  fixed->get_style_context()->add_class("choice");
  keepBoldWidth(*percent);
  keepBoldWidth(*fixed);
  editor->value = Gtk::make_managed<Gtk::Entry>();
  nameWidget(*editor->value, "line-discount-value", "Discount value");
  editor->value->set_placeholder_text("0");
  editor->value->set_text(editorValue(item_.discountValue()));
  auto* suffix = Gtk::make_managed<Gtk::Label>();
  auto select = [editor, percent, fixed, suffix](const std::string& type) {
    if (editor->marking) return;
    editor->marking = true;
    editor->type = type;
    percent->set_active(type == kPercentageDiscount);
    fixed->set_active(type != kPercentageDiscount);
    // The chosen one filled in the accent, as the bill discount's pair is.
    setStyleClass(*percent, "selected", type == kPercentageDiscount);
    setStyleClass(*fixed, "selected", type != kPercentageDiscount);
    suffix->set_text(type == kPercentageDiscount ? "%" : "K");
    editor->marking = false;
  };
  select(editor->type);
  percent->signal_clicked().connect([select] { select(kPercentageDiscount); });
  fixed->signal_clicked().connect([select] { select(kFixedDiscount); });
  typeRow->pack_start(*percent, Gtk::PACK_SHRINK);
  typeRow->pack_start(*fixed, Gtk::PACK_SHRINK);
  typeRow->pack_start(*editor->value, Gtk::PACK_EXPAND_WIDGET);
  typeRow->pack_start(*suffix, Gtk::PACK_SHRINK);
  content->pack_start(*typeRow, Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::make_managed<Gtk::Label>("Notes", Gtk::ALIGN_START), Gtk::PACK_SHRINK);
  editor->notes =
      Gtk::make_managed<HintedTextView>("line-notes", "e.g. No onions, extra spicy...", 2);
  editor->notes->setText(item_.notes().value_or(""));
  content->pack_start(*editor->notes, Gtk::PACK_SHRINK);
  auto* refused = Gtk::make_managed<Gtk::Label>();
  refused->set_name("line-discount-ceiling");
  refused->set_xalign(0);
  refused->get_style_context()->add_class("error-text");
  // Its lines are kept while empty: a refusal appearing would grow the sheet upwards and move the
  // fields above it from under the finger that corrects the value.
  keepRefusalLine(*refused, 2);
  content->pack_start(*refused, Gtk::PACK_SHRINK);
  // A refusal of what is typed is said as it is typed, and taken back once the value reads.
  editor->value->signal_changed().connect([editor, refused] {
    const char* why = discountTextRefusal(editor->value->get_text().raw());
    if (why != nullptr) {
      refused->set_text(why);
    } else if (refused->get_text() == kDiscountNotANumber ||
               refused->get_text() == kDiscountBelowZero) {
      refused->set_text("");
    }
  });
  asNumberField(*editor->value);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_homogeneous(true);
  auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
  nameWidget(*cancel, "line-edit-cancel", "Cancel");
  auto* apply = Gtk::make_managed<Gtk::Button>("Apply");
  nameWidget(*apply, "line-edit-apply", "Apply");
  apply->get_style_context()->add_class("filled");
  cancel->signal_clicked().connect([cancel] { closeModal(*cancel, std::nullopt); });
  // The row may be rebuilt while the editor is open: Apply writes through copies of the actions
  // to the index it was opened for.
  apply->signal_clicked().connect(
      [apply, editor, refused, index = index_, onDiscount = actions_.onDiscountChanged,
       onNotes = actions_.onNotesChanged, refusal = actions_.discountRefusal] {
        const LineEdit edit =
            LineEdit::read(editor->type, editor->value->get_text(), editor->notes->text());
        if (edit.refusal != nullptr) {
          refused->set_text(edit.refusal);
          return;
        }
        // Past the ceiling the editor stays open with the reason, and nothing changes.
        const std::optional<std::string> why =
            refusal ? refusal(index, edit.discountType, edit.discountValue) : std::nullopt;
        if (why) {
          refused->set_text(*why);
          return;
        }
        closeModal(*apply, "apply");
        onDiscount(index, edit.discountType, edit.discountValue);
        onNotes(index, edit.notes);
      });
  buttons->pack_start(*cancel);
  buttons->pack_start(*apply);
  content->pack_start(*buttons, Gtk::PACK_SHRINK);
  content->show_all_children();
  spawn(
      [](Gtk::Widget& anchor, Gtk::Widget& h, Gtk::Widget& c) -> Task<void> {
        co_await showSheet(anchor, h, c, 0.9);
      }(*this, *header, *content),
      "line editor");
}

}  // namespace morvane
