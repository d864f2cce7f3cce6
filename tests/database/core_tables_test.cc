// The core tables: defaults, required columns, checks, conversions and the copies their callers
// make. Cases are grouped in tables; the machinery itself is covered on the payments table.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "database/tables/assets.h"
#include "database/tables/business_settings.h"
#include "database/tables/categories.h"
#include "database/tables/device_registration.h"
#include "database/tables/device_sequence.h"
#include "database/tables/kitchen_orders.h"
#include "database/tables/modifier_groups.h"
#include "database/tables/modifiers.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"
#include "database/tables/sync_meta.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transactions.h"
#include "database/tables/users_table.h"
#include "tests/database/database_test_support.h"

namespace morvane {
namespace {

using testing::onWorker;

// Runs the test in a zone six and a half hours east of UTC, so local and UTC texts differ.
class LocalZone {
 public:
  // getenv hands back a pointer into the environment, which the setenv below may overwrite, so the
  // old value is copied into a string first.
  LocalZone() {
    const char* old = getenv("TZ");
    if (old) saved_ = old;
    // Kept apart from the text, because a TZ that was set but empty and one that was not set at
    // all both leave saved_ empty.
    hadZone_ = old != nullptr;
    setenv("TZ", "Asia/Yangon", 1);
    // The C library need not look at TZ again by itself on each conversion; tzset makes the new
    // zone take effect at once.
    tzset();
  }
  // Puts back exactly what the constructor found, so tests that run later in the same process keep
  // their own zone. A variable that did not exist is removed, not set to an empty text.
  ~LocalZone() {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

// Each test gets its own zone, directory and scratch database. The members are built in the order
// written and destroyed in reverse, and the later ones depend on the earlier ones, so their order
// must stay.
class CoreTablesTest : public ::testing::Test {
 protected:
  // First, so that the zone is in force before `created` is worked out as local time, and restored
  // only after the other members are gone.
  LocalZone zone;
  testing::TempDir dir;
  // Opened on a path inside `dir`, so it is declared after it; destruction then ends the database
  // before its directory.
  testing::ScratchDatabase db{dir.file("scratch.sqlite")};
  // Whole seconds and local on purpose: dates are stored in seconds and read back as local, so
  // this value compares equal after a round trip.
  DateTime created = DateTime::local(2025, 3, 1, 14, 5, 9);

  // Writes the record and reads the table back in one worker job, returning the first row decoded.
  // It does not look for the inserted key, so the table has to be empty beforehand. The captures
  // by reference hold because onWorker returns the job's result and so waits for it.
  template <typename Table, typename Record>
  typename Table::Row insertAndRead(const Table& table, const Record& record) {
    return onWorker(db, [&](Connection& c) {
      c.insert(table, record);
      return c.selectRows(table).at(0);
    });
  }

  // Tries an insert that should be refused and returns the members the exception reports, in the
  // order reported. Exceptions of other types pass through and fail the test.
  template <typename Table, typename Record>
  std::vector<std::string> insertFailures(const Table& table, const Record& record) {
    try {
      onWorker(db, [&](Connection& c) { c.insert(table, record); });
    } catch (const InvalidRecordError& e) {
      std::vector<std::string> members;
      for (const auto& failure : e.report().failures()) {
        // Checked for each entry, so that a member refused for some other reason does not pass as
        // a missing one.
        EXPECT_EQ(failure.second, IntegrityReport::kRequired);
        members.push_back(failure.first);
      }
      return members;
    }
    // Reached when the insert was accepted. The expected lists below all have entries, so an empty
    // result shows up as a mismatch.
    return {};
  }
};

// Each case gives a table only its required values and compares the whole row, so a changed
// default in any column fails here.
TEST_F(CoreTablesTest, InsertsWithOnlyTheRequiredValuesReadBackTheDefaults) {
  // The expected rows stand in an extra pair of parentheses because the preprocessor would
  // otherwise split the braced list at its commas into several macro arguments.
  EXPECT_EQ(insertAndRead(
                db.products(),
                ProductsCompanion{.id = "p1", .businessId = "b1", .name = "Tea", .price = 1500.0}),
            (Product{"p1", "b1", std::nullopt, "Tea", std::nullopt, std::nullopt, 1500.0,
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt,
                     std::nullopt, "fnb", 0, "{}", 0}));
  EXPECT_EQ(insertAndRead(db.categories(),
                          CategoriesCompanion{.id = "c1", .businessId = "b1", .name = "Hot"}),
            (Category{"c1", "b1", "Hot", std::nullopt, std::nullopt, 0, true, std::nullopt, 0}));
  EXPECT_EQ(insertAndRead(db.modifierGroups(), ModifierGroupsCompanion::insert("g1", "b1", "Size")),
            (ModifierGroup{"g1", "b1", "Size", 0, std::nullopt, true, 0}));
  EXPECT_EQ(insertAndRead(db.modifiers(), ModifiersCompanion::insert("m1", "b1", "g1", "Large")),
            (Modifier{"m1", "b1", "g1", "Large", 0.0, true, 0}));
  EXPECT_EQ(insertAndRead(db.assets(), AssetsCompanion::insert("a1", "b1", "table", "T1")),
            (Asset{"a1", "b1", "table", "T1", "available", std::nullopt, std::nullopt, "{}", 0}));
  EXPECT_EQ(insertAndRead(db.usersTable(), UsersTableCompanion::insert("u1", "b1", "Mya", "")),
            (LocalUser{"u1", "b1", "Mya", std::nullopt, std::nullopt, "", "{}", true, 0}));
  EXPECT_EQ(
      insertAndRead(db.businessSettings(), BusinessSettingsCompanion::insert("currency", "MMK")),
      (BusinessSetting{"currency", "MMK", 0}));
  // The seven arguments are the members that the next test finds missing from an almost empty
  // transaction; "sale", "open", "pending" and the zeros come from defaults.
  EXPECT_EQ(insertAndRead(db.transactions(),
                          TransactionsCompanion::insert("t1", "b1", "u1", "d1", created, 1, "abc")),
            (Transaction{"t1",
                         "b1",
                         "u1",
                         "d1",
                         std::nullopt,
                         std::nullopt,
                         "sale",
                         "open",
                         0.0,
                         0.0,
                         0.0,
                         0.0,
                         0.0,
                         0.0,
                         std::nullopt,
                         std::nullopt,
                         std::nullopt,
                         std::nullopt,
                         std::nullopt,
                         true,
                         0.0,
                         std::nullopt,
                         0.0,
                         std::nullopt,
                         "{}",
                         created,
                         std::nullopt,
                         "pending",
                         std::nullopt,
                         std::nullopt,
                         0,
                         std::nullopt,
                         std::nullopt,
                         std::nullopt,
                         std::nullopt,
                         std::nullopt,
                         1,
                         std::nullopt,
                         "abc"}));
  // The line total is an argument of its own: 2 at 1.5 is passed in as 3.0 by the caller and read
  // back unchanged.
  EXPECT_EQ(insertAndRead(db.transactionItems(),
                          TransactionItemsCompanion::insert("i1", "t1", "p1", "Tea", 2, 1.5, 3.0)),
            (TransactionItem{"i1", "t1", "p1", "Tea", 2, 1.5, 3.0, 0.0, 0.0, 0.0, false, 0.0,
                             std::nullopt, std::nullopt, "[]", std::nullopt, "{}"}));
  EXPECT_EQ(
      insertAndRead(db.kitchenOrders(), KitchenOrdersCompanion::insert("k1", "t1", "[]", created)),
      (KitchenOrder{"k1", "t1", std::nullopt, "pending", 1, "[]", created, std::nullopt,
                    std::nullopt}));
  EXPECT_EQ(insertAndRead(db.syncMeta(), SyncMetaCompanion::insert("products")),
            (SyncMetaData{"products", 0, std::nullopt, std::nullopt, "pending"}));
  // The expected row stops after four members; the last held number is left to its default, which
  // the composite-key test spells out as 0.
  EXPECT_EQ(insertAndRead(db.deviceSequence(),
                          DeviceSequenceCompanion::insert("d1", created.startOfDay())),
            (DeviceSequenceData{"d1", created.startOfDay(), 0, std::nullopt}));
  EXPECT_EQ(
      insertAndRead(db.deviceRegistration(), DeviceRegistrationCompanion::insert(
                                                 "d1", "Till", "b1", "shop", "Shop", created)),
      (DeviceRegistrationData{"d1", "Till", "b1", "shop", "Shop", std::nullopt, std::nullopt, "fnb",
                              created}));
  // The optional values go in a trailing group. An entityId given as nullopt reads back as null,
  // and "p1" lands in clientUuid, the fourth column, not in entityId, the third.
  const auto op = insertAndRead(
      db.pendingCatalogOps(),
      PendingCatalogOpsCompanion::insert(
          "o1", "product", "p1", "create", "{}", created,
          {.entityId = std::nullopt, .baseDataVersion = std::nullopt, .status = "pending"}));
  EXPECT_EQ(op,
            (PendingCatalogOp{"o1", "product", std::nullopt, "p1", "create", "{}", std::nullopt,
                              "pending", std::nullopt, 0, std::nullopt, std::nullopt, created}));
}

// The lists are compared as vectors, so both the members and their order count. Columns that may
// be null or have a default are never listed.
TEST_F(CoreTablesTest, InsertsNameEveryMissingRequiredMemberInColumnOrder) {
  using Members = std::vector<std::string>;
  EXPECT_EQ(
      insertFailures(db.products(), ProductsCompanion{.id = "p", .businessId = "b", .name = "n"}),
      Members{"price"});
  EXPECT_EQ(insertFailures(db.categories(), CategoriesCompanion{.id = "c", .businessId = "b"}),
            Members{"name"});
  EXPECT_EQ(insertFailures(db.usersTable(),
                           UsersTableCompanion{.id = "u", .businessId = "b", .name = "n"}),
            Members{"role"});
  EXPECT_EQ(insertFailures(db.assets(), AssetsCompanion{.id = "a", .businessId = "b", .name = "n"}),
            Members{"assetType"});
  // Two gaps with given members between them: the report goes on past the first missing member and
  // names both.
  EXPECT_EQ(insertFailures(
                db.deviceRegistration(),
                DeviceRegistrationCompanion{
                    .deviceId = "d", .businessId = "b", .businessSlug = "s", .businessName = "n"}),
            (Members{"deviceName", "registeredAt"}));
  // Giving status, which has a default, does not shorten the list; it still holds the seven
  // members without one.
  EXPECT_EQ(insertFailures(db.transactions(), TransactionsCompanion{.status = "held"}),
            (Members{"id", "businessId", "userId", "deviceId", "createdAt", "seqNo", "checksum"}));
  EXPECT_EQ(insertFailures(db.transactionItems(), TransactionItemsCompanion{}),
            (Members{"id", "transactionId", "productId", "productName", "quantity", "unitPrice",
                     "lineTotal"}));
  EXPECT_EQ(insertFailures(db.kitchenOrders(), KitchenOrdersCompanion{.station = "Kitchen"}),
            (Members{"id", "transactionId", "items", "createdAt"}));
  // entityId and baseDataVersion are absent here too, but both may be null, so they are not
  // reported.
  EXPECT_EQ(insertFailures(db.pendingCatalogOps(), PendingCatalogOpsCompanion{}),
            (Members{"id", "entityType", "clientUuid", "op", "payload", "createdAt"}));
  EXPECT_EQ(insertFailures(db.syncMeta(), SyncMetaCompanion{.localVersion = 3}),
            Members{"syncTableName"});
  EXPECT_EQ(insertFailures(db.modifiers(), ModifiersCompanion{.id = "m", .name = "n"}),
            (Members{"businessId", "modifierGroupId"}));
  EXPECT_EQ(insertFailures(db.deviceSequence(), DeviceSequenceCompanion{.lastSeq = 1}),
            (Members{"deviceId", "date"}));
  EXPECT_EQ(insertFailures(db.businessSettings(), BusinessSettingsCompanion{.key = "k"}),
            Members{"value"});
  EXPECT_EQ(insertFailures(db.modifierGroups(), ModifierGroupsCompanion{.id = "g"}),
            (Members{"businessId", "name"}));
}

TEST_F(CoreTablesTest, BoolChecksRefuseOtherValuesAndReadsAreLenient) {
  // Every table updated below needs a row: an UPDATE that matches nothing evaluates no CHECK and
  // would succeed.
  onWorker(db, [this](Connection& c) {
    c.insert(db.products(),
             ProductsCompanion{.id = "p1", .businessId = "b", .name = "n", .price = 1.0});
    c.insert(db.usersTable(), UsersTableCompanion::insert("u1", "b", "n", "staff"));
    c.insert(db.transactions(),
             TransactionsCompanion::insert("t1", "b", "u", "d", created, 1, "x"));
    c.insert(db.transactionItems(),
             TransactionItemsCompanion::insert("i1", "t1", "p", "n", 1, 1.0, 1.0));
  });
  // Values on both sides of the permitted 0 and 1.
  const char* refused[] = {
      "UPDATE products SET is_active = 2",
      "UPDATE users SET is_active = 2",
      "UPDATE transactions SET membership_priced = 2",
      "UPDATE transaction_items SET tax_included = -1",
  };
  for (const char* sql : refused) {
    // Each statement is tried on its own, and an accepted one is recorded without leaving the
    // loop, so a single run reports every column whose check is missing.
    try {
      onWorker(db, [sql](Connection& c) { c.execute(sql); });
      ADD_FAILURE() << "accepted: " << sql;
    } catch (const SqlException& e) {
      // The extended code tells a failed CHECK from other constraint failures, such as NOT NULL,
      // which share the same primary code.
      EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_CHECK) << sql;
    }
  }
  // Written past the check by hand: 2 reads as true; an integer column holding 2.9 reads as 2.
  const auto product = onWorker(db, [this](Connection& c) {
    c.execute("PRAGMA ignore_check_constraints = ON");
    // SQLite keeps 2.9 as a real even in an integer column, since converting it would lose the
    // fraction. The reader therefore meets a real and cuts it to 2, where rounding would give 3.
    c.execute("UPDATE products SET is_active = 2, position = 2.9");
    c.execute("PRAGMA ignore_check_constraints = OFF");
    return c.selectRows(db.products()).at(0);
  });
  EXPECT_TRUE(product.isActive);
  EXPECT_EQ(product.position, 2);
}

TEST_F(CoreTablesTest, DateTimesAreStoredAsWholeSecondsAndReadBackAsLocalTime) {
  // The 750 milliseconds tell cutting from rounding: the row must read back as 12:00:00, not
  // 12:00:01.
  const DateTime withFraction = DateTime::local(2025, 3, 1, 12, 0, 0, 750);
  const DateTime asUtc = DateTime::utc(2025, 3, 1, 5, 30, 0);  // 12:00 in the test zone
  onWorker(db, [&](Connection& c) {
    c.insert(db.kitchenOrders(), KitchenOrdersCompanion::insert("k1", "t1", "[]", withFraction));
    c.insert(db.kitchenOrders(), KitchenOrdersCompanion::insert("k2", "t1", "[]", asUtc));
  });
  // Sorted by id, so that rows[0] is surely k1 and rows[1] k2; SQL promises no order without it.
  const auto rows = onWorker(
      db, [this](Connection& c) { return c.selectRows(db.kitchenOrders(), {}, {}, "\"id\""); });
  const DateTime noon = DateTime::local(2025, 3, 1, 12, 0, 0);
  EXPECT_EQ(rows[0].createdAt, noon);
  EXPECT_FALSE(rows[0].createdAt.isUtc());
  EXPECT_EQ(rows[1].createdAt, noon);  // the same instant, now local: unequal to what was written
  EXPECT_NE(rows[1].createdAt, asUtc);
  // JSON carries milliseconds while the column holds seconds: noon here is 1740807000 in the table
  // and 1740807000000 in JSON.
  EXPECT_EQ(rows[0].toJson()["createdAt"], noon.millisecondsSinceEpoch());
  // Reads the raw column, past the date conversion. Either row will do, as both were written for
  // the same second.
  EXPECT_EQ(onWorker(db,
                     [](Connection& c) {
                       return c.selectFirst("SELECT created_at FROM kitchen_orders")->at(0);
                     }),
            SqlValue(noon.unixSeconds()));
  // Core tables print local time to the millisecond, whatever the value's kind.
  const KitchenOrder written{"k3", "t1",  std::nullopt, "pending",   1,
                             "[]", asUtc, std::nullopt, std::nullopt};
  EXPECT_EQ(written.toString(),
            "KitchenOrder(id: k3, transactionId: t1, station: null, status: pending, "
            "courseNumber: 1, items: [], createdAt: 2025-03-01 12:00:00.000, acceptedAt: null, "
            "completedAt: null)");
  // A value outside the date range, or text that is no integer, cannot be read.
  for (const char* bad : {"99999999999999999", "'noon'"}) {
    // The UPDATE itself goes through, since SQLite stores both values; it is the decoding in
    // selectRows that throws. The second pass overwrites the first bad value, so each is tested
    // alone.
    EXPECT_THROW(
        onWorker(db,
                 [&](Connection& c) {
                   c.execute(std::string("UPDATE kitchen_orders SET accepted_at = ") + bad);
                   return c.selectRows(db.kitchenOrders());
                 }),
        RowMappingError)
        << bad;
  }
}

TEST_F(CoreTablesTest, DevicesCountTheirDaysOnTheCompositeKey) {
  // The day is part of the key, so all three writes must use this same start of day; with the time
  // left in, each moment would make a new row.
  const DateTime day = created.startOfDay();
  onWorker(db, [&](Connection& c) {
    // Three writes leave two rows: the second meets the key (d1, day) again and replaces the
    // first, while d2 on the same day is a row of its own.
    c.upsert(
        db.deviceSequence(),
        DeviceSequenceCompanion{.deviceId = "d1", .date = day, .lastSeq = 1, .lastHash = "h1"});
    c.upsert(
        db.deviceSequence(),
        DeviceSequenceCompanion{.deviceId = "d1", .date = day, .lastSeq = 2, .lastHash = "h2"});
    c.upsert(db.deviceSequence(),
             DeviceSequenceCompanion{.deviceId = "d2", .date = day, .lastSeq = 1, .lastHash = "x"});
  });
  const auto rows = onWorker(db, [this](Connection& c) {
    return c.selectRows(db.deviceSequence(), {}, {}, "\"device_id\"");
  });
  ASSERT_EQ(rows.size(), 2u);
  // The second write won, with 2 and "h2"; the held number was given in neither write and stays 0.
  EXPECT_EQ(rows[0], (DeviceSequenceData{"d1", day, 2, "h2", 0}));
  EXPECT_EQ(db.deviceSequence().primaryKey().size(), 2u);
  // The statement is compared as a whole, so any change to a column, its default or the key must
  // be made here as well.
  EXPECT_EQ(db.deviceSequence().createTableStatement(),
            "CREATE TABLE IF NOT EXISTS \"device_sequence\" (\"device_id\" TEXT NOT NULL, \"date\" "
            "INTEGER NOT NULL, \"last_seq\" INTEGER NOT NULL DEFAULT 0, \"last_hash\" TEXT NULL, "
            "\"last_held_number\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"device_id\", "
            "\"date\"));");
}

// Copies tell three cases apart: a member left out keeps its value, nullopt sets null, and for
// companions an absent value can also be given.
TEST_F(CoreTablesTest, ProductCopiesReplaceOnlyWhatIsGiven) {
  const Product tea{
      "p1",         "b1",  "c1",         "Tea",      std::nullopt, "890",           1500.0,
      std::nullopt, 900.0, std::nullopt, "standard", true,         "https://img/1", "/tmp/p1.jpg",
      "fnb",        3,     "{}",         4};
  const Product off = tea.copyWith({.isActive = false});
  EXPECT_FALSE(off.isActive);
  // Switching the flag back gives a row equal to the original, which shows that the first copy
  // changed nothing else.
  EXPECT_EQ(off.copyWith({.isActive = true}), tea);
  EXPECT_EQ(tea.copyWith({.categoryId = std::nullopt}).categoryId, std::nullopt);
  // name cannot be null, so a nullopt for it throws instead of being taken as "keep".
  EXPECT_THROW(tea.copyWith({.name = std::nullopt}), std::invalid_argument);

  const ProductsCompanion all = tea.toCompanion();
  EXPECT_EQ(all.toColumns().size(), 18u);  // every column present, nulls included
  // Null and absent differ: sku has no value in the row yet is present as null, while rowid, which
  // Product does not carry, stays absent.
  EXPECT_TRUE(all.sku.isNull());
  EXPECT_FALSE(all.rowid.present());

  const ProductsCompanion adopted =
      all.copyWith({.imageUrl = "https://img/2", .localImagePath = std::nullopt, .dataVersion = 7});
  EXPECT_EQ(adopted.imageUrl.value(), "https://img/2");
  EXPECT_TRUE(adopted.localImagePath.isNull());
  EXPECT_EQ(adopted.dataVersion.value(), 7);
  EXPECT_EQ(adopted.name, all.name);
  // An explicit absent() counts as given: it takes the 4 that `all` held out of the copy, where
  // leaving the member out would have kept it.
  EXPECT_FALSE(
      all.copyWith({.dataVersion = ColumnValue<std::int64_t>::absent()}).dataVersion.present());

  // Copying works on a partly filled companion too: the new version is added and the name already
  // there stays.
  const CategoriesCompanion category{.id = "c1", .name = "Hot"};
  EXPECT_EQ(category.copyWith({.dataVersion = 2}).dataVersion.value(), 2);
  EXPECT_EQ(category.copyWith({.dataVersion = 2}).name.value(), "Hot");

  // Rows differing in one member only, the last photo path or the pin, are unequal.
  Product other = tea;
  other.localImagePath = std::nullopt;
  EXPECT_NE(other, tea);
  const LocalUser user{"u1", "b1", "Mya", std::nullopt, "aa", "cashier", "{}", true, 0};
  LocalUser otherPin = user;
  otherPin.pin = "bb";
  EXPECT_NE(user, otherPin);
}

TEST_F(CoreTablesTest, TextFormsNameTheirClass) {
  struct Case {
    // Holds its own string, as toString's result is a temporary that a bare pointer would outlive;
    // the prefixes are literals and need no copy.
    std::string text;
    const char* prefix;
  };
  // Default-made objects suffice: rows print empty texts as nothing and missing values as null,
  // companions print Value.absent().
  const Case cases[] = {
      {Category{}.toString(), "Category(id: , businessId: , name: , parentId: null,"},
      {ModifierGroup{}.toString(), "ModifierGroup(id: "},
      {Modifier{}.toString(), "Modifier(id: "},
      {Asset{}.toString(), "Asset(id: "},
      {LocalUser{}.toString(), "LocalUser(id: "},
      {BusinessSetting{}.toString(), "BusinessSetting(key: "},
      {DeviceRegistrationData{}.toString(), "DeviceRegistrationData(deviceId: "},
      {DeviceSequenceData{}.toString(), "DeviceSequenceData(deviceId: "},
      {SyncMetaData{}.toString(), "SyncMetaData(syncTableName: "},
      {PendingCatalogOp{}.toString(), "PendingCatalogOp(id: "},
      {TransactionItem{}.toString(), "TransactionItem(id: "},
      {UsersTableCompanion{}.toString(), "UsersTableCompanion(id: Value.absent(), "},
      {DeviceRegistrationCompanion{}.toString(), "DeviceRegistrationCompanion(deviceId: "},
      {SyncMetaCompanion{}.toString(), "SyncMetaCompanion(syncTableName: Value.absent()"},
  };
  for (const Case& c : cases) {
    // With a start of 0, rfind can match only at the beginning, so a result of 0 means "starts
    // with" and a prefix found later in the text does not count.
    EXPECT_EQ(c.text.rfind(c.prefix, 0), 0u) << c.text;
  }
  // The end is checked here, since rowid is printed last, after the table's own columns.
  EXPECT_TRUE(ProductsCompanion{}.toString().ends_with(
      ", dataVersion: Value.absent(), rowid: Value.absent())"));
}

}  // namespace
}  // namespace morvane
