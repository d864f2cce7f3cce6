#include "app/ui/widgets/pos/cart_item_row.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "app/core/task.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/cart_summary.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

std::string modifierText(const CartItem& item) {
  std::string text;
  for (const SelectedModifier& modifier : item.selectedModifiers()) {
    if (!text.empty()) text += ", ";
    text += modifier.contains("name") ? jsonValueText(modifier["name"]) : "";
  }
  return text;
}

Gtk::Button& iconButton(const Glib::ustring& name, const Cairo::RefPtr<Cairo::Surface>& icon,
                        const Glib::ustring& label) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, name, label);
  button->get_style_context()->add_class("icon");
  button->set_image(*Gtk::make_managed<Gtk::Image>(icon));
  button->set_valign(Gtk::ALIGN_CENTER);
  return *button;
}

// One symbolic icon of the theme at `size` in the colour that `style` gives its icons.
Cairo::RefPtr<Cairo::Surface> iconSurface(const char* name, Gtk::IconSize size, int scale,
                                          const Glib::RefPtr<Gtk::StyleContext>& style) {
  int width = 16;
  int height = 16;
  Gtk::IconSize::lookup(size, width, height);
  Gtk::IconInfo info = Gtk::IconTheme::get_default()->lookup_icon(
      name, width, scale, Gtk::ICON_LOOKUP_FORCE_SIZE);
  if (!info) return {};
  bool symbolic = false;
  const Glib::RefPtr<Gdk::Pixbuf> pixbuf = info.load_symbolic(style, symbolic);
  if (!pixbuf) return {};
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(
      gdk_cairo_surface_create_from_pixbuf(pixbuf->gobj(), scale, nullptr), true));
}

}  // namespace

CartRowIcons::CartRowIcons(int scale) {
  // An unattached icon button of a row: the rule for "button.icon" gives the colour.
  Gtk::Button button;
  button.get_style_context()->add_class("icon");
  const auto style = button.get_style_context();
  minus = iconSurface("list-remove-symbolic", Gtk::ICON_SIZE_BUTTON, scale, style);
  plus = iconSurface("list-add-symbolic", Gtk::ICON_SIZE_BUTTON, scale, style);
  remove = iconSurface("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON, scale, style);
  edit = iconSurface("document-edit-symbolic", Gtk::ICON_SIZE_BUTTON, scale, style);
  Gtk::Label label;
  notes = iconSurface("document-edit-symbolic", Gtk::ICON_SIZE_MENU, scale,
                      label.get_style_context());
}

LineEdit LineEdit::read(const std::string& type, const std::string& valueText,
                        const std::string& notesText) {
  LineEdit edit;
  const auto value = parseNumberText(trimmed(valueText));
  if (value && *value > 0) {
    edit.discountType = type;
    edit.discountValue = *value;
  }
  std::string notes = trimmedText(notesText);
  if (!notes.empty()) edit.notes = std::move(notes);
  return edit;
}

std::optional<std::string> CartItemRow::discountMark(const CartItem& item) {
  if (item.itemDiscount() <= 0) return std::nullopt;
  const double value = item.discountValue().value_or(0);
  if (item.discountType() == kPercentageDiscount) return CartSummary::trimPercent(value) + "%";
  return Formatters::currency(value);
}

std::string CartItemRow::editorValue(std::optional<double> value) {
  return value ? realText(*value) : std::string();
}

bool CartItemRow::shows(const CartItem& item, int index, bool narrow) const {
  return index == index_ && narrow == narrow_ && item.rowId() == item_.rowId() &&
         item.product() == item_.product() && item.quantity() == item_.quantity() &&
         item.selectedModifiers() == item_.selectedModifiers() && item.notes() == item_.notes() &&
         item.discountType() == item_.discountType() &&
         item.discountValue() == item_.discountValue();
}

CartItemRow::CartItemRow(const CartItem& item, int index, bool narrow, const CartRowIcons& icons,
                         CartRowActions actions)
    : item_(item), index_(index), narrow_(narrow), actions_(std::move(actions)) {
  set_name(fmt::format("cart-row-{}", index));
  get_style_context()->add_class("cart-row");
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  body->set_margin_start(8);
  body->set_margin_end(8);
  body->set_margin_top(4);
  body->set_margin_bottom(4);

  const std::string total = Formatters::currency(item.lineTotal());
  const std::string unit = Formatters::currency(item.unitPrice());
  const auto mark = discountMark(item);

  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* name = Gtk::make_managed<Gtk::Label>(item.product().name);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_xalign(0);
  first->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  if (item.notes() && !item.notes()->empty()) {
    auto* notes = Gtk::make_managed<Gtk::Image>(icons.notes);
    notes->set_name(fmt::format("cart-row-notes-{}", index));
    notes->set_tooltip_text(*item.notes());
    first->pack_start(*notes, Gtk::PACK_SHRINK);
  }
  auto* totalLabel = Gtk::make_managed<Gtk::Label>(total);
  totalLabel->set_name(fmt::format("cart-row-total-{}", index));
  if (narrow) first->pack_end(*totalLabel, Gtk::PACK_SHRINK);
  body->pack_start(*first, Gtk::PACK_SHRINK);

  if (!item.selectedModifiers().empty()) {
    auto* modifiers = Gtk::make_managed<Gtk::Label>(modifierText(item));
    modifiers->set_ellipsize(Pango::ELLIPSIZE_END);
    modifiers->set_xalign(0);
    modifiers->get_style_context()->add_class("dim-label");
    body->pack_start(*modifiers, Gtk::PACK_SHRINK);
  }

  auto* markLabel = Gtk::make_managed<Gtk::Label>();
  markLabel->set_name(fmt::format("cart-row-mark-{}", index));
  markLabel->get_style_context()->add_class("warning-text");
  if (mark) markLabel->set_text("-" + *mark);
  if (!narrow) {
    auto* price = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    price->pack_start(*Gtk::make_managed<Gtk::Label>(unit), Gtk::PACK_SHRINK);
    if (mark) price->pack_start(*markLabel, Gtk::PACK_SHRINK);
    body->pack_start(*price, Gtk::PACK_SHRINK);
  } else if (mark) {
    markLabel->set_text(unit + "  -" + *mark);
    markLabel->set_xalign(0);
    body->pack_start(*markLabel, Gtk::PACK_SHRINK);
  }

  auto* stepper = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  stepper->set_name(narrow ? "cart-row-stacked" : "cart-row-wide");
  auto& minus = iconButton(fmt::format("cart-row-minus-{}", index), icons.minus, "Less");
  minus.signal_clicked().connect([this] { actions_.onDecrement(); });
  auto* qty = Gtk::make_managed<Gtk::Label>(std::to_string(item.quantity()));
  qty->set_name(fmt::format("cart-row-qty-{}", index));
  auto& plus = iconButton(fmt::format("cart-row-plus-{}", index), icons.plus, "More");
  plus.signal_clicked().connect([this] { actions_.onIncrement(); });
  stepper->pack_start(minus, Gtk::PACK_SHRINK);
  stepper->pack_start(*qty, Gtk::PACK_SHRINK);
  stepper->pack_start(plus, Gtk::PACK_SHRINK);
  // Swipe-to-remove and long press have no reliable pointer form on every terminal: a remove
  // and an edit button do the same.
  auto& remove = iconButton(fmt::format("cart-row-remove-{}", index), icons.remove, "Remove line");
  remove.signal_clicked().connect([this] { actions_.onRemove(); });
  auto& edit = iconButton(fmt::format("cart-row-edit-{}", index), icons.edit, "Edit line");
  edit.signal_clicked().connect([this] { openEditor(); });
  stepper->pack_start(remove, Gtk::PACK_SHRINK);
  stepper->pack_start(edit, Gtk::PACK_SHRINK);
  if (narrow) {
    stepper->pack_end(*Gtk::make_managed<Gtk::Label>(unit), Gtk::PACK_SHRINK);
  } else {
    totalLabel->set_xalign(1);
    stepper->pack_end(*totalLabel, Gtk::PACK_SHRINK);
  }
  body->pack_start(*stepper, Gtk::PACK_SHRINK);
  add(*body);

  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->signal_pressed().connect([this](double, double) { openEditor(); });
  show_all();
}

void CartItemRow::openEditor() {
  struct Editor {
    std::string type;
    bool marking = false;  // setting a button's state emits its click again
    Gtk::Entry* value = nullptr;
    Gtk::Entry* notes = nullptr;
  };
  auto editor = std::make_shared<Editor>();
  editor->type = item_.discountType().value_or(kPercentageDiscount);

  auto* header = Gtk::make_managed<Gtk::Label>(item_.product().name);
  header->get_style_context()->add_class("title");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  content->pack_start(*Gtk::make_managed<Gtk::Label>("Discount", Gtk::ALIGN_START),
                      Gtk::PACK_SHRINK);
  auto* typeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* percent = Gtk::make_managed<Gtk::ToggleButton>("%");
  nameWidget(*percent, "line-discount-percent", "Percent");
  auto* fixed = Gtk::make_managed<Gtk::ToggleButton>("Fixed");
  nameWidget(*fixed, "line-discount-fixed", "Fixed");
  editor->value = Gtk::make_managed<Gtk::Entry>();
  nameWidget(*editor->value, "line-discount-value", "Discount value");
  editor->value->set_placeholder_text("0");
  editor->value->set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  editor->value->set_text(editorValue(item_.discountValue()));
  auto* suffix = Gtk::make_managed<Gtk::Label>();
  auto select = [editor, percent, fixed, suffix](const std::string& type) {
    if (editor->marking) return;
    editor->marking = true;
    editor->type = type;
    percent->set_active(type == kPercentageDiscount);
    fixed->set_active(type != kPercentageDiscount);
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
  editor->notes = Gtk::make_managed<Gtk::Entry>();
  nameWidget(*editor->notes, "line-notes", "Notes");
  editor->notes->set_placeholder_text("e.g. No onions, extra spicy...");
  editor->notes->set_text(item_.notes().value_or(""));
  content->pack_start(*editor->notes, Gtk::PACK_SHRINK);
  auto* refused = Gtk::make_managed<Gtk::Label>();
  refused->set_name("line-discount-ceiling");
  refused->set_line_wrap(true);
  refused->set_xalign(0);
  refused->get_style_context()->add_class("error-text");
  // Shown when a change is refused; its list shows each new row with show_all.
  refused->set_no_show_all(true);
  content->pack_start(*refused, Gtk::PACK_SHRINK);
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
        const LineEdit edit = LineEdit::read(editor->type, editor->value->get_text(),
                                             editor->notes->get_text());
        // Past the ceiling the editor stays open with the reason, and nothing changes.
        const std::optional<std::string> why =
            refusal ? refusal(index, edit.discountType, edit.discountValue) : std::nullopt;
        if (why) {
          refused->set_text(*why);
          refused->show();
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
