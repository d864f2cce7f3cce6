// The cart panel's sheets: bill discount, split bill, and the texts of the held orders, tabs,
// edit order and customer rows.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/providers/sales/discount_ceiling_provider.h"
#include "app/ui/screens/pos/tabs_screen.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/pos/cart_actions.h"
#include "app/ui/widgets/pos/customer_search_panel.h"
#include "app/ui/widgets/pos/discount_panel.h"
#include "app/ui/widgets/pos/edit_order_panel.h"
#include "app/ui/widgets/pos/held_orders_panel.h"
#include "app/ui/widgets/pos/split_bill_panel.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::click;
using testing::findAs;
using testing::findByName;
using testing::pump;
using testing::hex;
using testing::near;
using testing::pixelAt;

// Each row puts one entry through four checks: whether it is over the ceiling, the previewed
// amount, whether it can be applied, and the refusal text. The comparison is strict, so 20% passes
// a ceiling of 20 while 20.5% does not.
TEST(DiscountEntryTest, CeilingPreviewAndMessage) {
  struct Case {
    const char* type;
    // A fixed amount is judged by its share of the subtotal: 3,000 of 12,000 is 25%, over a
    // ceiling of 20, while 15,000 of 12,000 is 125% and passes a ceiling of 150.
    double value, subtotal, ceiling;
    bool over;
    double preview;
    const char* message;  // when over
    // Money already taken off the lines counts towards the ceiling. In the last row 600 plus 340
    // is 940 off an order of 4,000, which is 23.5%, so a typed 10% is refused although the ceiling
    // is 10.
    double lineDiscounts = 0;
  };
  const Case cases[] = {
      {"percentage", 20, 10000, 20, false, 2000, ""},
      {"percentage", 20.5, 10000, 20, true, 2050,
       "Over the 20% limit — this is 20.5%. The server would refuse the sale."},
      {"fixed", 3000, 12000, 20, true, 3000,
       "Over the 20% limit — this is 25.0%. The server would refuse the sale."},
      {"fixed", 999999, 0, 20, false, 999999, ""},  // an empty bill: never over
      {"percentage", 1, 500, 0, true, 5,
       "Over the 0% limit — this is 1.0%. The server would refuse the sale."},
      {"fixed", 15000, 12000, 150, false, 15000, ""},  // not capped at the subtotal
      {"percentage", 0, 12000, 20, false, 0, ""},
      // 600 off the lines of a 4,000 order and 10% of the 3,400 left: the message names what it
      // counts, not a figure the operator never typed.
      {"percentage", 10, 3400, 10, true, 340,
       "Over the 10% limit — with the line discounts this order is 23.5% off. The server would "
       "refuse the sale.",
       600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.value));
    const DiscountEntry entry{c.type, c.value, c.subtotal, c.ceiling, c.lineDiscounts};
    EXPECT_EQ(entry.exceedsCeiling(), c.over);
    EXPECT_DOUBLE_EQ(entry.previewDiscount(), c.preview);
    // Being under the ceiling is not enough: the row with 0 percent is not over, yet it has
    // nothing to apply, so it must be refused as well.
    EXPECT_EQ(entry.canApply(), c.value > 0 && !c.over);
    if (c.over) EXPECT_EQ(entry.ceilingMessage(), c.message);
  }
  EXPECT_EQ((DiscountEntry{"percentage", 12.5, 8000, 100}.previewLabel()), "12.5% of 8,000 K");
  EXPECT_EQ((DiscountEntry{"fixed", 12.5, 8000, 100}.previewLabel()), "Fixed discount");
}

TEST(CartSheetTextsTest, AgesTitlesAndCounts) {
  const DateTime created = DateTime::local(2026, 3, 1, 10, 0);
  Transaction order;
  order.seqNo = 7;
  order.grandTotal = 12500;
  order.createdAt = created;
  for (const auto& [minutes, age] : std::vector<std::pair<int, std::string>>{
           {59, "59m"}, {60, "1h 0m"}, {125, "2h 5m"}}) {
    // The extra 30 seconds show that a started minute is dropped: 59 minutes and 30 seconds still
    // reads 59m, not 1h 0m.
    const auto now = created.toTimePoint() + std::chrono::minutes(minutes) +
                     std::chrono::seconds(30);
    EXPECT_EQ(HeldOrdersPanel::subtitle(order, now), "12,500 K  ·  " + age + " ago");
    EXPECT_EQ(TabsScreen::subtitle(order, now), "12,500 K  ·  " + age + " open");
  }
  EXPECT_EQ(HeldOrdersPanel::title(order), "Order #7");
  // Received from another terminal: no number of this terminal's, never "Order #0".
  Transaction received = order;
  received.seqNo = 0;
  received.prevHash = "qr-transfer";
  EXPECT_EQ(HeldOrdersPanel::title(received), "Received order");
  order.tabName = "Patio";
  EXPECT_EQ(HeldOrdersPanel::title(order), "Patio");

  EXPECT_EQ(TabsScreen::avatarText(std::string("lee")), "L");
  EXPECT_EQ(TabsScreen::avatarText(std::string("")), "?");
  EXPECT_EQ(TabsScreen::avatarText(std::nullopt), "?");
  EXPECT_EQ(TabsScreen::avatarColour(std::string("Patio")),
            TabsScreen::avatarColour(std::string("Patio")));
  EXPECT_LT(TabsScreen::avatarColour(std::string("Patio")), TabsScreen::kAvatarColours);

  EXPECT_EQ(EditOrderPanel::lineCount(0), "0 lines");
  EXPECT_EQ(EditOrderPanel::lineCount(1), "1 line");
  EXPECT_EQ(EditOrderPanel::lineCount(3), "3 lines");
  // Entries with an empty name or no name are left out together with their separator, so four
  // entries give two names and one comma.
  EXPECT_EQ(EditOrderPanel::modifierSummary(
                R"([{"name":"Large"},{"name":""},{"id":"x"},{"name":"Oat"}])"),
            "Large, Oat");
  // Text that is valid JSON but not a list, and text that does not parse at all, both give an
  // empty summary instead of an exception, so the caller still has something to draw.
  EXPECT_EQ(EditOrderPanel::modifierSummary("{\"name\":\"x\"}"), "");
  EXPECT_EQ(EditOrderPanel::modifierSummary("not json"), "");

  Entity entity;
  // The first letter takes two bytes in UTF-8, so the initial has to be cut and upper-cased by
  // character; taking one byte would yield broken text.
  entity.name = "ána";
  entity.email = "a@x.org";
  EXPECT_EQ(CustomerSearchPanel::initial(entity.name), "Á");
  EXPECT_EQ(CustomerSearchPanel::initial(""), "?");
  EXPECT_EQ(CustomerSearchPanel::detail(entity), "a@x.org");
  entity.phone = "555";
  EXPECT_EQ(CustomerSearchPanel::detail(entity), "555");
}

// ceilingIn turns the state of an asynchronous read into a ceiling: a pending or failed read gives
// a reason in place of a usable limit, and finished data passes through unchanged.
TEST(CartActionCeilingTest, LoadingAndFailedReadsBlockTheDiscount) {
  EXPECT_EQ(ceilingIn(AsyncValue<DiscountCeiling>::loading()).reason,
            "this device is still reading your discount limit");
  EXPECT_EQ(ceilingIn(AsyncValue<DiscountCeiling>::failure(
                                          std::make_exception_ptr(std::runtime_error("x"))))
                .reason,
            "this device could not read your discount limit");
  EXPECT_EQ(ceilingIn(AsyncValue<DiscountCeiling>::data({20, std::nullopt})),
            (DiscountCeiling{20, std::nullopt}));
  EXPECT_EQ(splitPaymentLocation({SplitMode::equal, 3}),
            "/pos/payment?split_mode=equal&split_count=3");
  EXPECT_EQ(splitPaymentLocation({SplitMode::byItem, 2}),
            "/pos/payment?split_mode=byItem&split_count=2");
}

// The fixture shows a panel as a sheet in a real window, so that tests can click by widget name,
// read labels and sample drawn pixels. The panels are managed widgets, owned by their container
// and not by the test.
class CartSheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::install(Gdk::Screen::get_default());
    window.show(host);
  }
  void present(Gtk::Widget& panel) {
    // The sheet runs as a spawned task and nothing here waits for its result, so the pump gives
    // the main loop the turns it needs to show the panel before a test looks for its widgets.
    spawn(showSheet(host, *Gtk::make_managed<Gtk::Box>(), panel, 0.8), "test sheet");
    pump();
  }
  // Both lookups are dereferenced without a check, so they suit only names the present panel is
  // known to contain. For a widget that may be absent, compare the pointer from findByName with
  // null.
  Glib::ustring text(const char* name) { return findAs<Gtk::Label>(host, name)->get_text(); }
  bool sensitive(const char* name) { return findByName(host, name)->get_sensitive(); }

  testing::TestWindow window;
  OverlayHost host;
};

TEST_F(CartSheetsTest, DiscountPanelShowsItsPreviewAndTheCeilingInTheirBoxes) {
  // The three empty optionals stand for a cart without a discount: no type, value or reason. The
  // callbacks do nothing because this test looks at the drawing and the Apply state.
  auto* panel = Gtk::make_managed<DiscountPanel>(
      12000, std::nullopt, std::nullopt, std::nullopt, 20,
      [](std::string, double, std::optional<std::string>) {}, [] {});
  present(*panel);
  // Both widgets exist from the start and are merely unmapped, which is why the checks dereference
  // them and ask for the mapped state.
  EXPECT_FALSE(findByName(host, "discount-preview-amount")->get_mapped());
  EXPECT_FALSE(findByName(host, "discount-ceiling")->get_mapped());
  EXPECT_TRUE(findByName(host, "discount-type-percentage")->get_style_context()->has_class(
      "selected"));
  testing::expectLaidOut(host, "discount panel, nothing typed");

  // The preview coming with the first digit, and the ceiling's refusal, take room kept for them:
  // the reason field and the buttons stay where the next tap is aimed.
  auto* value = findAs<Gtk::Entry>(host, "discount-value");
  testing::expectStillAround(*value, "typed 10", [value] { value->set_text("10"); });
  auto* amount = findByName(host, "discount-preview-amount");
  EXPECT_TRUE(amount->get_mapped());
  EXPECT_EQ(text("discount-preview-amount"), "-1,200 K");
  EXPECT_EQ(text("discount-preview-label"), "10% of 12,000 K");
  EXPECT_TRUE(sensitive("discount-apply"));
  testing::expectLaidOut(host, "discount 10 percent");

  // Letters stay as typed and refuse the figure, saying so in the same kept room; a value the keys
  // spell that is no number ("1 2", "2,5") is refused in the same words, and applies nothing.
  testing::expectStillAround(*value, "typed letters", [value] { value->set_text("ten"); });
  EXPECT_EQ(value->get_text(), "ten");
  EXPECT_EQ(text("discount-ceiling"), kDiscountNotANumber);
  EXPECT_FALSE(sensitive("discount-apply"));
  testing::expectLaidOut(host, "discount typed in letters");
  for (const char* typed : {"1 2", "2,5"}) {
    testing::expectStillAround(*value, std::string("typed ") + typed,
                               [value, typed] { value->set_text(typed); });
    EXPECT_EQ(text("discount-ceiling"), kDiscountNotANumber);
    EXPECT_FALSE(sensitive("discount-apply"));
  }
  testing::expectStillAround(*value, "typed 25, over the ceiling",
                             [value] { value->set_text("25"); });
  EXPECT_TRUE(findByName(host, "discount-preview-amount")->get_mapped());
  auto* box = findByName(host, "discount-ceiling-box");
  ASSERT_TRUE(box->get_mapped());
  EXPECT_EQ(text("discount-ceiling"),
            "Over the 20% limit — this is 25.0%. The server would refuse the sale.");
  EXPECT_FALSE(sensitive("discount-apply"));
  testing::expectLaidOut(host, "discount 25 percent over a ceiling of 20");
  // The box is drawn red: inside it the sheet is tinted towards the error colour.
  const int middle = box->get_allocated_height() / 2;
  // One sample lies 4 pixels inside the left edge of the box and the other 6 pixels outside it at
  // the same height, so their difference is what the box adds to the sheet.
  const Color inside = pixelAt(host, *box, 4, middle);
  const Color sheet = pixelAt(host, *box, -6, middle);
  // Red must rise by more than 12, and blue by less than red. The second check tells a red tint
  // from a box that is merely lighter.
  EXPECT_GT(inside.red() - sheet.red(), 12) << hex(inside) << " on " << hex(sheet);
  EXPECT_LT(inside.blue() - sheet.blue(), inside.red() - sheet.red()) << hex(inside);
  // The selected type is filled with the accent.
  click(host, "discount-type-fixed");
  auto* fixed = findByName(host, "discount-type-fixed");
  EXPECT_TRUE(near(pixelAt(host, *fixed, fixed->get_allocated_width() / 2, 3),
                   AppColors::primary, 8))
      << hex(pixelAt(host, *fixed, fixed->get_allocated_width() / 2, 3));
}

TEST_F(CartSheetsTest, DiscountPanelOpensOnTheCartsDiscountAndHoldsTheCeiling) {
  std::vector<std::string> calls;
  auto* panel = Gtk::make_managed<DiscountPanel>(
      10000, "percentage", 10, "Regular", 20,
      [&](std::string type, double value, std::optional<std::string> reason) {
        // The value is recorded in tenths as a whole number, so 20.5 becomes 205 and the
        // comparison involves no floating-point text.
        calls.push_back(type + ":" + std::to_string(static_cast<int>(value * 10)) + ":" +
                        reason.value_or("none"));
      },
      [&] { calls.push_back("clear"); });
  present(*panel);
  EXPECT_TRUE(findByName(host, "discount-type-percentage")->get_style_context()->has_class(
      "selected"));
  EXPECT_EQ(findAs<Gtk::Entry>(host, "discount-value")->get_text(), "10.0");
  EXPECT_EQ(findAs<Gtk::Entry>(host, "discount-reason")->get_text(), "Regular");
  EXPECT_EQ(text("discount-preview-label"), "10% of 10,000 K");
  EXPECT_EQ(text("discount-preview-amount"), "-1,000 K");
  EXPECT_TRUE(findByName(host, "discount-preview-amount")->get_mapped());
  ASSERT_NE(findByName(host, "discount-clear"), nullptr);

  findAs<Gtk::Entry>(host, "discount-value")->set_text("20.5");
  EXPECT_TRUE(findByName(host, "discount-ceiling")->get_mapped());
  EXPECT_FALSE(sensitive("discount-apply"));
  // The same number read as a fixed amount is 0.2% of the subtotal.
  click(host, "discount-type-fixed");
  EXPECT_FALSE(findByName(host, "discount-ceiling")->get_mapped());
  EXPECT_EQ(text("discount-value-suffix"), "K");
  // A reason made of spaces is handed over as no reason at all, which the recorder writes as none.
  findAs<Gtk::Entry>(host, "discount-reason")->set_text("   ");
  click(host, "discount-apply");
  pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"fixed:205:none"}));
  EXPECT_EQ(host.modalCount(), 0u);

  // Ceiling 0: nothing applies, the present discount can still be cleared; a new discount has
  // no clear button.
  present(*Gtk::make_managed<DiscountPanel>(10000, "fixed", 500, std::nullopt, 0,
                                            [&](auto...) { calls.push_back("apply"); },
                                            [&] { calls.push_back("clear"); }));
  // The present 500 is 5% of 10,000, which is over a ceiling of 0, so Apply is off from the moment
  // the panel opens.
  EXPECT_FALSE(sensitive("discount-apply"));
  click(host, "discount-clear");
  pump();
  EXPECT_EQ(calls.back(), "clear");
  present(*Gtk::make_managed<DiscountPanel>(10000, std::nullopt, std::nullopt, std::nullopt, 20,
                                            [](auto...) {}, [] {}));
  EXPECT_EQ(findByName(host, "discount-clear"), nullptr);
  EXPECT_FALSE(findByName(host, "discount-preview-label")->get_mapped());
}

TEST_F(CartSheetsTest, SplitPanelCountsSeatsAndHandsOverItsChoice) {
  std::vector<CartItem> items{CartItem({"a", "Latte", 300}), CartItem({"b", "Cake", 500})};
  std::optional<SplitResult> chosen;
  // The bill total is passed apart from the items, whose prices add up to 800. The equal split
  // divides the total, so three payers owe 30,000 each.
  present(*Gtk::make_managed<SplitBillPanel>(items, 90000,
                                             [&](SplitResult r) { chosen = r; }));
  EXPECT_EQ(text("split-count"), "2");
  EXPECT_FALSE(sensitive("split-dec"));
  click(host, "split-inc");
  EXPECT_EQ(text("split-each"), "Each pays: 30,000 K");
  // Starting from 3, seven more taps reach 10, the upper end, where the plus button goes
  // insensitive; the lower end is 2.
  for (int i = 0; i < 7; ++i) click(host, "split-inc");
  EXPECT_EQ(text("split-count"), "10");
  EXPECT_FALSE(sensitive("split-inc"));
  for (int i = 0; i < 7; ++i) click(host, "split-dec");
  EXPECT_EQ(findAs<Gtk::Button>(host, "split-submit")->get_label(), "Split into 3");

  // By item: the first line on seat 2, the second stays on seat 1: seat 2 is listed first.
  click(host, "split-mode-byItem");
  // The combo box counts from 0, so entry 1 stands for seat 2.
  findAs<Gtk::ComboBoxText>(host, "split-seat-0")->set_active(1);
  pump();
  auto* totals = findAs<Gtk::Box>(host, "split-seat-totals");
  ASSERT_NE(totals, nullptr);
  const auto rows = totals->get_children();
  // The next check indexes the first row, so a wrong number of rows has to end the test here.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(findByName(*rows[0], "split-seat-total-2"), nullptr);
  EXPECT_EQ(text("split-seat-total-2"), "300 K");
  EXPECT_EQ(text("split-seat-total-1"), "500 K");
  EXPECT_EQ(findAs<Gtk::Button>(host, "split-submit")->get_label(), "Split by Seats");
  click(host, "split-submit");
  pump();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->mode, SplitMode::byItem);
  // The count chosen in equal mode survives the change of mode: it is still 3 although the lines
  // sit on two seats.
  EXPECT_EQ(chosen->splitCount, 3);
  EXPECT_EQ(host.modalCount(), 0u);

  present(*Gtk::make_managed<SplitBillPanel>(items, 100, [](SplitResult) {}));
  click(host, "split-inc");
  // A share that does not divide evenly is shown without decimals: 100 among 3 is 33.33 and reads
  // 33.
  EXPECT_EQ(text("split-each"), "Each pays: 33 K");
}

}  // namespace
}  // namespace morvane
