// The generated records and descriptors, shown on the payments table (the running example of the
// machinery) and checked through a real file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "app/database/relational/record_support.h"
#include "app/database/relational/value_text.h"
#include "database/tables/transaction_payments.h"
#include "tests/database/database_test_support.h"

namespace morvane {
namespace {

using testing::onWorker;

// Members take values of their own kind: no text becomes a flag, no real an integer.
static_assert(std::is_convertible_v<const char*, ColumnValue<std::string>>);
// Int literals reach integer members this way, as the plain 7 and 40 given to rowid further down
// do.
static_assert(std::is_convertible_v<int, ColumnValue<std::int64_t>>);
// A pointer converts to bool by a standard conversion, so a loosely written constructor would turn
// any string literal into true.
static_assert(!std::is_convertible_v<const char*, ColumnValue<bool>>);
static_assert(!std::is_convertible_v<int, ColumnValue<bool>>);
// An implicit conversion here would drop the fraction, storing 2.5 as 2.
static_assert(!std::is_convertible_v<double, ColumnValue<std::int64_t>>);
static_assert(std::is_convertible_v<std::nullopt_t, Replace<std::string>>);

class PaymentsTableTest : public ::testing::Test {
 protected:
  // The order of these members matters. The database path comes from the directory, and the table
  // reference comes from the database. Destruction runs in reverse, so the database object is gone
  // before its directory.
  testing::TempDir dir;
  testing::ScratchDatabase db{dir.file("scratch.sqlite")};
  const TransactionPaymentsTable& payments = db.transactionPayments();

  // Reads the whole table on the worker: the empty arguments are the condition and its bound
  // values. Sorting by id gives tests with several rows a fixed order to compare against.
  std::vector<TransactionPayment> all() {
    return onWorker(db, [this](Connection& c) { return c.selectRows(payments, {}, {}, "\"id\""); });
  }
};

TEST_F(PaymentsTableTest, DeclaresItsColumnsExactly) {
  // The full text is compared, so a change in column order, quoting or even the spelling of a
  // default (0 for 0.0) fails here.
  EXPECT_EQ(
      payments.createTableStatement(),
      "CREATE TABLE IF NOT EXISTS \"transaction_payments\" (\"id\" TEXT NOT NULL, "
      "\"transaction_id\" TEXT NOT NULL REFERENCES transactions (id), \"payment_method\" TEXT "
      "NOT NULL, \"amount\" REAL NOT NULL, \"change_amount\" REAL NOT NULL DEFAULT 0.0, "
      "\"tip_amount\" REAL NOT NULL DEFAULT 0.0, \"reference\" TEXT NULL, \"gateway_status\" "
      "TEXT NOT NULL DEFAULT 'local', \"gateway_reference\" TEXT NULL, \"accepted_by\" TEXT NULL, "
      "PRIMARY KEY (\"id\"));");
  // SQLite refuses to add a NOT NULL column without a non-null default, so the default clause has
  // to be part of this statement too.
  EXPECT_EQ(payments.addColumnStatement("gateway_status"),
            "ALTER TABLE \"transaction_payments\" ADD COLUMN \"gateway_status\" TEXT NOT NULL "
            "DEFAULT 'local';");
  // An ASSERT rather than an EXPECT, because the next line indexes the list and must not run on an
  // empty one.
  ASSERT_EQ(payments.primaryKey().size(), 1u);
  EXPECT_EQ(payments.primaryKey()[0]->name(), "id");
  EXPECT_TRUE(payments.uniqueKeys().empty());
  EXPECT_EQ(payments.paymentMethod().tableName(), "transaction_payments");
  // Column descriptors are made once and reused; the list is new at each call.
  EXPECT_EQ(&payments.amount(), payments.columns()[3]);
}

// Two rules are checked. An absent value fails on insert if its column is neither nullable nor has
// a default. A present null fails in a non-nullable column on insert and update alike, and a
// default does not excuse it.
TEST_F(PaymentsTableTest, ValidationReportsFailuresInColumnOrder) {
  using Failures = std::vector<std::pair<std::string, std::string>>;
  // The failures pair these texts with the member name (transactionId), not with the SQL column
  // name (transaction_id).
  const std::string required(IntegrityReport::kRequired);
  const std::string notNullable(IntegrityReport::kNotNullable);
  struct Case {
    const char* what;
    TransactionPaymentsCompanion record;
    bool isInserting;
    Failures failures;
  };
  // Members not named in an initializer stay absent, which differs from null. In the last case id
  // is a present null, paymentMethod has a value, and transactionId and amount are absent. That
  // gives notNullable for id, then required for the other two, in column order.
  const Case cases[] = {
      {"insert with only the id",
       {.id = "p1"},
       true,
       {{"transactionId", required}, {"paymentMethod", required}, {"amount", required}}},
      {"update with only the id", {.id = "p1"}, false, {}},
      {"insert with the four required values",
       TransactionPaymentsCompanion::insert("p1", "t1", "cash", 5000.0),
       true,
       {}},
      {"present null in a non-nullable column with a default, on insert",
       TransactionPaymentsCompanion::insert("p1", "t1", "cash", 1.0,
                                            {.changeAmount = std::nullopt}),
       true,
       {{"changeAmount", notNullable}}},
      {"present null in a non-nullable column, on update",
       {.amount = std::nullopt, .gatewayStatus = std::nullopt},
       false,
       {{"amount", notNullable}, {"gatewayStatus", notNullable}}},
      {"present null in a nullable column", {.reference = std::nullopt}, false, {}},
      {"absent and null mixed on insert: one failure per column",
       {.id = std::nullopt, .paymentMethod = "cash"},
       true,
       {{"id", notNullable}, {"transactionId", required}, {"amount", required}}},
  };
  // Whole lists are compared, so an extra failure or a different order counts as an error. The
  // case's description is printed to tell which entry failed.
  for (const Case& c : cases) {
    EXPECT_EQ(payments.validateIntegrity(c.record, c.isInserting).failures(), c.failures) << c.what;
  }
}

TEST_F(PaymentsTableTest, AnInvalidInsertRaisesTheFullMessageAndWritesNothing) {
  const TransactionPaymentsCompanion record{.id = "p1"};
  try {
    // The exception is thrown on the worker and reaches the catch below through onWorker.
    onWorker(db, [&](Connection& c) { c.insert(payments, record); });
    // Without this line, an insert that throws nothing would skip the catch block and its checks
    // unnoticed.
    FAIL() << "the insert was accepted";
  } catch (const InvalidRecordError& e) {
    // The text is the record's own printed form, then one bullet for each failure in column order.
    // The space before the first line break is part of it.
    const std::string expected =
        "Sorry, TransactionPaymentsCompanion(id: Value(p1), transactionId: Value.absent(), "
        "paymentMethod: Value.absent(), amount: Value.absent(), changeAmount: Value.absent(), "
        "tipAmount: Value.absent(), reference: Value.absent(), gatewayStatus: Value.absent(), "
        "gatewayReference: Value.absent(), acceptedBy: Value.absent(), rowid: Value.absent()) "
        "cannot be used for that "
        "because: \n"
        "\u2022 transactionId: This value was required, but isn't present\n"
        "\u2022 paymentMethod: This value was required, but isn't present\n"
        "\u2022 amount: This value was required, but isn't present\n";
    EXPECT_EQ(e.message(), expected);
    EXPECT_EQ(std::string(e.what()), expected);  // core tables: the text is the message
  }
  EXPECT_TRUE(all().empty());
}

TEST_F(PaymentsTableTest, AnInsertWithTheRequiredValuesTakesTheDefaults) {
  onWorker(db, [this](Connection& c) {
    c.insert(payments, TransactionPaymentsCompanion::insert("p1", "t1", "cash", 5000.0));
  });
  const auto rows = all();
  ASSERT_EQ(rows.size(), 1u);
  // Nine values are given for ten members. The last one, acceptedBy, is left to its initial value,
  // which must equal the null read from the file.
  EXPECT_EQ(rows[0], (TransactionPayment{"p1", "t1", "cash", 5000.0, 0.0, 0.0, std::nullopt,
                                         "local", std::nullopt}));
  EXPECT_EQ(rows[0].toString(),
            "TransactionPayment(id: p1, transactionId: t1, paymentMethod: cash, amount: 5000.0, "
            "changeAmount: 0.0, tipAmount: 0.0, reference: null, gatewayStatus: local, "
            "gatewayReference: null, acceptedBy: null)");
  // Compared as text, so the member order counts, a whole real must keep its fraction (5000.0),
  // and nulls are written out instead of being dropped.
  EXPECT_EQ(rows[0].toJson().dump(),
            R"({"id":"p1","transactionId":"t1","paymentMethod":"cash","amount":5000.0,)"
            R"("changeAmount":0.0,"tipAmount":0.0,"reference":null,"gatewayStatus":"local",)"
            R"("gatewayReference":null,"acceptedBy":null})");
}

TEST_F(PaymentsTableTest, ARowWritesItsNonNullMembersAndAChangeRecordItsPresentOnes) {
  // Here reference and acceptedBy are null, so eight of the ten columns are expected in the map.
  // Its keys are the SQL names.
  const TransactionPayment row{"p1", "t1", "card", 10.0, 0.0, 0.0, std::nullopt, "local", "g1"};
  ColumnMap expectedRow = {{"id", "p1"},
                           {"transaction_id", "t1"},
                           {"payment_method", "card"},
                           {"amount", 10.0},
                           {"change_amount", 0.0},
                           {"tip_amount", 0.0},
                           {"gateway_status", "local"},
                           {"gateway_reference", "g1"}};
  EXPECT_EQ(row.toColumns(), expectedRow);

  // Three members are present, one of them as null. That null must stay in the map as an empty
  // SqlValue, since it is what lets an update clear a column, while an absent member leaves the
  // column alone.
  const TransactionPaymentsCompanion change{.amount = 12.5, .reference = std::nullopt, .rowid = 7};
  ColumnMap expectedChange = {{"amount", 12.5}, {"reference", SqlValue()}, {"rowid", 7}};
  EXPECT_EQ(change.toColumns(), expectedChange);
  EXPECT_EQ(change.toString(),
            "TransactionPaymentsCompanion(id: Value.absent(), transactionId: Value.absent(), "
            "paymentMethod: Value.absent(), amount: Value(12.5), changeAmount: Value.absent(), "
            "tipAmount: Value.absent(), reference: Value(null), gatewayStatus: Value.absent(), "
            "gatewayReference: Value.absent(), acceptedBy: Value.absent(), rowid: Value(7))");
}

TEST_F(PaymentsTableTest, ChangeRecordsAreEqualWhenTheyWriteTheSameColumns) {
  // The insert builder must leave the optional members absent. If it filled in defaults such as a
  // changeAmount of 0.0, the two records would differ.
  const auto viaInsert = TransactionPaymentsCompanion::insert("p1", "t1", "cash", 5.0);
  const TransactionPaymentsCompanion viaPlain{
      .id = "p1", .transactionId = "t1", .paymentMethod = "cash", .amount = 5.0};
  EXPECT_EQ(viaInsert, viaPlain);
  EXPECT_EQ(viaInsert.hashCode(), viaPlain.hashCode());

  const TransactionPaymentsCompanion absentReference{.id = "p1"};
  const TransactionPaymentsCompanion nullReference{.id = "p1", .reference = std::nullopt};
  // These two do different things in an update: the first leaves reference as it is, the second
  // sets it to null.
  EXPECT_NE(absentReference, nullReference);

  // Exercises the hash and equality together: three records go in, the first two fall together,
  // and two remain.
  std::unordered_set<TransactionPaymentsCompanion> set{viaInsert, viaPlain, nullReference};
  EXPECT_EQ(set.size(), 2u);
}

TEST_F(PaymentsTableTest, RowsAreEqualByEveryMember) {
  const TransactionPayment a{"p1", "t1",         "cash",  5.0,         0.0,
                             0.0,  std::nullopt, "local", std::nullopt};
  TransactionPayment b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  b.gatewayReference = "x";
  EXPECT_NE(a, b);
  EXPECT_NE(a.hashCode(), b.hashCode());  // the last member counts too
  // Starts again from a fresh copy, so that the sign of zero is the sole difference in the next
  // checks.
  b = a;
  b.changeAmount = -0.0;  // reals compare numerically
  EXPECT_EQ(a, b);
  // 0.0 and -0.0 have different bits, so a hash over the raw bytes would break the rule that equal
  // records have equal hashes.
  EXPECT_EQ(a.hashCode(), b.hashCode());

  // NaN equals nothing, but a record is equal to itself before any member is compared.
  TransactionPayment odd = a;
  odd.amount = std::nan("");
  // A second name for the same object, so both sides of the comparison have one address.
  const TransactionPayment& same = odd;
  EXPECT_TRUE(odd == same);
  // The copy has another address, so the members are compared, and NaN makes the result false.
  EXPECT_FALSE(odd == TransactionPayment(odd));
}

TEST_F(PaymentsTableTest, AnEmptyChangeRecordPrintsEveryMemberAbsent) {
  EXPECT_EQ(TransactionPaymentsCompanion{}.toString(),
            "TransactionPaymentsCompanion(id: Value.absent(), transactionId: Value.absent(), "
            "paymentMethod: Value.absent(), amount: Value.absent(), changeAmount: Value.absent(), "
            "tipAmount: Value.absent(), reference: Value.absent(), gatewayStatus: Value.absent(), "
            "gatewayReference: Value.absent(), acceptedBy: Value.absent(), rowid: Value.absent())");
  EXPECT_TRUE(TransactionPaymentsCompanion{}.toColumns().empty());
}

TEST_F(PaymentsTableTest, AnUpdateWithoutPresentMembersRunsNothing) {
  onWorker(db, [this](Connection& c) {
    c.insert(payments, TransactionPaymentsCompanion::insert("p1", "t1", "cash", 5.0));
  });
  // Both updates name the existing row p1. The count of 0 therefore comes from the empty record,
  // not from a condition that matched nothing. An UPDATE with an empty SET list would not be valid
  // SQL.
  const auto changed = onWorker(db, [this](Connection& c) {
    const std::int64_t none =
        c.update(payments, TransactionPaymentsCompanion{}, "\"id\" = ?", {"p1"});
    const std::int64_t one =
        c.update(payments, TransactionPaymentsCompanion{.tipAmount = 2.0}, "\"id\" = ?", {"p1"});
    return std::make_pair(none, one);
  });
  EXPECT_EQ(changed.first, 0);
  EXPECT_EQ(changed.second, 1);
  EXPECT_EQ(all()[0].tipAmount, 2.0);
}

TEST_F(PaymentsTableTest, AnUpsertInsertsOrUpdatesThePresentColumns) {
  onWorker(db, [this](Connection& c) {
    c.upsert(payments,
             TransactionPaymentsCompanion::insert("p1", "t1", "cash", 5.0, {.reference = "r1"}));
    // On the conflict only the members of the update record change.
    c.upsert(payments, TransactionPaymentsCompanion::insert("p1", "t2", "card", 6.0),
             TransactionPaymentsCompanion{.amount = 7.0});
  });
  const auto rows = all();
  ASSERT_EQ(rows.size(), 1u);
  // The second upsert offers t2, card and 6.0, but its update record holds just the amount 7.0. So
  // t1 and r1 survive from the first upsert, and the amount is 7.0 and not 6.0.
  EXPECT_EQ(rows[0].transactionId, "t1");
  EXPECT_EQ(rows[0].amount, 7.0);
  EXPECT_EQ(rows[0].reference, "r1");
  // The inserted record is validated as an insert even when the row exists.
  EXPECT_THROW(onWorker(db,
                        [this](Connection& c) {
                          // This record lacks transactionId and paymentMethod, though its id is
                          // already stored.
                          c.upsert(payments,
                                   TransactionPaymentsCompanion{.id = "p1", .amount = 1.0});
                        }),
               InvalidRecordError);
}

TEST_F(PaymentsTableTest, EachWriteSetsItsOwnColumnsInItsOwnMode) {
  // The same table written again and again with the same or other columns, modes and keys; then,
  // after so many other statements that every kept statement was dropped, inserted and upserted.
  const auto insert = [](std::string id, double amount, std::optional<std::string> reference) {
    return TransactionPaymentsCompanion::insert(std::move(id), "t1", "cash", amount,
                                                {.reference = std::move(reference)});
  };
  onWorker(db, [&](Connection& c) {
    c.insert(payments, insert("p1", 1.0, "r1"));
    c.insert(payments, TransactionPaymentsCompanion::insert("p2", "t1", "cash", 2.0));
    // The row p1 exists, so this write is skipped and 1.0 with r1 stays.
    c.insert(payments, insert("p1", 3.0, "r3"), InsertMode::insertOrIgnore);
    // The row p2 exists and is replaced, ending as 4.0 with r4.
    c.insert(payments, insert("p2", 4.0, "r4"), InsertMode::insertOrReplace);
    // The default mode raises the conflict as an error, and the connection must remain usable for
    // the writes that follow.
    EXPECT_THROW(c.insert(payments, insert("p1", 5.0, "r5")), SqlException);
    // Each number makes a new statement text, so none is a repeat of an earlier one. The count
    // must stay above the number of statements the connection keeps, or the writes below would
    // still find theirs.
    for (int i = 0; i < 600; ++i) c.select("SELECT " + std::to_string(i));
    c.insert(payments, insert("p3", 6.0, "r6"));
    // Both upserts meet the stored p3, so 0.0 and x are never written. The first changes the
    // amount to 8.0 and keeps r6, the second changes the reference to r8 and keeps 8.0.
    c.upsert(payments, insert("p3", 0.0, "x"), TransactionPaymentsCompanion{.amount = 8.0});
    c.upsert(payments, insert("p3", 0.0, "x"), TransactionPaymentsCompanion{.reference = "r8"});
    TransactionPaymentsCompanion withRowId = insert("p4", 7.0, "r7");
    withRowId.rowid = 40;
    // An insert returns the rowid of the new row, here the one set by hand.
    EXPECT_EQ(c.insert(payments, withRowId), 40);
  });
  std::vector<std::tuple<std::string, double, std::optional<std::string>>> stored;
  for (const TransactionPayment& row : all())
    stored.emplace_back(row.id, row.amount, row.reference);
  EXPECT_EQ(stored,
            (decltype(stored){
                {"p1", 1.0, "r1"}, {"p2", 4.0, "r4"}, {"p3", 8.0, "r8"}, {"p4", 7.0, "r7"}}));
}

TEST_F(PaymentsTableTest, ADuplicateKeyFailsWithTheEnginesError) {
  const auto record = TransactionPaymentsCompanion::insert("p1", "t1", "cash", 5.0);
  onWorker(db, [&](Connection& c) { c.insert(payments, record); });
  try {
    onWorker(db, [&](Connection& c) { c.insert(payments, record); });
    FAIL() << "a second row with the same id was accepted";
  } catch (const SqlException& e) {
    // The extended code tells a primary key conflict from other constraint failures. It is the
    // basic constraint code 19 plus 6 * 256, which gives the 1555 in the text below.
    EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(std::string(e.what()),
              "SqliteException(1555): UNIQUE constraint failed: transaction_payments.id");
  }
}

TEST_F(PaymentsTableTest, MappingReadsPlainOrPrefixedKeys) {
  onWorker(db, [this](Connection& c) {
    c.insert(payments, TransactionPaymentsCompanion::insert("p1", "t1", "cash", 5.0));
  });
  const auto mapped = onWorker(db, [this](Connection& c) {
    const auto plain = c.select("SELECT * FROM transaction_payments");
    // The list names the result columns under the prefix, which is how map finds them when it is
    // given the same prefix.
    const auto prefixed =
        c.select("SELECT " + payments.prefixedColumnList("t") + " FROM transaction_payments AS t");
    return std::make_pair(payments.map(plain.at(0)), payments.map(prefixed.at(0), "t"));
  });
  EXPECT_EQ(mapped.first, mapped.second);
  EXPECT_EQ(mapped.second.paymentMethod, "cash");
  // Under a prefix the plain keys are not read: a non-nullable column without a value fails.
  const auto plainRows =
      onWorker(db, [](Connection& c) { return c.select("SELECT * FROM transaction_payments"); });
  EXPECT_THROW(payments.map(plainRows.at(0), "t"), RowMappingError);
}

TEST_F(PaymentsTableTest, StoredValuesReadByTheirColumnsKind) {
  onWorker(db, [](Connection& c) {
    c.execute(
        "INSERT INTO transaction_payments (id, transaction_id, payment_method, amount) "
        "VALUES (5, 't1', 'cash', 3)");
  });
  const auto row = all().at(0);
  EXPECT_EQ(row.id, "5");      // a text column holding an integer reads as its decimal text
  EXPECT_EQ(row.amount, 3.0);  // a real column holding an integer reads as a real

  // SQLite keeps a text that does not look like a number as text, even in a REAL column, so this
  // update succeeds and the failure comes on reading.
  onWorker(db, [](Connection& c) { c.execute("UPDATE transaction_payments SET amount = 'lots'"); });
  try {
    all();
    FAIL() << "a text in a real column was read";
  } catch (const RowMappingError& e) {
    // Just the table and column name are required of the message; the rest of its wording is free
    // to change.
    EXPECT_NE(std::string(e.what()).find("transaction_payments.amount"), std::string::npos);
  }
}

TEST_F(PaymentsTableTest, TheExcludedAliasNamesItsColumnsButNotTheTable) {
  // In an upsert, SQLite uses the name excluded for the row that could not be inserted. Columns
  // must be qualified with that alias, while the entity name still leads to the real table.
  const auto excluded = payments.createAlias("excluded");
  EXPECT_EQ(excluded->aliasedName(), "excluded");
  EXPECT_EQ(excluded->entityName(), "transaction_payments");
  EXPECT_EQ(excluded->amount().tableName(), "excluded");
  EXPECT_EQ(excluded->amount().qualifiedName(), "\"excluded\".\"amount\"");
  EXPECT_FALSE(*excluded == payments);
  // Equality does not depend on object identity: a second table object on the same database is
  // equal and has the same hash, but an alias is not.
  EXPECT_TRUE(TransactionPaymentsTable(&db) == payments);
  EXPECT_EQ(TransactionPaymentsTable(&db).hashCode(), payments.hashCode());
  EXPECT_NE(excluded->hashCode(), payments.hashCode());
}

// The rules of the stock and hospitality tables differ from the core ones only in texts.
TEST(RecordRulesTest, AreaTablesPrintFullDateTimesAndNameTheErrorKind) {
  // Zero milliseconds and 123 microseconds, so the fraction reads .000123 and a formatter that
  // drops the leading zeros would show.
  const DateTime utc = DateTime::utc(2024, 3, 5, 14, 7, 9, 0, 123);
  struct Case {
    RecordRules rules;
    std::string text;
  };
  // The core text is local time cut to 23 characters, which ends after the milliseconds:
  // 2024-03-05 14:07:09.000 has that length. Deriving it through toLocal keeps the test
  // independent of the machine's time zone.
  for (const Case& c : {Case{RecordRules::area, "2024-03-05 14:07:09.000123Z"},
                        Case{RecordRules::core, utc.toLocal().toString().substr(0, 23)}}) {
    // Fields print in the order they are added. An empty optional prints as null, while a column
    // value prints as Value(null) or Value.absent(), so a row and a change record can be told
    // apart in the text.
    record::TextBuilder text("StaffService", c.rules);
    text.field("id", std::string("ss1"));
    text.field("serviceName", std::optional<std::string>());
    text.field("durationMinutes", std::int64_t{30});
    text.field("price", 0.0);
    text.field("at", utc);
    text.field("note", ColumnValue<std::string>::null());
    text.field("rowid", ColumnValue<std::int64_t>());
    EXPECT_EQ(text.finish(),
              "StaffService(id: ss1, serviceName: null, durationMinutes: 30, price: 0.0, at: " +
                  c.text + ", note: Value(null), rowid: Value.absent())");
  }

  // The report is filled by hand, so the error text is checked without a table or a database.
  IntegrityReport report;
  report.add("body", std::string(IntegrityReport::kRequired));
  const InvalidRecordError area("ServiceNotesCompanion(...)", report, RecordRules::area);
  const std::string message =
      "Sorry, ServiceNotesCompanion(...) cannot be used for that because: \n"
      "\u2022 body: This value was required, but isn't present\n";
  EXPECT_EQ(area.message(), message);
  // The area rules put the error's kind in front of the message in what(), while message() is the
  // same under both rules.
  EXPECT_EQ(std::string(area.what()), "InvalidRecordError: " + message);
  EXPECT_EQ(std::string(InvalidRecordError("X", report, RecordRules::core).what()),
            InvalidRecordError("X", report, RecordRules::core).message());
}

TEST(RecordRulesTest, RealsPrintInTheirShortestFormWithAFraction) {
  struct Case {
    double value;
    const char* text;
  };
  // The last entries fix where the notation changes: 1e20 is written out in full with .0 added,
  // 1e21 takes an exponent with a plus sign and no fraction. Small exponents are not padded, so
  // e-7 and not e-07.
  const Case cases[] = {{0.0, "0.0"},
                        {1.0, "1.0"},
                        {2.5, "2.5"},
                        {0.1, "0.1"},
                        {5000.0, "5000.0"},
                        {-3.25, "-3.25"},
                        {1e21, "1e+21"},
                        {1.5e-7, "1.5e-7"},
                        {123456789.125, "123456789.125"},
                        {1e20, "100000000000000000000.0"}};
  for (const Case& c : cases) EXPECT_EQ(realText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace morvane
