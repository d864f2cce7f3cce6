// The parts of the payment page: the total card, the voucher, reward and split row, the quick
// amounts, the tender read-out, the block of a method paid on its own page, and the order
// summary. They show what the page hands them and report taps; the page owns the payment.
#ifndef MORVANE_APP_UI_WIDGETS_POS_PAYMENT_PANELS_H_
#define MORVANE_APP_UI_WIDGETS_POS_PAYMENT_PANELS_H_

#include <gtkmm.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/models/bill_totals.h"
#include "app/models/cart_state.h"
#include "app/models/payment_state.h"

namespace morvane {

// A column of the page that keeps one width whatever it shows (the keypad, a method's block, a
// note): the page's columns stay where they are as the method or the bill changes. Unpinned, it
// is a plain box.
class PaymentColumn : public Gtk::Box {
 public:
  PaymentColumn() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {}
  void pinWidth(std::optional<int> width);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  // What a box beside it asks when it lays the row out.
  void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                            int& natural) const override;

 private:
  void pin(int& minimum, int& natural) const;
  std::optional<int> width_;
};

// The order's total, tapped for its summary.
class PaymentTotalCard : public Gtk::Button {
 public:
  PaymentTotalCard();
  // Nothing while the due is read.
  void render(int items, std::optional<double> grandTotal);

 private:
  Gtk::Label items_;
  Gtk::Label grandTotal_;
};

// Voucher, rewards and split.
class PaymentAdjustRow : public Gtk::Box {
 public:
  struct Handlers {
    std::function<void()> voucher;
    std::function<void()> rewards;
    std::function<void(bool on)> split;
  };
  explicit PaymentAdjustRow(Handlers handlers);
  void render(const CartState& cart, bool split, bool offline);

 private:
  Handlers handlers_;
  Gtk::Button voucher_;
  Gtk::Button rewards_;
  Gtk::CheckButton split_{"Split"};
};

// The due rounded up and the notes, each a chip that sets or adds to the tender. Two rows when
// the panel is of middle width, one otherwise (scrolling when narrow).
class PaymentQuickAmounts : public Gtk::ScrolledWindow {
 public:
  static constexpr std::array<int, 4> kNotes = {5000, 10000, 20000, 50000};

  // `note` is nothing for the due chip.
  explicit PaymentQuickAmounts(std::function<void(std::optional<int> note)> onChip);
  void setDue(std::optional<double> due);
  void setNarrow(bool narrow);

 private:
  void arrange(int width);

  std::function<void(std::optional<int>)> onChip_;
  bool narrow_ = false;
  int layout_ = -1;
  Gtk::Grid chips_;
  std::vector<Gtk::Button*> buttons_;  // the due chip, then the notes
};

// What was tendered and the change or what remains.
class PaymentTenderDisplay : public Gtk::Box {
 public:
  PaymentTenderDisplay();
  // `change` is nothing while no tender was typed or no due is known.
  void render(const std::string& caption, const std::string& tendered, bool typed,
              std::optional<double> change);
  void setNarrow(bool narrow);

 private:
  Gtk::Label caption_;
  Gtk::Label amount_;
  Gtk::Label change_;
};

// A method paid on its own page: its mark, name and due; a room charge whose sale was not stored
// is stored again from here, and one the server has not confirmed is retried or cancelled here.
//
// Names: "payment-noncash-title", "payment-noncash-due", "payment-noncash-complete",
// "payment-held-charge" (the unconfirmed charge's words), "payment-held-retry",
// "payment-held-cancel".
class PaymentNonCashPanel : public Gtk::Box {
 public:
  struct Handlers {
    std::function<void()> saveAgain;
    std::function<void()> retry;
    std::function<void()> cancelCharge;
  };
  explicit PaymentNonCashPanel(Handlers handlers);
  // `heldCharge`: the words about an unconfirmed room charge, which then takes the panel.
  // `dueText` is the amount shown: the due, or a posted room charge's own amount.
  void render(const std::string& method, const std::string& dueText, bool saveRoomSale,
              bool processing, const std::optional<std::string>& heldCharge = std::nullopt);

 private:
  Handlers handlers_;
  Gtk::Image icon_;
  std::string iconMethod_;  // the method whose icon is drawn
  Gtk::Label title_;
  Gtk::Label due_;
  Gtk::Button complete_{"Complete Sale"};
  Gtk::Label held_;
  Gtk::Box heldActions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button retry_{"Retry"};
  Gtk::Button cancelCharge_{"Cancel charge"};
};

// The order summary sheet: the cart's lines, the amounts that will be stored and, in a split,
// what was paid and what remains.
class PaymentOrderSummary : public Gtk::Box {
 public:
  PaymentOrderSummary(const CartState& cart, const BillTotals& totals, const PaymentState& payment,
                      double remaining);

 private:
  void row(const std::string& label, double value, const char* cssClass = nullptr,
           bool bold = false);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_PAYMENT_PANELS_H_
