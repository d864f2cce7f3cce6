// An operation of the stock review queue: a collapsed row that names it and its last error, which
// expands into a card comparing what was queued with the server's state and offering the ways to
// settle it. Every action acts on this card's operation as it is now; one that has moved on in the
// meantime is left alone. The effects show through the watched queue.
#ifndef MORVANE_APP_UI_WIDGETS_STOCK_STOCK_CONFLICT_CARD_H_
#define MORVANE_APP_UI_WIDGETS_STOCK_STOCK_CONFLICT_CARD_H_

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/ui/widgets/common/alive_guard.h"
#include "database/tables/pending_stock_ops.h"

namespace morvane {

class StockModule;

class StockConflictCard : public Gtk::Box {
 public:
  // `onRetried` runs after a retry that requeued the operation.
  StockConflictCard(PendingStockOp row, std::shared_ptr<StockModule> module,
                    std::function<void()> onRetried);

 private:
  void buildActions();
  void buildComparison();
  void act(const char* what);

  PendingStockOp row_;
  std::shared_ptr<StockModule> module_;
  std::function<void()> onRetried_;
  AliveGuard guard_{*this};
};

class StockConflictReviewRow : public Gtk::Box {
 public:
  StockConflictReviewRow(PendingStockOp row, std::shared_ptr<StockModule> module);

  bool expanded() const { return card_ != nullptr; }
  const std::string& id() const { return row_.id; }
  // Opens or closes the card under the header, as a tap on the header does.
  void toggle();

 private:
  PendingStockOp row_;
  std::shared_ptr<StockModule> module_;
  Gtk::Button header_;
  Gtk::Image chevron_;
  std::unique_ptr<StockConflictCard> card_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_STOCK_STOCK_CONFLICT_CARD_H_
