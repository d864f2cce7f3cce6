// Route "/pos/receipt?txn_id=<id>": the paid sale read back from the database as a receipt, with
// its totals and payments. From here the operator prints it (as often as wanted), opens the cash
// drawer, voids the sale, or starts the next one. The route replaces the whole page stack, so the
// screen is left through "New Sale".
#ifndef MORVANE_APP_UI_SCREENS_POS_RECEIPT_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_POS_RECEIPT_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/sales/sale_void.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

class AppDatabase;
struct StoredOrder;
template <typename T>
class WatchedQuery;

class ReceiptScreen : public Gtk::Box {
 public:
  static constexpr const char* kNoPrinter = "No printer configured. Go to Settings.";
  static constexpr const char* kPrintFailed = "Print failed. Check printer.";
  static constexpr const char* kDrawerOpened = "Cash drawer opened.";
  static constexpr const char* kDrawerFailed = "Cash drawer failed to open. Check the printer.";
  static constexpr const char* kVoided = "Transaction voided";

  // One line of the totals panel as shown: its label and its amount in money format.
  struct Row {
    std::string label;
    std::string amount;
    bool bold = false;
    bool green = false;
    bool operator==(const Row&) const = default;
  };

  ReceiptScreen(ScreenContext context, std::string txnId);

  // What the screen shows (tests).
  bool loading() const { return !sale_ && !notFound_; }
  bool notFound() const { return notFound_; }
  bool printing() const { return printing_; }
  const std::optional<Transaction>& sale() const { return sale_; }
  const std::vector<Row>& rows() const { return rows_; }

  // The totals and payment rows of a stored sale, top to bottom. The discount rows follow the
  // printed receipt, so that the rows add up to the total.
  static std::vector<Row> totalsRows(const Transaction& sale,
                                     const std::vector<TransactionItem>& items);
  static std::vector<Row> paymentRows(const std::vector<TransactionPayment>& payments);

 private:
  void showSale();
  void buildContent();
  void buildActions();
  void showVoidDialog();

  static Task<void> loadTransaction(ReceiptScreen* self, AliveGuard guard);
  void show(StoredOrder stored);
  static Task<void> print(ReceiptScreen* self, AliveGuard guard);
  static Task<void> openCashDrawer(ReceiptScreen* self, AliveGuard guard);
  static Task<void> voidAndReload(ReceiptScreen* self, AliveGuard guard);
  // The dialog's void action: false for no such sale or any failure. `done` receives what was
  // done (a void, or the refund of a closed shift's sale).
  static Task<bool> voidAction(std::shared_ptr<AppDatabase> db, std::string txnId,
                               std::string reason, std::optional<DateTime> shiftOpenedAt,
                               std::shared_ptr<SaleVoid> done);

  ScreenContext context_;
  std::string txnId_;
  AliveGuard guard_;
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<WatchedQuery<StoredOrder>> watched_;
  Subscription watchedChanges_;

  std::optional<Transaction> sale_;
  std::vector<TransactionItem> items_;
  std::vector<TransactionPayment> payments_;
  bool notFound_ = false;
  bool printing_ = false;
  std::vector<Row> rows_;

  Gtk::Stack stack_;
  Gtk::Spinner spinner_;
  Gtk::Box notFoundPage_{Gtk::ORIENTATION_VERTICAL, 12};

  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label seqNo_;
  Gtk::Label when_;
  Gtk::Label voidedBadge_;
  Gtk::ScrolledWindow itemsScroll_;
  Gtk::Box itemsList_{Gtk::ORIENTATION_VERTICAL, 6};

  // The side panel: the sale's summary, which scrolls when its rows are many, above the buttons,
  // which keep their place whatever the rows.
  Gtk::Box actionsPanel_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::ScrolledWindow actionsScroll_;
  Gtk::Box actions_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box buttons_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box statusBadge_;  // the round badge around the mark
  Gtk::Image statusIcon_;
  Gtk::Label status_;
  Gtk::Label total_;
  Gtk::Label table_;
  Gtk::Box rowsBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Button print_;
  Gtk::Box printContent_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label printLabel_;
  Gtk::Spinner printSpinner_;
  Gtk::Button drawer_;
  Gtk::Button void_;
  Gtk::Button newSale_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_POS_RECEIPT_SCREEN_H_
