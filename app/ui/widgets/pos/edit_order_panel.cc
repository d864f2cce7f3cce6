/*
 * Shows a stored order's lines and changes them one at a time. The order and its lines are read
 * together and drawn; a press on a line writes the change to the database, reads everything again
 * and redraws, so the figures shown are read back rather than worked out here. busyItem_ is the
 * lock between presses and also picks the row that spins. The coroutines can outlast the sheet, so
 * they carry an AliveGuard to ask before they draw.
 */
#include "app/ui/widgets/pos/edit_order_panel.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/core/error_text.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sales/tax_config_provider.h"
#include "app/services/sales/transaction_chain.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"

namespace morvane {

// Counts lines, not units: a single line of quantity 3 reads "1 line", and no lines read "0
// lines".
std::string EditOrderPanel::lineCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// Elements that are not objects or have no "name" are passed over: [{"name":"Oat
// milk"},{"price":5},{"name":"Extra shot"}] gives "Oat milk, Extra shot". The separator is added
// only once something stands before it, so a dropped element leaves no stray comma.
std::string EditOrderPanel::modifierSummary(const std::string& modifiers) {
  const auto parsed = parseBoundedOrderedJson(modifiers);
  std::string summary;
  if (!parsed.is_array()) return summary;
  for (const auto& modifier : parsed) {
    // For an element that is no object, name is merely its end iterator; the test below drops it
    // before *name is read.
    const auto name = modifier.is_object() ? modifier.find("name") : modifier.end();
    if (!modifier.is_object() || name == modifier.end()) continue;
    const std::string text = jsonValueText(*name);
    if (text.empty()) continue;
    if (!summary.empty()) summary += ", ";
    summary += text;
  }
  return summary;
}

EditOrderPanel::EditOrderPanel(ProviderContainer& container, std::string txnId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), container_(container), txnId_(std::move(txnId)) {
  set_name("edit-order-panel");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->pack_start(*Gtk::make_managed<Gtk::Image>("document-edit-symbolic",
                                                    Gtk::ICON_SIZE_BUTTON),
                     Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("Edit Order");
  title->get_style_context()->add_class("title");
  header->pack_start(*title, Gtk::PACK_SHRINK);
  count_.set_name("edit-count");
  // Shown with items; the show_all of the screen holding it comes later.
  count_.set_no_show_all(true);
  header->pack_start(count_, Gtk::PACK_SHRINK);
  auto* done = Gtk::make_managed<Gtk::Button>("Done");
  nameWidget(*done, "edit-done", "Done");
  done->get_style_context()->add_class("text");
  done->signal_clicked().connect([this] { closeModal(*this, "done"); });
  header->pack_end(*done, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  spinner_.set_name("edit-spinner");
  status_.set_name("edit-status");
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Lets the list ask for the height of its rows; otherwise a scrolled window asks for little more
  // than its minimum, however many lines there are.
  scroll->set_propagate_natural_height(true);
  scroll->add(rows_);
  list_.pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  list_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  auto* total = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  total->pack_start(*Gtk::make_managed<Gtk::Label>("Running Total"), Gtk::PACK_SHRINK);
  runningTotal_.set_name("edit-running-total");
  total->pack_end(runningTotal_, Gtk::PACK_SHRINK);
  list_.pack_start(*total, Gtk::PACK_SHRINK);
  area_.add(spinner_, "loading");
  area_.add(status_, "status");
  area_.add(list_, "list");
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  spinner_.start();
  // After show_all_children, because a Gtk::Stack switches only to a child that is itself visible.
  area_.set_visible_child("loading");
  // Started last: load ends in showItems, which switches between the pages added above.
  spawn(load(), "edit order load");
}

// Serves the first reading and the one after each change. db stays in the coroutine's frame
// because the reading works on a reference to it across the wait. A failure passes to whoever
// awaits: change turns it into a toast.
Task<void> EditOrderPanel::load() {
  const AliveGuard alive(*this);
  auto db = container_.read(databaseProvider);
  auto reading = loadStoredSale(*db, txnId_);
  StoredSale stored = co_await std::move(reading);
  if (!alive.alive()) co_return;
  order_ = std::move(stored.sale);
  items_ = std::move(stored.items);
  loading_ = false;
  showItems();
}

void EditOrderPanel::showItems() {
  count_.set_text(lineCount(items_.size()));
  // Hidden until the first load is done, so that "0 lines" is not shown for an order still being
  // read.
  count_.set_visible(!loading_);
  if (loading_) return;
  if (items_.empty()) {
    status_.set_text("No items in this order.");
    area_.set_visible_child("status");
    return;
  }
  // A quantity stepped is shown in its row in place: a row made again would put a new button
  // under a finger pressing "One less" again.
  if (!updateRows()) {
    removeChildrenLater(rows_);
    // These entries hold bare pointers into the rows being removed, so both must go together.
    lineRows_.clear();
    bool first = true;
    for (const TransactionItem& item : items_) {
      if (!first) {
        auto* divider = Gtk::make_managed<Gtk::Separator>();
        divider->set_margin_start(48);
        rows_.pack_start(*divider, Gtk::PACK_SHRINK);
      }
      first = false;
      rows_.pack_start(lineRow(item), Gtk::PACK_SHRINK);
    }
    rows_.show_all();
    // lineRow leaves quantity, total and busy state unset; this fills them in. It follows show_all
    // because the stack in each row needs its pages visible before it can switch.
    updateRows();
  }
  // The total stored with the order, not a sum of the rows.
  runningTotal_.set_text(Formatters::currency(order_ ? order_->grandTotal : 0));
  area_.set_visible_child("list");
}

// The pointer leads into items_ and is good only until the next load replaces that list, so change
// and confirmRemoveAll take their item by value.
const TransactionItem* EditOrderPanel::itemOf(const std::string& id) const {
  for (const TransactionItem& item : items_) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// Builds the row and also records it in lineRows_, so it must be called in the order of items_:
// updateRows pairs the two by index. Name, modifiers and notes are written only here and stay as
// drawn until the rows are built again.
Gtk::Widget& EditOrderPanel::lineRow(const TransactionItem& item) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_top(4);
  row->set_margin_bottom(4);
  // The handlers keep the id and look the line up at the press, as the item drawn here may since
  // have been replaced by one with another quantity.
  const std::string id = item.id;
  auto* minus = Gtk::make_managed<Gtk::Button>();
  nameWidget(*minus, "edit-minus-" + id, "One less " + item.productName);
  minus->set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_BUTTON);
  minus->get_style_context()->add_class("icon");
  minus->signal_clicked().connect([this, id] {
    if (const TransactionItem* now = itemOf(id)) spawn(change(*now, false), "edit order");
  });
  row->pack_start(*minus, Gtk::PACK_SHRINK);
  auto* qty = Gtk::make_managed<Gtk::Label>();
  qty->set_name("edit-qty-" + id);
  // Room for three characters, so the name does not shift when 10 becomes 9.
  qty->set_width_chars(3);
  qty->get_style_context()->add_class("label-large");
  row->pack_start(*qty, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* name = Gtk::make_managed<Gtk::Label>(item.productName);
  name->set_name("edit-name-" + id);
  name->set_xalign(0);
  text->pack_start(*name, Gtk::PACK_SHRINK);
  const std::string summary = modifierSummary(item.modifiers);
  if (!summary.empty()) {
    auto* modifiers = Gtk::make_managed<Gtk::Label>(summary);
    modifiers->set_name("edit-modifiers-" + id);
    modifiers->set_xalign(0);
    text->pack_start(*modifiers, Gtk::PACK_SHRINK);
  }
  if (item.notes && !item.notes->empty()) {
    auto* notes = Gtk::make_managed<Gtk::Label>("📝 " + *item.notes);
    notes->set_name("edit-notes-" + id);
    notes->set_xalign(0);
    text->pack_start(*notes, Gtk::PACK_SHRINK);
  }
  text->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  // The spinner takes the remove button's room while the line is changed: the total beside it
  // keeps its place.
  auto* end = Gtk::make_managed<Gtk::Stack>();
  auto* remove = Gtk::make_managed<Gtk::Button>();
  nameWidget(*remove, "edit-remove-" + id, "Remove " + item.productName);
  remove->set_image_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
  remove->get_style_context()->add_class("icon");
  remove->get_style_context()->add_class("destructive");
  remove->signal_clicked().connect([this, id] {
    if (const TransactionItem* now = itemOf(id)) {
      spawn(confirmRemoveAll(*now), "edit order remove");
    }
  });
  end->add(*remove, "remove");
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_name("edit-busy-" + id);
  end->add(*spinner, "busy");
  // Packed from the end, so the first one in is outermost: the total lands to the left of this
  // stack.
  row->pack_end(*end, Gtk::PACK_SHRINK);
  auto* total = Gtk::make_managed<Gtk::Label>();
  total->set_name("edit-total-" + id);
  total->get_style_context()->add_class("mono");
  row->pack_end(*total, Gtk::PACK_SHRINK);
  lineRows_.push_back(LineRow{id, minus, qty, total, end, spinner});
  return *row;
}

// All ids are compared before any row is touched, so a mismatch leaves the rows as they were.
// Stepping a line from 3 to 2 keeps the ids and updates in place; removing one of three lines
// gives 2 against 3 and has showItems build the rows again.
bool EditOrderPanel::updateRows() {
  if (lineRows_.size() != items_.size()) return false;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (lineRows_[i].id != items_[i].id) return false;
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const TransactionItem& item = items_[i];
    const LineRow& row = lineRows_[i];
    const bool busy = busyItem_ == item.id;
    row.qty->set_text(std::to_string(item.quantity));
    row.total->set_text(Formatters::currency(item.lineTotal));
    // Only the changing line is greyed out; presses on the others meanwhile are dropped by change.
    row.minus->set_sensitive(!busy);
    row.end->set_visible_child(busy ? "busy" : "remove");
    if (busy) {
      row.spinner->start();
    } else {
      row.spinner->stop();
    }
  }
  return true;
}

// The item is a copy in the coroutine's frame, as items_ may be replaced while the dialog is open.
// The sheet may also be gone by the answer, and then nothing is removed.
Task<void> EditOrderPanel::confirmRemoveAll(TransactionItem item) {
  const AliveGuard alive(*this);
  const bool confirmed = co_await showConfirmDialog(
      *this, "Remove All",
      "Remove all " + std::to_string(item.quantity) + "× " + item.productName + " from this order?",
      "Remove All", true);
  if (confirmed && alive.alive()) co_await change(std::move(item), true);
}

Task<void> EditOrderPanel::change(TransactionItem item, bool wholeLine) {
  // One change at a time, and none on an order that is not there.
  if (!order_ || busyItem_) co_return;
  const AliveGuard alive(*this);
  // Set with no wait after the test above, so a second press cannot slip in between.
  busyItem_ = item.id;
  showItems();
  auto db = container_.read(databaseProvider);
  auto taxConfig = container_.read(taxConfigProvider);
  std::optional<std::string> failure;
  try {
    // Awaited before the write, so that if the settings cannot be had the order stays as it was.
    const TaxConfig config = co_await taxConfig->future();
    auto removal = changeStoredLine(*db, txnId_, item.id, wholeLine, config);
    co_await std::move(removal);
    // Inside the try, so a failed reading is reported too. busyItem_ is still set, so the row goes
    // on spinning through this redraw.
    if (alive.alive()) co_await load();
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  // The toast needs the panel as its anchor, so this check comes before it.
  if (!alive.alive()) co_return;
  if (failure) showToast(*this, "Error: " + *failure, ToastKind::error);
  // Reached after success and failure alike; left set, it would block each later press and keep
  // busy() true.
  busyItem_.reset();
  showItems();
}

}  // namespace morvane
