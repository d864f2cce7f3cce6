/*
 * Builds the widgets of one list row a single time and then refills them for whichever product the
 * row has to show. The constructor lays out a swipe strip and a card side by side and connects the
 * gestures; bind() copies the entry into entry_ and updates texts, pills and style classes from
 * it. Click, long-press and swipe handlers read entry_ when they fire, so rebinding needs no
 * reconnecting. During a drag, onDragUpdate() sizes the strip to the finger's travel, and
 * onDragEnd() puts it away before deciding whether to act.
 */
#include "app/ui/widgets/catalog/product_list_row.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "app/ui/widgets/catalog/catalog_style.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// How far a press may move before it counts as a swipe rather than a tap.
constexpr double kSwipeSlop = 8;

// Centring keeps the pill at its natural height instead of stretching it to the height of the
// title line.
void pill(Gtk::Widget& widget, const char* colour) {
  auto style = widget.get_style_context();
  style->add_class("product-pill");
  style->add_class(colour);
  widget.set_valign(Gtk::ALIGN_CENTER);
}

}  // namespace

// The tests are independent, so several pills can appear together: a new, inactive entry with a
// failed operation gives "NEW", "SYNC FAILED", "86'D". bind() makes the same choices again for the
// widgets, so a changed rule has to be changed in both places.
std::vector<std::string> ProductListRow::pills(const CatalogProductEntry& entry) {
  std::vector<std::string> pills;
  if (entry.isNew) pills.push_back("NEW");
  if (entry.conflictOp) pills.push_back("CONFLICT");
  if (entry.pendingOp)
    pills.push_back(entry.pendingOp->status == "failed" ? "SYNC FAILED" : "PENDING");
  if (!entry.product.isActive) pills.push_back("86'D");
  return pills;
}

// Empty strings count as absent, while stock is tested only for presence, so a stock of zero is
// still listed. An alternate name "Latte" with SKU "A1" and no stock gives "Latte  ·  SKU A1".
std::string ProductListRow::subLine(const Product& product) {
  std::vector<std::string> parts;
  if (product.alternateName && !product.alternateName->empty())
    parts.push_back(*product.alternateName);
  if (product.sku && !product.sku->empty()) parts.push_back("SKU " + *product.sku);
  if (product.stockQuantity) parts.push_back(fmt::format("Stock {}", *product.stockQuantity));
  if (parts.empty()) return "—";
  return fmt::format("{}", fmt::join(parts, "  ·  "));
}

ProductListRow::ProductListRow(Actions actions) : actions_(std::move(actions)) {
  installCatalogStyle(*this);
  buildSwipeStrip();
  buildCard();
  layers_.pack_start(swipeArea_, Gtk::PACK_SHRINK);
  layers_.pack_start(card_, Gtk::PACK_EXPAND_WIDGET);
  add(layers_);
  installGestures();
  show_all_children();
}

ProductListRow::ProductListRow(const CatalogProductEntry& entry, bool canSwipe, Actions actions)
    : ProductListRow(std::move(actions)) {
  bind(entry, canSwipe);
}

void ProductListRow::buildSwipeStrip() {
  swipeHint_.set_name("products-swipe-hint");
  swipeIcon_.set_name("products-swipe-icon");
  swipeContent_.pack_start(swipeIcon_, Gtk::PACK_SHRINK);
  swipeContent_.pack_start(swipeHint_, Gtk::PACK_SHRINK);
  background_.pack_start(swipeContent_, Gtk::PACK_EXPAND_WIDGET);
  // Without a transition the strip opens and closes at once, so its width follows the finger
  // rather than an animation.
  swipeArea_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_NONE);
  holdOptionalPart(swipeArea_, background_);  // uncovered only while swiped
}

void ProductListRow::buildCard() {
  card_.set_relief(Gtk::RELIEF_NONE);
  card_.get_style_context()->add_class("product-card");
  name_.set_name("products-name");
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  name_.set_xalign(0);
  name_.get_style_context()->add_class("product-name");
  title_.pack_start(name_, Gtk::PACK_SHRINK);
  newPill_.set_name("products-pill");
  pill(newPill_, "product-pill-new");
  pill(conflictPill_, "product-pill-conflict");
  conflictPill_.set_relief(Gtk::RELIEF_NONE);
  conflictPill_.signal_clicked().connect([this] {
    if (actions_.showConflict) actions_.showConflict(entry_);
  });
  statePill_.set_name("products-pill");
  pill(statePill_, "product-pill-pending");
  inactivePill_.set_name("products-pill");
  pill(inactivePill_, "product-pill-inactive");
  // The constructor's show_all_children() would otherwise reveal all four before bind() has
  // decided which apply.
  for (Gtk::Widget* p : std::initializer_list<Gtk::Widget*>{&newPill_, &conflictPill_, &statePill_,
                                                            &inactivePill_}) {
    p->set_no_show_all(true);  // each shows only while its condition holds
    title_.pack_start(*p, Gtk::PACK_SHRINK);
  }
  sub_.set_name("products-subline");
  sub_.set_xalign(0);
  mayBeCut(sub_);
  sub_.get_style_context()->add_class("product-subline");
  text_.pack_start(title_, Gtk::PACK_SHRINK);
  text_.pack_start(sub_, Gtk::PACK_SHRINK);
  price_.set_name("products-price");
  price_.get_style_context()->add_class("product-price");
  content_.pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
  content_.pack_end(price_, Gtk::PACK_SHRINK);
  card_.add(content_);
  card_.signal_clicked().connect([this] {
    if (held_) return;  // the long press has acted on this press
    if (actions_.open) actions_.open(entry_);
  });
  // A button shows its own input window above its children when it is mapped; the pill inside is
  // a button of its own, and a finger on it must reach it.
  card_.signal_map().connect([this] { raisePill(); }, true);
  // The pill needs its own handler because a later bind() can show it while the card is already
  // mapped, and the card's map signal does not fire then.
  conflictPill_.signal_map().connect([this] { raisePill(); }, true);
}

void ProductListRow::raisePill() {
  // The card is also mapped while the pill is hidden, and then there is nothing to raise.
  if (!conflictPill_.get_mapped()) return;
  if (auto window = conflictPill_.get_event_window()) window->raise();
}

// Every property is set in both directions, on and off, because the row may still carry the look
// of another product. The row's own visibility is not touched, so a row hidden by unbind() must be
// shown by the caller.
void ProductListRow::bind(const CatalogProductEntry& entry, bool canSwipe) {
  const Product& product = entry.product;
  entry_ = entry;
  canSwipe_ = canSwipe;
  // Names are only given again when they change: a new name restyles the whole row.
  const std::string rowName = canSwipe_ ? "products-row-" + product.id : std::string();
  if (get_name() != rowName) set_name(rowName);
  const std::string cardName = "products-open-" + product.id;
  // This has to run before name_ gets its new text: when a product is renamed under the same id,
  // the old text in name_ is the only sign that the card must be named again.
  if (card_.get_name() != cardName || name_.get_text() != product.name) {
    nameWidget(card_, cardName, product.name);
    nameWidget(conflictPill_, "products-conflict-" + product.id, "Review conflict");
  }
  if (name_.get_text() != product.name) name_.set_text(product.name);
  // A change the server refused is told on its product, in the words stored with it (they name
  // the product and give the server's reason); cut here, whole in the row's sheet.
  const std::string sub = entry.refusal ? *entry.refusal : subLine(product);
  if (sub_.get_text() != sub) sub_.set_text(sub);
  setStyleClass(sub_, "product-refused", entry.refusal.has_value());
  if (entry.refusal) {
    if (sub_.get_tooltip_text() != *entry.refusal) sub_.set_tooltip_text(*entry.refusal);
  } else if (sub_.get_has_tooltip()) {
    // A reused row would otherwise keep the refusal of the product it showed before as its
    // tooltip.
    sub_.set_has_tooltip(false);
  }
  const std::string price = Formatters::currency(product.price);
  if (price_.get_text() != price) price_.set_text(price);
  setStyleClass(card_, "product-card-new", entry.isNew);
  setStyleClass(name_, "product-inactive", !product.isActive);
  setStyleClass(price_, "product-inactive", !product.isActive);

  newPill_.set_visible(entry.isNew);
  conflictPill_.set_visible(entry.conflictOp.has_value());
  statePill_.set_visible(entry.pendingOp.has_value());
  if (entry.pendingOp) {
    statePill_.set_text(entry.pendingOp->status == "failed" ? "SYNC FAILED" : "PENDING");
  }
  inactivePill_.set_visible(!product.isActive);
}

// entry_ keeps the last product. The "products-spare" name makes the next bind() name the card
// again, even for that same product, and lets a repeated unbind() stop early.
void ProductListRow::unbind() {
  hide();
  if (card_.get_name() == "products-spare") return;
  set_name("");
  card_.set_name("products-spare");
  conflictPill_.set_name("products-spare");
}

void ProductListRow::installGestures() {
  hold_ = Gtk::GestureLongPress::create(card_);
  // Each new press starts clean. After a long press held_ stays true through the release, so the
  // card's click handler ignores it; without this reset the next ordinary tap would be ignored
  // too.
  hold_->signal_begin().connect([this](GdkEventSequence*) { held_ = false; });
  hold_->signal_pressed().connect([this](double, double) {
    held_ = true;
    // The press is the long press's now: the card's own click must not also open the editor.
    hold_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    longPress();
  });
  // The gesture sits on the row and runs in the capture phase, so it sees the press before the
  // card's button does and can take it away by claiming it.
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_update().connect([this](double x, double) {
    if (!canSwipe_) return;
    // A travel of exactly 8 still counts as a tap; 9 claims the sequence and so cancels the card's
    // click. Once claimed it stays so, even if the finger moves back. The strip already follows
    // smaller movements.
    if (std::abs(x) > kSwipeSlop &&
        drag_->get_sequence_state(drag_->get_current_sequence()) != Gtk::EVENT_SEQUENCE_CLAIMED) {
      drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);  // a swipe, not a tap
    }
    onDragUpdate(x);
  });
  drag_->signal_drag_end().connect([this](double x, double) {
    if (canSwipe_) onDragEnd(x);
  });
}

// The sign gives the direction and the size gives the width. For an active product, -40 shows
// "Archive" in a strip 40 wide after the card; for an inactive one, 30 shows "Un-86" in front of
// it.
void ProductListRow::onDragUpdate(double offsetX) {
  if (offsetX == 0) {
    swipeArea_.set_reveal_child(false);
    return;
  }
  const bool towardsEnd = offsetX > 0;
  const bool active = entry_.product.isActive;
  swipeHint_.set_text(towardsEnd ? (active ? "86" : "Un-86") : (active ? "Archive" : "Restore"));
  swipeIcon_.set_from_icon_name(towardsEnd ? toggleIcon(active) : archiveIcon(active),
                                Gtk::ICON_SIZE_BUTTON);
  swipeContent_.set_halign(towardsEnd ? Gtk::ALIGN_START : Gtk::ALIGN_END);
  layers_.reorder_child(swipeArea_, towardsEnd ? 0 : 1);
  // This is a minimum, so the strip is wider than the travel while its icon and text need more
  // room.
  background_.set_size_request(static_cast<int>(std::abs(offsetX)), -1);
  // Styled only while it shows: at rest the strip has no room for its padding.
  setStyleClass(background_, "product-swipe", true);
  // The finger can change direction within one drag, so each update sets one class and clears the
  // other.
  setStyleClass(background_, "product-swipe-toggle", towardsEnd);
  setStyleClass(background_, "product-swipe-archive", !towardsEnd);
  swipeArea_.set_reveal_child(true);
}

// The strip is reset first, so the callback meets the row at rest. Both limits are inclusive: 96
// and -96 act, 95 does not. The strip's look plays no part in the decision.
void ProductListRow::onDragEnd(double offsetX) {
  swipeArea_.set_reveal_child(false);
  background_.set_size_request(-1, -1);
  setStyleClass(background_, "product-swipe", false);
  if (offsetX >= kSwipeThreshold) swipe(true);
  if (offsetX <= -kSwipeThreshold) swipe(false);
}

// The permission is tested here as well because this method is public and can be called without a
// drag.
void ProductListRow::swipe(bool towardsEnd) {
  if (canSwipe_ && actions_.swiped) actions_.swiped(entry_, towardsEnd);
}

// Unlike swipe(), this does not look at canSwipe_, so a row that cannot be swiped still offers its
// actions.
void ProductListRow::longPress() {
  if (actions_.showActions) actions_.showActions(entry_, *this);
}

}  // namespace morvane
