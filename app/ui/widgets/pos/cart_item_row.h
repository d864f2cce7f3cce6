// One line of the cart: the quantity stepper; a swipe from its trailing edge towards the leading
// one removes it (a red band with a delete mark shows behind it as it slides); a long press
// anywhere on it opens the line editor with the line's discount and notes. The row changes nothing
// itself: its owner's actions change the cart.
//
// Names (index n): "cart-row-<n>", "cart-row-minus-<n>", "cart-row-plus-<n>",
// the drawn part "cart-row-wide" or "cart-row-stacked";
// in the editor "line-discount-percent", "line-discount-fixed",
// "line-discount-value", "line-notes", "line-edit-cancel", "line-edit-apply".
#ifndef MORVANE_APP_UI_WIDGETS_POS_CART_ITEM_ROW_H_
#define MORVANE_APP_UI_WIDGETS_POS_CART_ITEM_ROW_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/models/cart_item.h"

namespace morvane {

// The rows' icons, looked up and drawn once per panel in the colour of the rows' icon buttons:
// every row shows the same surfaces instead of looking each icon up and recolouring it again.
class CartRowIcons {
 public:
  explicit CartRowIcons(int scale);  // the window's scale factor
  Cairo::RefPtr<Cairo::Surface> minus, plus, remove, edit, notes;
};

struct CartRowActions {
  std::function<void()> onIncrement;
  std::function<void()> onDecrement;
  std::function<void()> onRemove;
  std::function<void(int, std::optional<std::string>, std::optional<double>)> onDiscountChanged;
  std::function<void(int, std::optional<std::string>)> onNotesChanged;
  // Why a discount may not be given to the line at the index (the cashier's ceiling); nothing
  // when it may. Absent: no limit.
  std::function<std::optional<std::string>(int, std::optional<std::string>, std::optional<double>)>
      discountRefusal;
};

// What Apply of the line editor hands on.
struct LineEdit {
  std::optional<std::string> discountType;  // none with no value: the discount is removed
  std::optional<double> discountValue;
  std::optional<std::string> notes;  // none: the notes are removed
  // Why the value typed is refused (discountTextRefusal): no number at all ("abc", "2,5", "5oo"),
  // or below 0. Refused, never taken as none.
  const char* refusal = nullptr;

  // A blank value, or 0, removes the discount; blank notes remove the notes.
  static LineEdit read(const std::string& type, const std::string& valueText,
                       const std::string& notesText);
};

// One widget draws the line's texts and icons; only its two buttons are widgets of their own
// (each reachable and named for people and tests). A scan adds one row to a long cart: a dozen
// nested boxes, labels and images per row cost more to style, attach and paint than the line itself.
class CartItemRow : public Gtk::EventBox {
 public:
  CartItemRow(const CartItem& item, int index, bool narrow, const CartRowIcons& icons,
              CartRowActions actions);
  ~CartItemRow() override;

  // The discount mark without its "-": "10%", "12.5%" or a money value per unit; none without a
  // discount.
  static std::optional<std::string> discountMark(const CartItem& item);
  // The editor's starting value: the shortest decimal with at least one decimal ("10.0").
  static std::string editorValue(std::optional<double> value);

  // The line editor, as a long press opens it.
  void openEditor();

  // A swipe whose removal did not happen (staff cancelled it, or the order refused it): the line
  // slides back into view, as it is still in the cart.
  void slideBack();

  // Whether this row already shows `item` at `index` in this layout (the panel then keeps it).
  bool shows(const CartItem& item, int index, bool narrow) const;

  // The texts the row draws, as a person reads them (also its accessible description).
  const std::string& quantityText() const;
  const std::string& totalText() const;
  // Whether the line still slides to where the last swipe left it; a swipe then is not taken.
  bool settling() const { return settling_; }

 private:
  class Body;

  CartItem item_;
  int index_;
  bool narrow_;
  CartRowActions actions_;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool drawBand(const Cairo::RefPtr<Cairo::Context>& cr);
  // The finger dragged `dx` along the row; it was lifted there.
  void follow(double dx);
  void letGo(double dx);
  // Slides the line to `target` in kSettleMs, then removes it when `removes`.
  void settleTo(double target, bool removes);

  static constexpr double kSettleMs = 200;
  static constexpr int kBandIcon = 16;
  static constexpr int kBandIconInset = 16;

  const CartRowIcons& icons_;
  Body* body_;  // owned by the row
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  Glib::RefPtr<Gtk::GestureDrag> swipe_;
  double offset_ = 0;  // how far the line has slid left, as a negative number
  bool settling_ = false;
  guint settleTick_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_CART_ITEM_ROW_H_
