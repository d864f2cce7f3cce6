/*
 * Checks how the currency setting in a real database drives the currency code and the list of
 * notes to count. The fixture puts its own database into the container, setSetting writes a row
 * and waits, and settled() reads code and notes together once the notes have stopped loading. One
 * test follows the live stream through changes of the setting; the other breaks the settings
 * table, restores it and reloads.
 */
#include "app/providers/shifts/cash_count_providers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "database/tables/business_settings.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

class CashCountProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override { container.overrideWithValue(databaseProvider, db); }
  void TearDown() override { container.dispose(); }

  void setSetting(std::string key, std::string value) {
    auto job = db->run([this, key, value](Connection& c) {
      c.upsert(db->businessSettings(), BusinessSettingsCompanion::insert(key, value));
    });
    runUntilDone(std::move(job));
  }
  // Waits for the notes to settle and returns them with the currency they follow.
  std::pair<std::string, std::vector<int>> settled() {
    auto currency = container.read(businessCurrencyProvider);
    auto notes = container.read(denominationListProvider);
    EXPECT_TRUE(pumpUntil([&] { return !notes->state().isLoading; }, 5000));
    return {runUntilDone(currency->future()), runUntilDone(notes->future())};
  }

  // Members are built in this order and destroyed in reverse: db needs dir.path() when it is
  // built, and the container goes before the database it was given.
  testing::TempDir dir;
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  ProviderContainer container;
};

TEST_F(CashCountProvidersTest, TheSettingGivesTheCodeAndItsNotes) {
  auto stream = container.read(businessCurrencyStreamProvider);
  int codes = 0;
  // Adds 1 for a state that carries a code and 0 for one that does not, so loading states leave
  // the count alone.
  auto counting = stream->listen([&](const AsyncValue<std::string>& s) { codes += s.hasValue(); });
  // No row at all: the terminal counts in kyat.
  EXPECT_EQ(settled(), std::make_pair(std::string("MMK"),
                                      std::vector<int>{10000, 5000, 1000, 500, 200, 100, 50}));
  EXPECT_EQ(codes, 1);

  setSetting("currency", " thb ");
  ASSERT_TRUE(pumpUntil([&] { return stream->state().value == "THB"; }, 5000));
  EXPECT_EQ(settled(),
            std::make_pair(std::string("THB"), std::vector<int>{1000, 500, 100, 50, 20}));

  // Another setting, or the same code written again, passes nothing on: only the blank value
  // after them (kyat again) arrives.
  const int before = codes;
  setSetting("tax_mode", "govt_tax");
  setSetting("currency", "THB");
  setSetting("currency", "  ");
  // The blank value was written last, so waiting for MMK gives the two writes before it time to
  // show up in the count.
  ASSERT_TRUE(pumpUntil([&] { return stream->state().value == "MMK"; }, 5000));
  EXPECT_EQ(codes, before + 1);
}

TEST_F(CashCountProvidersTest, AnUnreadableSettingFailsAllThreeUntilRetried) {
  // With the table renamed away, reading the setting fails in the query itself, which differs from
  // a missing row: that gives MMK.
  auto job = db->run(
      [](Connection& c) { c.execute("ALTER TABLE business_settings RENAME TO settings_away"); });
  runUntilDone(std::move(job));
  auto notes = container.read(denominationListProvider);
  ASSERT_TRUE(pumpUntil([&] { return notes->state().hasError(); }, 5000));
  EXPECT_TRUE(container.read(businessCurrencyProvider)->state().hasError());

  auto restore = db->run(
      [](Connection& c) { c.execute("ALTER TABLE settings_away RENAME TO business_settings"); });
  runUntilDone(std::move(restore));
  setSetting("currency", "usd");
  reloadBusinessCurrency(container);
  EXPECT_EQ(settled(), std::make_pair(std::string("USD"), std::vector<int>{100, 50, 20, 10, 5, 1}));
}

}  // namespace
}  // namespace morvane
