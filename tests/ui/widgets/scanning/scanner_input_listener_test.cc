#include "app/ui/widgets/scanning/scanner_input_listener.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/widgets/common/dialogs.h"
#include "tests/support/started_task.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane {
namespace {

using testing::TerminalFixture;

// A screen of the router with a wedge listener, as the sale and stock screens keep one.
struct ListeningPage {
  ListeningPage(Gtk::Widget& page, Clock& clock)
      : listener(
            page, [this](const std::string& code) { scans.push_back(code); }, clock) {}
  std::vector<std::string> scans;
  ScannerInputListener listener;
};

class TopPageKeysTest : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    signIn();
    openShift("2026-03-02T08:00:00.000", "100");
    app_->router().go("/pos");
    pump();
    ASSERT_EQ(location(), "/pos");
    sale = std::make_unique<ListeningPage>(screen(), *clock_);
  }
  void TearDown() override {
    payment.reset();
    sale.reset();
    TerminalFixture::TearDown();
  }
  bool scan(const std::string& code) { return testing::typeKeys(window_.window(), code, true); }

  std::unique_ptr<ListeningPage> sale;
  std::unique_ptr<ListeningPage> payment;
};

TEST_F(TopPageKeysTest, OnlyTheTopPageReceivesABurst) {
  EXPECT_TRUE(scan("40063813"));
  EXPECT_EQ(sale->scans, (std::vector<std::string>{"40063813"}));

  // The payment page pushed over the sale screen, which stays built beneath.
  app_->router().push("/pos/payment");
  pump();
  ASSERT_EQ(pageCount(), 2u);
  payment = std::make_unique<ListeningPage>(screen(), *clock_);
  EXPECT_TRUE(scan("5012345678900"));
  EXPECT_EQ(payment->scans, (std::vector<std::string>{"5012345678900"}));
  EXPECT_EQ(sale->scans.size(), 1u);  // nothing added to an order being paid

  // A dialog over the payment page is the top page now: neither screen hears the scanner.
  testing::StartedTask<std::optional<std::string>> voidDialog(
      showDialog(screen(), "Void", "", {DialogAction{"ok", "OK", DialogActionStyle::text}}));
  pump();
  ASSERT_EQ(app_->modalCount(), 1u);
  scan("11112222");  // the window's own Enter takes it; no listener does
  EXPECT_EQ(payment->scans.size(), 1u);
  EXPECT_EQ(sale->scans.size(), 1u);
  app_->closeTop(std::nullopt);
  pump();

  // Closing the pushed page gives the scanner back to the sale screen.
  payment.reset();
  app_->router().pop();
  pump();
  EXPECT_TRUE(scan("4000000000006"));
  EXPECT_EQ(sale->scans, (std::vector<std::string>{"40063813", "4000000000006"}));
}

TEST_F(TopPageKeysTest, AFocusedTextFieldKeepsTheScannersKeys) {
  auto* field = Gtk::make_managed<Gtk::Entry>();
  testing::StartedTask<std::optional<std::string>> noteDialog(
      showDialog(screen(), "Note", "", {DialogAction{"ok", "OK", DialogActionStyle::text}}, field));
  pump();
  ListeningPage inDialog(*field, *clock_);
  field->grab_focus();
  pump();
  scan("40063813");  // the field's own Enter takes it
  EXPECT_TRUE(inDialog.scans.empty());
  EXPECT_EQ(field->get_text(), "40063813");
  app_->closeTop(std::nullopt);
  pump();
}

}  // namespace
}  // namespace morvane
