/*
 * Draws one delivery order as a styled card and reports button presses through the callback given
 * at construction. The card keeps its own copy of the order and a sending flag; build() makes the
 * contents anew from these two, and the constructor, update() and setSending() call it when either
 * is set or changed. The style sheet and build() have to agree on class names, as the badge and
 * main button get their colours from a class made of the platform's key or the order's status.
 */
#include "app/ui/screens/delivery/delivery_order_card.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/json_fields.h"

namespace morvane {
namespace {

using Json = nlohmann::json;

// Doubled braces are fmt's escape for the braces of CSS; single ones take the colours by index, so
// {3} serves both the number and the detail lines.
std::string cardCss() {
  std::string css = fmt::format(
      ".delivery-card {{ background-color: {0}; border-radius: 12px; border: 1px solid {1}; "
      "padding: 12px 14px; }}\n"
      ".delivery-badge {{ border-radius: 6px; padding: 2px 8px; font-size: 12px; "
      "font-weight: 700; color: white; }}\n"
      ".delivery-customer {{ font-weight: 700; font-size: 16px; color: {2}; }}\n"
      ".delivery-number {{ font-family: \"DejaVu Sans Mono\", monospace; color: {3}; }}\n"
      ".delivery-detail {{ color: {3}; }}\n"
      ".delivery-notes {{ color: {4}; font-style: italic; }}\n"
      "button.delivery-main {{ background-image: none; border: none; border-radius: 8px; "
      "color: white; font-weight: 600; padding: 8px; }}\n"
      "button.delivery-cancel {{ background-image: none; background-color: transparent; "
      "border: none; color: {5}; }}\n",
      AppColors::surface.css(), AppColors::border.withOpacity(0.4).css(),
      AppColors::textPrimary.css(), AppColors::textSecondary.css(), AppColors::warning.css(),
      AppColors::error.css());
  for (const DeliveryPlatform& platform : deliveryPlatforms()) {
    css += fmt::format(".delivery-badge.platform-{} {{ background-color: {}; }}\n", platform.key,
                       platform.color.css());
  }
  // A status listed here needs a next step, since the optional is dereferenced directly. build()
  // gives the main button the class "step-" plus the status, so a new status with a next step
  // needs an entry here to get its colour.
  for (const char* status : {"pending", "confirmed", "preparing", "ready"}) {
    css += fmt::format("button.delivery-main.step-{} {{ background-color: {}; }}\n", status,
                       deliveryNextStep(status)->color.css());
  }
  return css;
}

Gtk::Label& label(const std::string& text, const std::string& name, const char* cssClass) {
  auto* made = Gtk::make_managed<Gtk::Label>(text);
  made->set_name(name);
  made->set_xalign(0);
  made->get_style_context()->add_class(cssClass);
  return *made;
}

}  // namespace

// build() shows the contents but not the card itself, so the owner has to show the card.
DeliveryOrderCard::DeliveryOrderCard(const Json& order, OnAction onAction)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), order_(order), onAction_(std::move(onAction)) {
  AppTheme::installSheet(*this, "delivery-card", cardCss);
  get_style_context()->add_class("delivery-card");
  pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
  build();
}

// The whole JSON is compared, so an unchanged order keeps its widgets. sending_ is left alone: a
// change that arrives while a step is out redraws the buttons still insensitive.
void DeliveryOrderCard::update(const Json& order) {
  if (order == order_) return;
  order_ = order;
  build();
}

void DeliveryOrderCard::setSending(bool sending) {
  if (sending == sending_) return;
  sending_ = sending;
  build();
}

void DeliveryOrderCard::build() {
  // Deleted, not removed: gtkmm keeps a managed widget that leaves its container alive.
  for (Gtk::Widget* child : content_.get_children()) delete child;
  const std::string id = deliveryOrderId(order_);
  set_name("delivery-card-" + id);
  PressSettle::subject(*this, "order " + id);

  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const DeliveryPlatform& platform = deliveryPlatformOf(order_);
  auto& badge = label(platform.badge, "delivery-badge-" + id, "delivery-badge");
  badge.get_style_context()->add_class(std::string("platform-") + platform.key);
  badge.set_valign(Gtk::ALIGN_CENTER);
  first->pack_start(badge, Gtk::PACK_SHRINK);
  // A customer_info that is absent or not an object becomes an empty object, so the lookups of
  // name and phone below simply find nothing.
  const auto info = order_.find("customer_info");
  const Json customer = info != order_.end() && info->is_object() ? *info : Json::object();
  const auto name = customer.find("name");
  auto& customerName =
      label(name != customer.end() && name->is_string() ? name->get<std::string>() : "Customer",
            "delivery-customer-" + id, "delivery-customer");
  mayBeCut(customerName);
  first->pack_start(customerName, Gtk::PACK_EXPAND_WIDGET);
  const std::string number = jsonText(order_, "txn_number").value_or("");
  if (!number.empty()) {
    first->pack_end(label(number, "delivery-number-" + id, "delivery-number"), Gtk::PACK_SHRINK);
  }
  content_.pack_start(*first, Gtk::PACK_SHRINK);

  const std::string phone = jsonText(customer, "phone").value_or("");
  if (!phone.empty()) {
    content_.pack_start(label(phone, "delivery-phone-" + id, "delivery-detail"), Gtk::PACK_SHRINK);
  }
  const double fee = deliveryFee(order_);
  if (fee > 0) {
    // std::round takes halves away from zero, so 1500.5 is shown as 1501, where formatting alone
    // could round the tie to 1500.
    const std::string text = fmt::format("Delivery fee: {:.0f} MMK", std::round(fee));
    content_.pack_start(label(text, "delivery-fee-" + id, "delivery-detail"), Gtk::PACK_SHRINK);
  }
  const std::string notes = jsonText(order_, "notes").value_or("");
  if (!notes.empty()) {
    auto& shown = label(notes, "delivery-notes-" + id, "delivery-notes");
    // GTK applies the limit of two lines when the label both wraps and ellipsizes. WRAP_WORD_CHAR
    // also breaks inside a word too long for the line, so a note without spaces still fits the
    // card.
    shown.set_line_wrap(true);
    shown.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    shown.set_lines(2);
    mayBeCut(shown);
    content_.pack_start(shown, Gtk::PACK_SHRINK);
  }

  const std::string status = deliveryOrderStatus(order_);
  // A status without a next step gets neither button, so such an order cannot be cancelled from
  // the card either.
  if (const std::optional<DeliveryStep> step = deliveryNextStep(status)) {
    auto* main = Gtk::make_managed<Gtk::Button>(sending_ ? "Sending…" : step->label);
    nameWidget(*main, "delivery-action-" + id, step->label);
    main->set_sensitive(!sending_);
    PressSettle::kind(*main, PressKind::Commits);
    main->get_style_context()->add_class("delivery-main");
    main->get_style_context()->add_class("step-" + status);
    main->set_margin_top(6);
    // Copied because step ends with this if block, while the handler lives as long as the button.
    // order_ is read at the press and passed by reference, so a receiver that waits must first
    // copy what it needs.
    const DeliveryAction action = step->action;
    main->signal_clicked().connect([this, action] { onAction_(order_, action); });
    content_.pack_start(*main, Gtk::PACK_SHRINK);
    auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel Order");
    nameWidget(*cancel, "delivery-cancel-" + id, "Cancel Order");
    cancel->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
    cancel->set_always_show_image(true);
    cancel->get_style_context()->add_class("delivery-cancel");
    cancel->set_sensitive(!sending_);
    cancel->signal_clicked().connect([this] { onAction_(order_, DeliveryAction::cancel); });
    content_.pack_start(*cancel, Gtk::PACK_SHRINK);
  }
  content_.show_all();
}

}  // namespace morvane
