// Route "/pos/failed-sales": the sales the server keeps refusing, each with the server's reason in
// operator words, and the sales under this terminal's own review of their room charge (its words,
// never the server's), and the unpaid orders whose room charge was refused (taken payment for
// another way), and the three remedies: Retry (queue the sale again unchanged), Adjust & Retry
// (open it on the sale screen for correction) and Void & Reconcile (tell the server the money was
// collected, with a manager's approval).
#ifndef MORVANE_APP_UI_SCREENS_SYNC_FAILED_SALES_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_SYNC_FAILED_SALES_SCREEN_H_

#include <gtkmm.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/top_bar.h"
#include "database/tables/pending_room_charges.h"
#include "database/tables/transactions.h"

namespace morvane {

class ManagerAuthorizer;
class RejectionError;

class FailedSalesScreen : public Gtk::Box {
 public:
  static constexpr const char* kUnreachable =
      "Could not reach the server. The sale is still marked as failed.";
  static constexpr const char* kReasonPrefix = "Operator reconciled failed sale: ";

  explicit FailedSalesScreen(ScreenContext context);

  // The sale whose Retry or Void & Reconcile runs (tests).
  const std::optional<std::string>& running() const { return running_; }

 private:
  void showList();
  void retry(const Transaction& sale);
  void adjust(const Transaction& sale);
  void reconcile(const Transaction& sale);

  static Task<void> handleRetry(FailedSalesScreen* self, AliveGuard guard, Transaction sale);
  // Retry of a sale under this terminal's own review of its room charge: a manager's answer.
  static Task<void> handleReview(FailedSalesScreen* self, AliveGuard guard, Transaction sale,
                                 ReviewCase open);
  // Reads the open review of `saleId` for its card's answers, then shows the list again.
  static Task<void> readReviewCase(FailedSalesScreen* self, AliveGuard guard, std::string saleId);
  // An answer pressed on a review's card: checked against the review as it stands now, then
  // recorded with a manager's PIN.
  static Task<void> handleAnswer(FailedSalesScreen* self, AliveGuard guard, Transaction sale,
                                 ReviewAnswer chosen);
  // A manager's answer to a sale's review, asked for the PIN with `why`, and its correction.
  static Task<void> settleReview(FailedSalesScreen* self, AliveGuard guard, Transaction sale,
                                 ReviewAnswer chosen, std::string why);
  // The one remedy of an unpaid order whose room charge was refused: it is recalled into the
  // cart, to be paid another way.
  void takePayment(const Transaction& order);
  static Task<void> handleTakePayment(FailedSalesScreen* self, AliveGuard guard,
                                      Transaction order);
  static Task<void> handleAdjustAndRetry(FailedSalesScreen* self, AliveGuard guard,
                                         Transaction sale);
  static Task<void> handleVoidAndReconcile(FailedSalesScreen* self, AliveGuard guard,
                                           Transaction sale);
  static Task<bool> showAdjustDialog(Gtk::Widget& anchor, const RejectionError& rejection);
  static Task<bool> showReconcileConfirm(Gtk::Widget& anchor, const Transaction& sale,
                                         const RejectionError& rejection);

  ScreenContext context_;
  AliveGuard guard_;
  std::shared_ptr<AsyncNotifier<std::vector<Transaction>>> list_;
  Subscription subscription_;
  // This terminal's own reviews of room charges, whose sales the list holds beside the refused.
  std::shared_ptr<AsyncNotifier<std::vector<RoomChargeReview>>> reviews_;
  Subscription reviewsSubscription_;
  // The room charges named beside the sales: of open reviews, and refused ones of unpaid orders.
  std::shared_ptr<AsyncNotifier<std::vector<PendingRoomCharge>>> charges_;
  Subscription chargesSubscription_;
  std::optional<std::string> running_;
  std::set<std::string> expanded_;
  // The open reviews read for their cards' answers, by sale; read again when the reviews or the
  // list change.
  std::map<std::string, ReviewCase> reviewCases_;
  std::set<std::string> readingReviews_;

  TopBar topBar_;
  Gtk::Label count_;
  Gtk::Label total_;
  Gtk::Stack stack_;
  Gtk::Spinner spinner_;
  Gtk::Label error_;
  Gtk::Box empty_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box cards_{Gtk::ORIENTATION_VERTICAL, 10};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_SYNC_FAILED_SALES_SCREEN_H_
