// Every sheet and dialog with a text field, opened in the running app: a finger's tap in each of
// its fields leaves it open with that field taking the keys, and its first field has the focus
// from the start (the note sheet's field waits for a tap).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/relational/connection.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/gym/member_search_sheet.h"
#include "app/ui/widgets/hotel/housekeeping_card.h"
#include "app/ui/widgets/pos/cart_item_row.h"
#include "app/ui/widgets/service_desk/customer_search_sheet.h"
#include "app/ui/widgets/service_desk/service_note_sheet.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane {
namespace {

using testing::findByName;

class SheetFieldsTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    runUntilDone(db_->run([](Connection& c) {
      c.execute("INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\", "
                "\"position\") VALUES ('green', 'b1', 'Green Tea', 2000, 1)",
                {});
    }));
    storeSignedInUser("owner", R"({"max_discount_percent": 20})");
    registerDevice(std::nullopt);
    signIn();
    openShift("2026-03-01T08:00:00.000", "50000.0");
  }

  OverlayHost& host() { return dynamic_cast<OverlayHost&>(*app_); }
  ScreenContext context() { return ScreenContext{container_, app_->router()}; }

  // The sale screen with one Green Tea in the cart.
  void saleWithOneLine() {
    app_->router().go("/pos");
    ASSERT_TRUE(shows("product-tile-green"));
    testing::pointerTap(*findByName(*app_, "product-tile-green"));
    ASSERT_TRUE(shows("cart-row-0"));
  }
  void tapOn(const std::string& name) {
    ASSERT_TRUE(shows(name)) << name;
    testing::pointerTap(*findByName(*app_, name));
  }

  // The text fields drawn in the topmost modal, in the order they are laid out.
  std::vector<Gtk::Widget*> fieldsOfTopModal() {
    std::vector<Gtk::Widget*> fields;
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
      if (!widget.get_mapped()) return;
      if (dynamic_cast<Gtk::Entry*>(&widget) != nullptr ||
          dynamic_cast<Gtk::TextView*>(&widget) != nullptr) {
        fields.push_back(&widget);
      }
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
        for (Gtk::Widget* child : container->get_children()) visit(*child);
      }
    };
    if (Gtk::Widget* top = host().topModal()) visit(*top);
    return fields;
  }
};

TEST_F(SheetFieldsTest, ATapInAnyFieldOfASheetLeavesItOpenWithThatFieldTakingTheKeys) {
  struct Sheet {
    const char* name;
    std::function<void()> open;
    bool firstFieldFocused = true;
  };
  const Sheet sheets[] = {
      {"New Tab",
       [this] {
         app_->router().go("/pos/tabs");
         tapOn("tabs-new");
       }},
      {"Link Customer",
       [this] {
         saleWithOneLine();
         tapOn("cart-action-customer");
       }},
      {"Transaction Discount",
       [this] {
         saleWithOneLine();
         tapOn("cart-discount");
       }},
      {"line editor",
       [this] {
         saleWithOneLine();
         dynamic_cast<CartItemRow*>(findByName(*app_, "cart-row-0"))->openEditor();
       }},
      {"service note",
       [this] {
         spawn(showServiceNoteSheet(*app_, context(), "apt-1", std::nullopt, std::nullopt),
               "note sheet");
       },
       false},
      {"service desk customer search",
       [this] { openCustomerSearchSheet(*app_, context(), [](auto) {}); }},
      {"gym member search",
       [this] { spawn(showMemberSearchSheet(*app_, context()), "members"); }},
      {"report a fault",
       [this] { spawn(showReportFaultDialog(*app_, "101"), "fault"); }},
  };
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    sheet.open();
    ASSERT_TRUE(waitFor([&] { return host().modalCount() == 1 && !fieldsOfTopModal().empty(); }));
    const std::vector<Gtk::Widget*> fields = fieldsOfTopModal();
    testing::waitNextFrame(*fields.front());
    EXPECT_EQ(fields.front()->is_focus(), sheet.firstFieldFocused);
    expectLaidOut(sheet.name);
    for (Gtk::Widget* field : fields) {
      SCOPED_TRACE(testing::describeWidget(field->gobj(), "a field"));
      testing::pointerTap(*field);
      EXPECT_EQ(host().modalCount(), 1u) << "a tap in the field closed the sheet";
      EXPECT_TRUE(field->is_focus());
    }
    host().closeTop(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return host().modalCount() == 0; }));
    // Staff move on to the next sheet a while later, not at the instant this one closed.
    clock_->advance(PressSettle::kWatch);
    testing::pump();
  }
}

}  // namespace
}  // namespace morvane
