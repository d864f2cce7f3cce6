/*
 * Feeds scanned text to a BarcodeService and checks which of the four kinds of result comes back.
 * Products go in through the same database the service reads, and each result is flattened to one
 * string, so a test compares plain text instead of unpacking a variant. The last test drops the
 * products table, to see a failing query come back as a result.
 */
#include "app/services/scanning/barcode_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "tests/support/catalog_rows.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

class BarcodeServiceTest : public ::testing::Test {
 protected:
  void store(std::string id, std::string barcode, bool active) {
    Product row = testing::shelfProduct(std::move(id), "Item", std::move(barcode));
    row.isActive = active;
    runUntilDone(
        db->run([this, row](Connection& c) { c.insert(db->products(), row.toCompanion()); }));
  }
  // "found:<id>", "not-found:<code>", "transfer", "error:<message>".
  std::string scan(std::string code) {
    const BarcodeScanResult r = runUntilDone(service.processScan(std::move(code)));
    if (const auto* found = std::get_if<ProductFound>(&r)) return "found:" + found->product.id;
    if (const auto* missing = std::get_if<BarcodeNotFound>(&r)) return "not-found:" + missing->code;
    if (std::holds_alternative<QrTransferDetected>(r)) return "transfer";
    // std::get throws on a kind not asked for above, so an unexpected result fails the test
    // instead of reading as an error message.
    return "error:" + std::get<BarcodeScanError>(r).message;
  }

  testing::TempDir dir;
  testing::FakeClock clock;
  // Needs dir and clock, and the service below needs db: members are built in the order declared,
  // so that order must stay.
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), clock);
  BarcodeService service{db};
};

TEST_F(BarcodeServiceTest, ClassifiesScans) {
  const std::string payload = R"({"protocol":"morvane-txn-v1","type":"full"})";
  store("retired", "4006381333931", /*active=*/false);
  store("carries-payload", payload, true);
  store("brace", "{x", true);

  struct Case {
    std::string code;
    std::string expected;
  };
  const Case cases[] = {
      {"", "error:Empty scan value"},
      {"4006381333931", "found:retired"},              // inactive products count
      {" 4006381333931", "not-found: 4006381333931"},  // exactly as scanned
      {payload, "transfer"},                           // over the product carrying it
      {"{x", "found:brace"},                           // not a payload: a barcode
      {R"({"protocol":"other"})", R"(not-found:{"protocol":"other"})"},
      {"   ", "not-found:   "},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.code), c.expected) << c.code;
}

TEST_F(BarcodeServiceTest, AFailingQueryIsADatabaseError) {
  runUntilDone(db->run([](Connection& c) { c.execute("DROP TABLE products"); }));
  const std::string result = scan("4006381333931");
  // rfind from position 0 can match at the start alone, which makes this a test of the prefix.
  EXPECT_EQ(result.rfind("error:Database error: ", 0), 0u) << result;
  EXPECT_GT(result.size(), std::string("error:Database error: ").size());
}

}  // namespace
}  // namespace morvane
