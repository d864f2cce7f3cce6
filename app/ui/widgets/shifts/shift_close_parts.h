// Parts of the shift close page: its header, the summary column with its failure and Retry, the
// variance row, the hint of the total mode, the close button with its busy state, and the rows of
// the dialog that confirms the close.
#ifndef MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_CLOSE_PARTS_H_
#define MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_CLOSE_PARTS_H_

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace morvane {

// Who closes and since when, the sales, their payment breakdown, and the cash the drawer should
// hold.
class ShiftCloseSummary : public Gtk::Box {
 public:
  struct Figures {
    std::string user;
    std::optional<std::string> opened;  // the time the shift opened, when known
    double totalSales = 0;
    std::int64_t orders = 0;
    double cash = 0;
    double card = 0;
    double mobile = 0;  // listed only when there is some
    // Counted in the sales, taken into another terminal's drawer; listed only when there is some.
    double paidOnOtherTerminals = 0;
    double openingFloat = 0;
    double expected = 0;
    // Cash handed back to guests whose room charge pays their sale (those sales voided); listed
    // only when there is some.
    double givenBack = 0;
    std::int64_t givenBackSales = 0;
    // Cash handed back from this drawer for sales of an earlier shift, which keeps their cash:
    // taken off the expected cash; listed only when there is some.
    double paidOut = 0;
    std::int64_t paidOutSales = 0;
    // Cash refunded from this drawer for sales of an earlier shift voided after its close: taken
    // off the expected cash; listed only when there is some.
    double refunded = 0;
    std::int64_t refundedSales = 0;
  };
  ShiftCloseSummary();
  void render(const Figures& figures);
};

// Back, the product and business names, the red badge.
class ShiftCloseHeader : public Gtk::Box {
 public:
  explicit ShiftCloseHeader(std::function<void()> onBack);
  void setBusiness(const std::string& name) { business_.set_text(name); }

 private:
  std::function<void()> onBack_;
  Gtk::Button back_;
  Gtk::Label business_;
};

// The summary could not be read: why, and Retry.
class ShiftSummaryFailure : public Gtk::Box {
 public:
  explicit ShiftSummaryFailure(std::function<void()> onRetry);
  void setError(const std::string& text) { error_.set_text(text); }

 private:
  std::function<void()> onRetry_;
  Gtk::Label error_;
};

// The summary column: a spinner while the sales are read, their failure with Retry, or the
// figures.
class ShiftSummaryPane : public Gtk::ScrolledWindow {
 public:
  explicit ShiftSummaryPane(std::function<void()> onRetry);
  void showLoading();
  void showFailed(const std::string& error);
  void showFigures(const ShiftCloseSummary::Figures& figures);

 private:
  Gtk::Stack stack_;
  Gtk::Spinner spinner_;
  ShiftSummaryFailure failed_;
  ShiftCloseSummary figures_;
};

// Balanced, over or short, with the signed difference.
class ShiftVarianceRow : public Gtk::Box {
 public:
  ShiftVarianceRow();
  void render(double variance, const std::string& amountText);

 private:
  Gtk::Image icon_;
  Gtk::Label label_;
  Gtk::Label amount_;
};

// In total mode the wide layout's counting panel has no table: it says where the total goes.
class ShiftManualHint : public Gtk::Box {
 public:
  ShiftManualHint();
};

// "Close Shift", turning into a ring while the close runs, and into "Shift Closed" once the
// server has closed it.
class ShiftCloseButton : public Gtk::Button {
 public:
  ShiftCloseButton();
  void setClosing(bool closing);
  void setClosed();

 private:
  Gtk::Stack content_;
  Gtk::Spinner spinner_;
};

// What the dialog that confirms a close lists: the sales, then the count against the drawer.
// Mobile and what other terminals took are listed when there is some, so the sales rows add up to
// the total as the close page's do.
struct ShiftClosedFigures {
  double totalSales = 0;
  double cash = 0;
  double card = 0;
  double mobile = 0;
  double paidOnOtherTerminals = 0;
  std::int64_t orders = 0;
  std::string closingBalance;
  double variance = 0;
  std::string varianceText;
};
Gtk::Box* makeShiftClosedRows(const ShiftClosedFigures& figures);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_CLOSE_PARTS_H_
