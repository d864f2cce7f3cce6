#include "app/ui/widgets/catalog/product_list_row.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

constexpr Color kBlue{0xFF3B82F6};

Color pillColor(const std::string& pill) {
  if (pill == "NEW") return kBlue;
  if (pill == "CONFLICT") return AppColors::error;
  if (pill == "86'D") return AppColors::textMuted;
  return AppColors::warning;
}

}  // namespace

std::vector<std::string> ProductListRow::pills(const CatalogProductEntry& entry) {
  std::vector<std::string> pills;
  if (entry.isNew) pills.push_back("NEW");
  if (entry.conflictOp) pills.push_back("CONFLICT");
  if (entry.pendingOp)
    pills.push_back(entry.pendingOp->status == "failed" ? "SYNC FAILED" : "PENDING");
  if (!entry.product.isActive) pills.push_back("86'D");
  return pills;
}

std::string ProductListRow::subLine(const Product& product) {
  std::vector<std::string> parts;
  if (product.alternateName && !product.alternateName->empty())
    parts.push_back(*product.alternateName);
  if (product.sku && !product.sku->empty()) parts.push_back("SKU " + *product.sku);
  if (product.stockQuantity) parts.push_back(fmt::format("Stock {}", *product.stockQuantity));
  if (parts.empty()) return "—";
  return fmt::format("{}", fmt::join(parts, "  ·  "));
}

ProductListRow::ProductListRow(const CatalogProductEntry& entry, bool canSwipe, Actions actions)
    : canSwipe_(canSwipe), active_(entry.product.isActive), actions_(std::move(actions)) {
  if (canSwipe_) set_name("products-row-" + entry.product.id);
  // The card is the overlay's main child, which gives the row its size (an overlay is as tall as
  // its main child, whatever lies over it). The swipe's colour and words fill the strip the card
  // leaves as it slides aside.
  buildSwipeBackground();
  buildCard(entry);
  layers_.add(card_);
  layers_.add_overlay(swipeArea_);
  // The strip only shows the swipe; a press goes to the card beneath it.
  layers_.set_overlay_pass_through(swipeArea_, true);
  add(layers_);
  installGestures();
  show_all_children();
}

void ProductListRow::buildSwipeBackground() {
  swipeHint_.set_name("products-swipe-hint");
  swipeIcon_.set_name("products-swipe-icon");
  swipeContent_.pack_start(swipeIcon_, Gtk::PACK_SHRINK);
  swipeContent_.pack_start(swipeHint_, Gtk::PACK_SHRINK);
  background_.pack_start(swipeContent_, Gtk::PACK_EXPAND_WIDGET);
  holdOptionalPart(swipeArea_, background_);  // uncovered only while swiped
}

void ProductListRow::buildCard(const CatalogProductEntry& entry) {
  const Product& product = entry.product;
  nameWidget(card_, "products-open-" + product.id, product.name);
  card_.set_relief(Gtk::RELIEF_NONE);
  AppTheme::paint(card_, fmt::format("button {{ background-image: none; background-color: {}; "
                                     "border: 1px solid {}; border-radius: 10px; padding: 10px; }}",
                                     AppColors::surface.css(),
                                     entry.isNew ? kBlue.css() : AppColors::border.css()));
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* sub = Gtk::make_managed<Gtk::Label>(subLine(product));
  sub->set_name("products-subline");
  sub->set_xalign(0);
  sub->set_ellipsize(Pango::ELLIPSIZE_END);
  AppTheme::paint(
      *sub, fmt::format("label {{ color: {}; font-size: 12px; }}", AppColors::textSecondary.css()));
  text->pack_start(titleLine(entry), Gtk::PACK_SHRINK);
  text->pack_start(*sub, Gtk::PACK_SHRINK);
  auto* price = Gtk::make_managed<Gtk::Label>(Formatters::currency(product.price));
  price->set_name("products-price");
  AppTheme::paint(*price, fmt::format("label {{ font-family: monospace; color: {}; }}",
                                      active_ ? AppColors::textPrimary.css()
                                              : AppColors::textMuted.css()));
  content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  content->pack_end(*price, Gtk::PACK_SHRINK);
  card_.add(*content);
  card_.signal_clicked().connect([this] { actions_.open(); });
}

// The name, then the pills; a conflict's pill is a button that opens its review.
Gtk::Widget& ProductListRow::titleLine(const CatalogProductEntry& entry) {
  const Product& product = entry.product;
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* name = Gtk::make_managed<Gtk::Label>(product.name);
  name->set_name("products-name");
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_xalign(0);
  AppTheme::paint(*name, active_ ? std::string("label { font-weight: bold; }")
                                 : fmt::format("label {{ color: {}; text-decoration-line: "
                                               "line-through; }}",
                                               AppColors::textMuted.css()));
  first->pack_start(*name, Gtk::PACK_SHRINK);
  for (const std::string& pill : pills(entry)) {
    const Color color = pillColor(pill);
    Gtk::Widget* widget;
    if (pill == "CONFLICT") {
      auto* button = Gtk::make_managed<Gtk::Button>(pill);
      nameWidget(*button, "products-conflict-" + product.id, "Review conflict");
      button->signal_clicked().connect([this] { actions_.showConflict(); });
      widget = button;
    } else {
      auto* label = Gtk::make_managed<Gtk::Label>(pill);
      label->set_name("products-pill");
      widget = label;
    }
    AppTheme::paint(*widget, fmt::format("* {{ background-image: none; background-color: {}; "
                                         "color: {}; border-radius: 6px; padding: 1px 6px; "
                                         "font-size: 10px; font-weight: bold; min-height: 0; }}",
                                         color.withOpacity(0.2).css(), color.css()));
    first->pack_start(*widget, Gtk::PACK_SHRINK);
  }
  return *first;
}

void ProductListRow::installGestures() {
  hold_ = Gtk::GestureLongPress::create(card_);
  hold_->signal_pressed().connect([this](double, double) { longPress(); });
  if (canSwipe_) {
    drag_ = Gtk::GestureDrag::create(*this);
    drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
    drag_->signal_drag_update().connect([this](double x, double) { onDragUpdate(x); });
    drag_->signal_drag_end().connect([this](double x, double) { onDragEnd(x); });
  }
}

void ProductListRow::onDragUpdate(double offsetX) {
  if (offsetX == 0) {
    swipeArea_.set_reveal_child(false);
    return;
  }
  const bool towardsEnd = offsetX > 0;
  swipeHint_.set_text(towardsEnd ? (active_ ? "86" : "Un-86") : (active_ ? "Archive" : "Restore"));
  swipeIcon_.set_from_icon_name(towardsEnd ? toggleIcon(active_) : archiveIcon(active_),
                                Gtk::ICON_SIZE_BUTTON);
  swipeContent_.set_halign(towardsEnd ? Gtk::ALIGN_START : Gtk::ALIGN_END);
  swipeArea_.set_halign(towardsEnd ? Gtk::ALIGN_START : Gtk::ALIGN_END);
  background_.set_size_request(static_cast<int>(std::abs(offsetX)), -1);
  AppTheme::paint(background_,
                  fmt::format("box {{ background-color: {}; border-radius: 10px; "
                              "padding: 0 16px; }}",
                              towardsEnd ? AppColors::warning.css() : AppColors::error.css()));
  swipeArea_.set_reveal_child(true);
  card_.set_margin_start(towardsEnd ? static_cast<int>(offsetX) : 0);
  card_.set_margin_end(towardsEnd ? 0 : static_cast<int>(-offsetX));
}

void ProductListRow::onDragEnd(double offsetX) {
  card_.set_margin_start(0);
  card_.set_margin_end(0);
  swipeArea_.set_reveal_child(false);
  if (offsetX >= kSwipeThreshold) swipe(true);
  if (offsetX <= -kSwipeThreshold) swipe(false);
}

void ProductListRow::swipe(bool towardsEnd) {
  if (canSwipe_) actions_.swiped(towardsEnd);
}

void ProductListRow::longPress() { actions_.showActions(); }

}  // namespace morvane
