/*
 * Builds the grouped payment buttons once and afterwards changes just their state. The constructor
 * walks paymentMethods(), opening a heading and a row at the first method of each group, and
 * records every button by id. Clicks report the id to the callback without marking anything here;
 * the owner calls update() to show the selection and which methods can be used.
 */
#include "app/ui/widgets/pos/payment_method_selector.h"

#include <fmt/format.h>

#include <utility>

#include "app/models/payment_state.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {

PaymentMethodSelector::PaymentMethodSelector(const std::string& vertical,
                                             std::function<void(const std::string&)> onSelected)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), onSelected_(std::move(onSelected)) {
  set_name("payment-method-selector");
  std::vector<std::string_view> groups;
  std::map<std::string_view, Gtk::Box*> rows;
  for (const PaymentMethodInfo& method : paymentMethods()) {
    // A skipped method gets no button, no heading and no entry in the members, so update() and
    // methodIds() do not know it either.
    if (method.group == "HOUSE ACCOUNT" && vertical != "hotel") continue;
    if (!rows.count(method.group)) {
      auto* heading = Gtk::make_managed<Gtk::Label>(std::string(method.group));
      // The index counts the headings made so far, so a group left out leaves no gap in the names.
      heading->set_name(fmt::format("payment-group-{}", groups.size()));
      heading->set_xalign(0);
      heading->get_style_context()->add_class("label-small");
      pack_start(*heading, Gtk::PACK_SHRINK);
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      row->set_homogeneous(true);
      pack_start(*row, Gtk::PACK_SHRINK);
      rows[method.group] = row;
      groups.push_back(method.group);
    }
    const std::string id(method.id);
    auto* button = Gtk::make_managed<Gtk::Button>();
    nameWidget(*button, "payment-method-" + id, std::string(method.label));
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    AppIcons::show(*icon, std::string(method.icon), 16, Color{method.color});
    auto* label = Gtk::make_managed<Gtk::Label>(std::string(method.label));
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    content->pack_start(*icon, Gtk::PACK_SHRINK);
    content->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    button->add(*content);
    button->get_style_context()->add_class("outlined");
    const Color color{method.color};
    // Each button has its own rule because the selected look uses the method's colour: full for
    // border and text, at 0.15 opacity behind them.
    AppTheme::paint(*button, fmt::format("button.selected {{ border-color: {}; background-color: "
                                         "{}; color: {}; }} button:disabled {{ opacity: 0.4; }}",
                                         color.css(), color.withOpacity(0.15).css(), color.css()));
    button->signal_clicked().connect([this, id] { onSelected_(id); });
    rows[method.group]->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    buttons_[id] = button;
    order_.push_back(id);
  }
  show_all_children();
}

// Offline and nothing due combine: a room charge needs both a connection and an amount, while cash
// stays usable in every case. An id without a button leaves none marked as selected.
void PaymentMethodSelector::update(const std::string& selectedMethod, bool offline,
                                   bool nothingDue) {
  for (const auto& [id, button] : buttons_) {
    // A room charge of nothing would still put the order's lines on a guest's folio.
    button->set_sensitive((!offline || id == "cash") && !(nothingDue && id == "charge_to_room"));
    setStyleClass(*button, "selected", id == selectedMethod);
  }
}

// Kept beside the button map because the map sorts by id, while this list follows
// paymentMethods().
std::vector<std::string> PaymentMethodSelector::methodIds() const { return order_; }

}  // namespace morvane
