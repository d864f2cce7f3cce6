/*
 * Shows the customer one of three pages held in a stack: a welcome with a clock, the current
 * order, or a thank-you with the total. The constructor builds all three once, and show() then
 * picks the page and refills its labels from the display data. Mapping the screen runs start(),
 * which starts the clock, subscribes and connects; unmapping or destroying it runs stop(), which
 * undoes this. The subscription doubles as the flag that tells whether the screen is running.
 */
#include "app/ui/screens/customer_display/customer_display_screen.h"

#include <fmt/format.h>

#include <utility>

#include "app/core/task.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/customer_display/customer_display_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// Doubled braces come out as single ones in the CSS; the numbered fields pick colours by their
// place in the argument list, so {2} is the success colour and {6} the surface. Insert a new
// colour at the end, or the later numbers shift. The "connected" rule beats the plain dot rule
// because it names two classes.
std::string displayCss() {
  return fmt::format(
      ".customer-display {{ background-color: {0}; }}\n"
      ".cd-dot {{ min-width: 10px; min-height: 10px; border-radius: 5px; "
      "background-color: {1}; }}\n"
      ".cd-dot.connected {{ background-color: {2}; }}\n"
      ".cd-business {{ font-size: 44px; font-weight: 700; color: {3}; }}\n"
      ".cd-welcome {{ font-size: 24px; color: {4}; }}\n"
      ".cd-mono {{ font-family: \"DejaVu Sans Mono\", monospace; font-weight: 700; color: {5}; }}\n"
      ".cd-clock {{ font-size: 56px; }}\n"
      ".cd-header {{ background-color: {6}; padding: 18px 24px; font-size: 24px; "
      "font-weight: 700; color: {3}; }}\n"
      ".cd-row {{ padding: 12px 24px; font-size: 20px; color: {3}; }}\n"
      ".cd-qty {{ background-color: {7}; border-radius: 6px; min-width: 36px; min-height: 36px; "
      "font-weight: 700; }}\n"
      ".cd-unit {{ color: {4}; }}\n"
      ".cd-name {{ font-weight: 500; }}\n"
      ".cd-caption {{ color: {4}; }}\n"
      ".cd-totals {{ background-color: {6}; padding: 16px 24px; font-size: 20px; color: {3}; }}\n"
      ".cd-discount {{ color: {2}; }}\n"
      ".cd-grand {{ font-size: 36px; }}\n"
      ".cd-thanks {{ font-size: 48px; font-weight: 700; color: {3}; }}\n"
      ".cd-thanks-total {{ font-size: 36px; }}\n"
      ".cd-check {{ color: {2}; }}\n"
      "button.cd-back {{ background-image: none; background-color: {6}; border: none; "
      "border-radius: 20px; color: {3}; }}\n",
      AppColors::scaffold.css(), AppColors::error.css(), AppColors::success.css(),
      AppColors::textPrimary.css(), AppColors::textSecondary.css(), AppColors::primary.css(),
      AppColors::surface.css(), AppColors::surfaceVariant.css());
}

// The label is managed and has no parent yet: the caller must pack it, and the container then owns
// it.
Gtk::Label& styled(const Glib::ustring& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  return *label;
}

void addClass(Gtk::Widget& widget, const char* cssClass) {
  widget.get_style_context()->add_class(cssClass);
}

// A totals row: the caption on the left, the amount on the right.
Gtk::Box& totalsRow(Gtk::Box& row, const char* caption, Gtk::Label& amount) {
  row.set_orientation(Gtk::ORIENTATION_HORIZONTAL);
  row.pack_start(styled(caption, "cd-caption"), Gtk::PACK_SHRINK);
  amount.set_xalign(1);
  row.pack_end(amount, Gtk::PACK_SHRINK);
  return row;
}

// A label measures itself and has the screen laid out again at every new text, even an equal one:
// a cart update of many lines rewrites only what changed.
void refill(Gtk::Label& label, const std::string& text) {
  // raw() compares the bytes; comparing two Glib::ustring values would follow the locale's
  // collation instead.
  if (label.get_text().raw() != text) label.set_text(text);
}

}  // namespace

CustomerDisplayScreen::CustomerDisplayScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      display_(context.container.read(customerDisplayProvider)),
      clock_(*context.container.read(clockProvider)) {
  set_name("customer-display-screen");
  AppTheme::installSheet(*this, "customer-display", displayCss);
  addClass(*this, "customer-display");

  // These names are the keys that show() passes to set_visible_child, so both places must agree.
  views_.add(buildIdle(), "idle");
  views_.add(buildOrder(), "order");
  views_.add(buildThanks(), "thankYou");
  overlay_.add(views_);

  nameWidget(back_, "customer-display-back", "Back to dashboard");
  back_.set_tooltip_text("Back to dashboard");
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  addClass(back_, "cd-back");
  back_.set_halign(Gtk::ALIGN_START);
  back_.set_valign(Gtk::ALIGN_START);
  back_.set_margin_start(16);
  back_.set_margin_top(16);
  back_.signal_clicked().connect([this] { context_.router.back(); });
  overlay_.add_overlay(back_);

  nameWidget(dot_, "customer-display-dot", "Connection");
  addClass(dot_, "cd-dot");
  dot_.set_size_request(10, 10);
  dot_.set_halign(Gtk::ALIGN_END);
  dot_.set_valign(Gtk::ALIGN_START);
  dot_.set_margin_end(16);
  dot_.set_margin_top(16);
  overlay_.add_overlay(dot_);
  // Lets clicks on the dot reach whatever lies beneath it.
  overlay_.set_overlay_pass_through(dot_, true);
  pack_start(overlay_, Gtk::PACK_EXPAND_WIDGET);

  show_all_children();
  // Has to follow show_all_children, which would reveal the tax and discount rows that show()
  // hides. GtkStack also needs a child to be visible before it can switch to it.
  show(display_->state());
  // The display follows the channel while it is on screen: from the moment it is drawn (the
  // customer sees the welcome at once) until it leaves the router, which may keep the widget.
  signal_map().connect([this] { start(); });
  signal_unmap().connect([this] { stop(); });
}

// Covers a screen destroyed while still running; after an unmap, stop() finds no active
// subscription and returns.
CustomerDisplayScreen::~CustomerDisplayScreen() { stop(); }

void CustomerDisplayScreen::start() {
  if (changes_.active()) return;
  // Fills the clock at once, as the timer's first tick is a second away.
  tick();
  clockTimer_ = Timer::periodic(clock_, std::chrono::seconds(1), [this] { tick(); });
  changes_ = display_->listen([this](const CustomerDisplayData& data) { show(data); });
  // Catches up with changes missed while unmapped. Subscribing comes before connecting, so that
  // changes made by the connection reach show().
  show(display_->state());
  spawn(display_->connect(), "customer display connect");
}

void CustomerDisplayScreen::stop() {
  // Together with the check in start(), this pairs each connect with one disconnect, however often
  // the two are called.
  if (!changes_.active()) return;
  // Cancelled first, so that a state change caused by disconnecting no longer redraws this screen.
  changes_.cancel();
  clockTimer_.stop();
  display_->disconnect();
}

Gtk::Widget& CustomerDisplayScreen::buildIdle() {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  page->set_valign(Gtk::ALIGN_CENTER);
  page->set_halign(Gtk::ALIGN_CENTER);
  // Read once, while the page is built: a later change of the business name does not reach this
  // label. A missing or empty name falls back to the fixed one.
  const auto& auth = context_.container.read(authProvider)->state();
  const std::string name = auth.businessName && !auth.businessName->empty() ? *auth.businessName
                                                                             : "Morvane";
  business_.set_text(name);
  business_.set_name("customer-display-business");
  business_.set_line_wrap(true);
  business_.set_justify(Gtk::JUSTIFY_CENTER);
  business_.set_max_width_chars(30);
  addClass(business_, "cd-business");
  page->pack_start(business_, Gtk::PACK_SHRINK);
  page->pack_start(styled("Welcome", "cd-welcome"), Gtk::PACK_SHRINK);
  clockText_.set_name("customer-display-clock");
  addClass(clockText_, "cd-mono");
  addClass(clockText_, "cd-clock");
  clockText_.set_margin_top(12);
  page->pack_start(clockText_, Gtk::PACK_SHRINK);
  return *page;
}

Gtk::Widget& CustomerDisplayScreen::buildOrder() {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto& header = styled("Your Order", "cd-header");
  header.set_xalign(0.5);
  page->pack_start(header, Gtk::PACK_SHRINK);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no sideways scrolling, long item names have to wrap within the page's width; only the
  // height scrolls.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  items_.set_name("customer-display-items");
  items_.set_valign(Gtk::ALIGN_START);
  scroll->add(items_);
  page->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

  auto* totals = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  addClass(*totals, "cd-totals");
  subtotal_.set_name("customer-display-subtotal");
  tax_.set_name("customer-display-tax");
  discount_.set_name("customer-display-discount");
  addClass(discount_, "cd-discount");
  // The tax and discount rows are members because show() hides them when there is nothing to list;
  // the subtotal row stays visible and can be local.
  taxRow_.set_name("customer-display-tax-row");
  discountRow_.set_name("customer-display-discount-row");
  auto* subtotalRow = Gtk::make_managed<Gtk::Box>();
  totals->pack_start(totalsRow(*subtotalRow, "Subtotal", subtotal_), Gtk::PACK_SHRINK);
  totals->pack_start(totalsRow(taxRow_, "Tax", tax_), Gtk::PACK_SHRINK);
  totals->pack_start(totalsRow(discountRow_, "Discount", discount_), Gtk::PACK_SHRINK);
  totals->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  total_.set_name("customer-display-total");
  addClass(total_, "cd-mono");
  addClass(total_, "cd-grand");
  auto* totalRow = Gtk::make_managed<Gtk::Box>();
  auto& caption = styled("Total", "cd-grand");
  totalRow->pack_start(caption, Gtk::PACK_SHRINK);
  totalRow->pack_end(total_, Gtk::PACK_SHRINK);
  totals->pack_start(*totalRow, Gtk::PACK_SHRINK);
  page->pack_start(*totals, Gtk::PACK_SHRINK);
  return *page;
}

Gtk::Widget& CustomerDisplayScreen::buildThanks() {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  page->set_valign(Gtk::ALIGN_CENTER);
  page->set_halign(Gtk::ALIGN_CENTER);
  auto* check = Gtk::make_managed<Gtk::Image>();
  AppIcons::show(*check, AppIcons::kTickCircle, 96, AppColors::success);
  check->set_name("customer-display-thanks-icon");
  addClass(*check, "cd-check");
  page->pack_start(*check, Gtk::PACK_SHRINK);
  page->pack_start(styled("Thank You!", "cd-thanks"), Gtk::PACK_SHRINK);
  thanksTotal_.set_name("customer-display-thanks-total");
  addClass(thanksTotal_, "cd-mono");
  addClass(thanksTotal_, "cd-thanks-total");
  page->pack_start(thanksTotal_, Gtk::PACK_SHRINK);
  return *page;
}

void CustomerDisplayScreen::tick() { clockText_.set_text(displayClockText(clock_.now())); }

void CustomerDisplayScreen::show(const CustomerDisplayData& data) {
  // The connection flag comes from the notifier, not from `data`, so it is refreshed on every
  // call, whichever page is up.
  setStyleClass(dot_, "connected", display_->connected());
  switch (data.state) {
    case DisplayState::idle:
      views_.set_visible_child("idle");
      break;
    case DisplayState::order:
      // The page is filled before the stack switches to it, so an earlier order's figures do not
      // show first.
      showLines(data);
      refill(subtotal_, Formatters::currency(data.subtotal));
      refill(tax_, Formatters::currency(data.taxTotal));
      taxRow_.set_visible(data.taxTotal > 0);
      // The discount is held as a positive amount and shown negated: 5 is formatted as -5 and its
      // row appears, while 0 hides the row.
      refill(discount_, Formatters::currency(-data.discountTotal));
      discountRow_.set_visible(data.discountTotal > 0);
      refill(total_, Formatters::currency(data.total));
      views_.set_visible_child("order");
      break;
    case DisplayState::thankYou:
      thanksTotal_.set_text(Formatters::currency(data.total));
      views_.set_visible_child("thankYou");
      break;
  }
}

// Rows are kept and refilled: a cart that grows by one line redraws that line only.
void CustomerDisplayScreen::showLines(const CustomerDisplayData& data) {
  for (std::size_t i = 0; i < data.items.size(); ++i) {
    const CustomerDisplayLine shown = customerDisplayLine(data.items[i]);
    Line& row = line(i);
    refill(*row.quantity, std::to_string(shown.quantity));
    refill(*row.name, shown.name);
    refill(*row.unit, Formatters::currency(shown.unitPrice));
    refill(*row.total, Formatters::currency(shown.lineTotal));
    row.row->show();
    // The divider sits above its row, so the first row goes without one.
    row.divider->set_visible(i > 0);
  }
  // Rows left over from a longer cart are hidden, not removed: with five rows built and three
  // items, rows 0 to 2 are refilled and rows 3 and 4 hidden.
  for (std::size_t i = data.items.size(); i < lines_.size(); ++i) {
    lines_[i].row->hide();
    lines_[i].divider->hide();
  }
}

CustomerDisplayScreen::Line& CustomerDisplayScreen::line(std::size_t index) {
  // Builds rows up to the index asked for: with none yet, index 2 makes rows 0, 1 and 2. Widget
  // names carry the zero-based number, which stays with the row as its content changes.
  while (lines_.size() <= index) {
    const std::string n = std::to_string(lines_.size());
    Line made{};
    made.divider = Gtk::make_managed<Gtk::Separator>();
    made.row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    addClass(*made.row, "cd-row");
    made.quantity = &styled("", "cd-qty");
    made.quantity->set_name("customer-display-qty-" + n);
    made.name = &styled("", "cd-name");
    made.name->set_name("customer-display-name-" + n);
    made.name->set_xalign(0);
    made.name->set_line_wrap(true);
    // Breaks inside a word if need be, so a long name cannot push the prices off the page.
    made.name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    made.unit = &styled("", "cd-unit");
    made.unit->set_name("customer-display-unit-" + n);
    made.total = &styled("", "cd-mono");
    made.total->set_name("customer-display-line-" + n);
    made.row->pack_start(*made.quantity, Gtk::PACK_SHRINK);
    made.row->pack_start(*made.name, Gtk::PACK_EXPAND_WIDGET);
    made.row->pack_start(*made.unit, Gtk::PACK_SHRINK);
    made.row->pack_start(*made.total, Gtk::PACK_SHRINK);
    items_.pack_start(*made.divider, Gtk::PACK_SHRINK);
    items_.pack_start(*made.row, Gtk::PACK_SHRINK);
    // Rows made after the constructor's show_all_children start hidden, so they are shown here;
    // the divider is left to showLines.
    made.row->show_all();
    // Copies only the pointers; the widgets are managed and belong to items_.
    lines_.push_back(made);
  }
  return lines_[index];
}

}  // namespace morvane
