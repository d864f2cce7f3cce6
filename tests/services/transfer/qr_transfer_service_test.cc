// The order transfer between two terminals' databases: the text the sender writes (byte for
// byte, since the receiver hashes it), the cut into codes, and what an import stores or refuses.
#include "app/services/transfer/qr_transfer_service.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/database/relational/connection.h"
#include "app/models/cart_item.h"
#include "app/models/cart_state.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/sale_completion.h"
#include "app/providers/sales/sale_orders.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/shifts/shift_close_summary.h"
#include "app/services/sync/sale_push_payload.h"
#include "app/utils/bounded_json.h"
#include "tests/services/transfer/transfer_terminal.h"
#include "tests/support/catalog_rows.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_membership_source.h"
#include "tests/support/first_value_text.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

using testing::opensslSha256;
using Terminal = testing::TransferTerminal;

class QrTransferServiceTest : public ::testing::Test {
 protected:
  QrTransferServiceTest() {
    clock.set(DateTime::local(2024, 5, 1, 10, 30, 0, 345).toTimePoint());
  }
  // The payload with its transaction object changed by `edit` and written again.
  static std::string edited(const std::string& payload, const std::function<void(Json&)>& edit) {
    Json decoded = parseBoundedOrderedJson(payload);
    edit(decoded);
    return transferJsonText(decoded);
  }
  // The same, sealed again as any sender could: a sound checksum over the changed order.
  static std::string resealed(const std::string& payload,
                              const std::function<void(Json&)>& edit) {
    Json decoded = parseBoundedOrderedJson(payload);
    edit(decoded["transaction"]);
    decoded["checksum"] = opensslSha256(transferJsonText(decoded["transaction"]));
    return transferJsonText(decoded);
  }

  testing::FakeClock clock;
  Terminal sender{clock};
  Terminal receiver{clock};
};

TEST(QrTransferTextTest, WritesValuesInTheFixedForm) {
  struct Case {
    Json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Json(4500.0), "4500.0"},
      {Json(0.0), "0.0"},
      {Json(12.5), "12.5"},
      {Json(1e21), "1e+21"},
      {Json(1e-7), "1e-7"},
      {Json(0.1), "0.1"},
      {Json(3), "3"},
      {Json(-2), "-2"},
      {Json(true), "true"},
      {Json(), "null"},
      {Json("say \"hi\" \\ now"), R"("say \"hi\" \\ now")"},
      {Json("\b\t\n\f\r\x01\x1f"), R"("\b\t\n\f\r\u0001\u001f")"},
      {Json("a/b"), R"("a/b")"},
      {Json("ကော်ဖီ 😀"), "\"ကော်ဖီ 😀\""},
      {Json::parse(R"({"b":1,"a":[1.0,"x",null]})", nullptr, true, false),
       R"({"b":1,"a":[1.0,"x",null]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(transferJsonText(c.value), c.text) << c.text;
  // Times travel as local ISO-8601 texts; microseconds only when there are some.
  EXPECT_EQ(DateTime::local(2024, 5, 1, 10, 11, 12).toIso8601String(), "2024-05-01T10:11:12.000");
  EXPECT_EQ(DateTime::local(2024, 5, 1, 10, 11, 12, 345, 678).toIso8601String(),
            "2024-05-01T10:11:12.345678");
}

TEST_F(QrTransferServiceTest, WritesThePayloadOfAStoredOrderByteForByte) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea / \"hot\"", 1500.0, R"([{"id":"m1"}])", 2, true);
  sender.addLine("t1", "i2", "ကော်ဖီ", 1500.0, "[]", 1, true);
  sender.exec(
      "INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, reference) "
      "VALUES ('pay1', 't1', 'cash', 1000.0, 'R-1')");
  const std::string payload = sender.payload("t1");
  const std::string txn =
      R"({"client_uuid":"t1","business_id":"b1","user_id":"u1","device_id":"dev-7",)"
      R"("table_id":null,"customer_id":null,"txn_type":"sale","status":"held",)"
      R"("subtotal":4500.0,"tax_total":0.0,"govt_tax_total":0.0,"service_tax_total":0.0,)"
      R"("discount_total":0.0,"grand_total":4500.0,"tab_name":"Tab \"A\"",)"
      R"("created_at":"2024-05-01T10:11:12.000","completed_at":null,"items":[)"
      R"({"product_id":"p-i1","product_name":"Tea / \"hot\"","quantity":2,"unit_price":1500.0,)"
      R"("line_total":3000.0,"tax":0.0,"govt_tax":0.0,"service_tax":0.0,"tax_included":false,)"
      R"("modifiers":"[{\"id\":\"m1\"}]","notes":null,)"
      R"("discount":100.0,"discount_type":"fixed","discount_value":100.0},)"
      R"({"product_id":"p-i2","product_name":"ကော်ဖီ","quantity":1,"unit_price":1500.0,)"
      R"("line_total":1500.0,"tax":0.0,"govt_tax":0.0,"service_tax":0.0,"tax_included":false,)"
      R"("modifiers":"[]","notes":null,)"
      R"("discount":100.0,"discount_type":"fixed","discount_value":100.0}],)"
      R"("payments":[{"payment_method":"cash","amount":1000.0,"change_amount":0.0,"tip_amount":0.0}],)"
      R"("revision":1})";
  EXPECT_EQ(payload,
            R"({"protocol":"morvane-txn-v1","type":"transaction","source":{"device_id":"dev-7",)"
            R"("business_id":"b1","timestamp":"2024-05-01T10:30:00.345"},"transaction":)" +
                txn + R"(,"checksum":")" + opensslSha256(txn) + R"("})");
  EXPECT_EQ(receiver.service.parsePayload(payload), std::nullopt);

  EXPECT_THROW(
      {
        try {
          sender.codes("nope");
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "Bad state: Transaction not found");
          throw;
        }
      },
      std::exception);
}

TEST(QrTransferChunkTest, APayloadIsCutEvery2500Characters) {
  const std::string whole(kChunkUnits, 'x');
  EXPECT_EQ(cutIntoCodes(whole), std::vector<std::string>{whole});
  // 2,501 characters: two chunks of 2,500 and 1.
  const std::vector<std::string> two = cutIntoCodes(whole + "y");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], R"({"protocol":"morvane-txn-v1","type":"chunk","chunk_index":0,)"
                    R"("total_chunks":2,"data":")" + whole + R"("})");
  EXPECT_EQ(two[1], R"({"protocol":"morvane-txn-v1","type":"chunk","chunk_index":1,)"
                    R"("total_chunks":2,"data":"y"})");
  // 7,329 characters: three chunks of 2,500, 2,500 and 2,329.
  std::string typical;
  while (typical.size() < 7329) typical += R"("Lemon tea with honey and a slice of lime",1500.0,)";
  typical.resize(7329);
  const std::vector<std::string> three = cutIntoCodes(typical);
  ASSERT_EQ(three.size(), 3u);
  std::vector<std::size_t> lengths;
  for (const std::string& code : three) {
    lengths.push_back(parseBoundedOrderedJson(code)["data"].get<std::string>().size());
  }
  EXPECT_EQ(lengths, (std::vector<std::size_t>{2500, 2500, 2329}));

  struct Case {
    const char* what;
    std::string payload;
  };
  // Myanmar letters take 3 bytes and one UTF-16 unit; a character outside the basic plane takes
  // 4 bytes and two units, and falls across the first cut.
  std::string astral(2499, 'a');
  astral += "😀";
  astral += std::string(3000, 'b');
  std::string myanmar;
  for (int i = 0; i < 3000; ++i) myanmar += i % 7 == 0 ? "\"" : "က";
  const std::vector<Case> cases = {
      {"one character over", std::string(kChunkUnits + 1, 'x')},
      {"astral across a cut", astral},
      {"myanmar with quotes", myanmar},
      {"ascii past the unit limit", std::string(6000, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> codes = cutIntoCodes(c.payload);
    ASSERT_GE(codes.size(), 2u);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      // Every chunk is drawn as one code, at level L where M cannot hold it.
      EXPECT_LE(codes[i].size(), kQrCodeCapacityLow);
      const Json chunk = parseBoundedOrderedJson(codes[i]);
      ASSERT_TRUE(chunk.is_object()) << codes[i];  // every piece is whole UTF-8
      EXPECT_EQ(chunk["protocol"], "morvane-txn-v1");
      EXPECT_EQ(chunk["type"], "chunk");
      EXPECT_EQ(chunk["chunk_index"], i);
      EXPECT_EQ(chunk["total_chunks"], codes.size());
    }
    EXPECT_EQ(assembleTransferChunks(codes), c.payload);
  }
}

TEST(QrTransferChunkTest, JoinsInIndexOrderAndOnlyWhenAllArrived) {
  const std::vector<std::string> codes = cutIntoCodes(std::string(5000, 'z') + "end");
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(assembleTransferChunks({codes[2], codes[0], codes[1]}), std::string(5000, 'z') + "end");
  EXPECT_EQ(assembleTransferChunks({codes[2], codes[0]}), std::nullopt);
  EXPECT_EQ(assembleTransferChunks({}), std::nullopt);
  EXPECT_THROW(assembleTransferChunks({codes[0], "4006381333931", codes[1]}), std::exception);
  EXPECT_THROW(assembleTransferChunks({codes[0], R"({"protocol":"morvane-txn-v1"})", codes[1]}),
               std::exception);
}

TEST_F(QrTransferServiceTest, ImportsOnceAndStoresAHeldOrderOutsideTheChain) {
  sender.addOrder("t1", "open", "table-4");
  sender.addLine("t1", "i1", "Tea", 1500.0, R"([{"id":"m1","name":"Oat","price_adjustment":0}])", 1,
                 true);
  receiver.addProduct("p-i1", 2.5, "g1");
  receiver.addModifier("g1", "m1", "Oat milk", 0.5);
  const std::string payload = sender.payload("t1");

  // The line's discount is money off, which a manager of this terminal accepts.
  EXPECT_EQ(receiver.import(payload), "approve:0/0/1");
  EXPECT_EQ(receiver.rows(), "0/0/0");
  EXPECT_EQ(receiver.import(payload, "mgr-1"), "success:t1");
  EXPECT_EQ(receiver.rows(), "1/1/0");
  EXPECT_EQ(receiver.import(payload), "duplicate:t1");
  EXPECT_EQ(receiver.rows(), "1/1/0");
  // No table "table-4" here: held under its name, never open on a table this terminal lacks.
  EXPECT_EQ(receiver.text("SELECT seq_no || '|' || prev_hash || '|' || sync_status || '|' || "
                          "length(checksum) || '|' || ifnull(completed_at, 'none') || '|' || "
                          "status || '|' || txn_type || '|' || ifnull(table_id, 'none') || '|' || "
                          "tab_name FROM transactions"),
            "0|qr-transfer|local|16|none|held|sale|none|Tab \"A\"");
  EXPECT_EQ(receiver.text("SELECT checksum FROM transactions"), opensslSha256("t1").substr(0, 16));
  // The line's discount travels with its type and value; the modifiers are this terminal's, at
  // its prices.
  EXPECT_EQ(receiver.text("SELECT modifiers || '|' || discount || '|' || "
                          "ifnull(discount_type, 'none') || '|' || line_total "
                          "FROM transaction_items"),
            R"([{"id":"m1","name":"Oat milk","price_adjustment":0.5,"group_id":"g1",)"
            R"("group_name":"Group g1"}]|100.0|fixed|1400.0)");
  // A changed value is refused by its checksum, before the copy here is looked at.
  EXPECT_EQ(receiver.import(edited(payload, [](Json& p) {
              p["transaction"]["grand_total"] = 1.0;
            })),
            "checksum");
}

// An order at a table goes on that table when it is free here; otherwise it is kept among the
// held orders under the table's name, so that it is never open on a table shown free.
TEST_F(QrTransferServiceTest, ATableOrderGoesOnItsTableOnlyWhenThatTableIsFreeHere) {
  struct Case {
    const char* what;
    std::string tableStatus;  // empty: no such table here
    std::string order;        // status|table|tab name
    std::string table;        // the table's status|order afterwards
  };
  const std::vector<Case> cases = {
      {"free", "available", "open|table-4|Tab \"A\"", "occupied|t1"},
      {"taken", "occupied", "held|none|T4", "occupied|none"},
      {"reserved", "reserved", "held|none|T4", "reserved|none"},
      {"unknown here", "", "held|none|Tab \"A\"", ""},
  };
  sender.addOrder("t1", "open", "table-4");
  sender.addLine("t1", "i1", "Tea", 1500.0);
  const std::string payload = sender.payload("t1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal here(clock);
    here.addProduct("p-i1", 1500.0);
    if (!c.tableStatus.empty()) here.addTable("table-4", "T4", c.tableStatus);
    EXPECT_EQ(here.import(payload), "success:t1");
    EXPECT_EQ(here.text("SELECT status || '|' || ifnull(table_id, 'none') || '|' || tab_name "
                        "FROM transactions"),
              c.order);
    EXPECT_EQ(here.text("SELECT status || '|' || ifnull(active_transaction_id, 'none') FROM "
                        "assets"),
              c.table);
  }
}

TEST_F(QrTransferServiceTest, RefusedPayloadsWriteNothing) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 1500.0);
  const std::string payload = sender.payload("t1");
  auto items = [&](const std::function<void(Json&)>& edit) {
    return edited(payload, [&](Json& p) { edit(p["transaction"]["items"][0]); });
  };
  // Re-signed, so that only the check being tested refuses it.
  auto signedEdit = [&](const std::function<void(Json&)>& edit) {
    return edited(payload, [&](Json& p) {
      edit(p["transaction"]);
      p["checksum"] = opensslSha256(transferJsonText(p["transaction"]));
    });
  };
  struct Case {
    const char* what;
    std::string payload;
    std::string result;  // the result, or "throws"
  };
  const std::vector<Case> cases = {
      {"price changed", items([](Json& i) { i["unit_price"] = 1.0; }), "checksum"},
      {"quantity changed", items([](Json& i) { i["quantity"] = 5; }), "checksum"},
      {"no protocol", edited(payload, [](Json& p) { p.erase("protocol"); }),
       "invalid:Unknown protocol: null"},
      {"other protocol", edited(payload, [](Json& p) { p["protocol"] = "v0"; }),
       "invalid:Unknown protocol: v0"},
      {"no checksum", edited(payload, [](Json& p) { p.erase("checksum"); }),
       "invalid:Parse error: \"checksum\" must be text"},
      {"another business", signedEdit([](Json& t) { t["business_id"] = "b2"; }),
       "invalid:This order belongs to another business."},
      {"quantity 2.0", signedEdit([](Json& t) { t["items"][0]["quantity"] = 2.0; }), "throws"},
      {"modifiers an object", signedEdit([](Json& t) { t["items"][0]["modifiers"] = Json::object(); }),
       "throws"},
      {"modifiers text not a list", signedEdit([](Json& t) { t["items"][0]["modifiers"] = "{oops"; }),
       "throws"},
      {"price as text", signedEdit([](Json& t) { t["items"][0]["unit_price"] = "1500"; }),
       "throws"},
      {"no business", signedEdit([](Json& t) { t.erase("business_id"); }), "throws"},
      {"a second line broken",
       signedEdit([](Json& t) { t["items"].push_back(Json::object({{"product_id", "x"}})); }),
       "throws"},
      {"not JSON", "{\"protocol\":", "throws"},
      {"nested past the limit", std::string(100000, '[') + std::string(100000, ']'), "throws"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.result == "throws") {
      EXPECT_THROW(runUntilDone(receiver.service.importTransaction(c.payload)), std::exception);
    } else {
      EXPECT_EQ(receiver.import(c.payload), c.result);
    }
    EXPECT_EQ(receiver.rows(), "0/0/0");
  }
  const auto deep = receiver.service.parsePayload(std::string(100000, '[') + std::string(100000, ']'));
  ASSERT_TRUE(deep);
  EXPECT_EQ(std::get<QrTransferInvalidProtocol>(*deep).message.rfind("Parse error: ", 0), 0u);
}

TEST_F(QrTransferServiceTest, DefaultsOfAPayloadWrittenElsewhere) {
  // A sender that leaves out what has a default: no status, type, modifiers or optional numbers.
  Json txn = Json::parse(
      R"({"client_uuid":"x1","business_id":"b1","user_id":"u9","device_id":"d9",)"
      R"("subtotal":10,"tax_total":0,"grand_total":10,"items":[)"
      R"({"product_id":"gone","product_name":"Old","quantity":1,"unit_price":10,"line_total":10},)"
      R"({"product_id":"gone","product_name":"Old","quantity":1,"unit_price":10,"line_total":10,)"
      R"("modifiers":"[{\"id\":\"m\"}]"}],"payments":null})",
      nullptr, true, false);
  Json payload = Json::object();
  payload["protocol"] = "morvane-txn-v1";
  payload["type"] = "transaction";
  payload["transaction"] = txn;
  payload["checksum"] = opensslSha256(transferJsonText(txn));
  receiver.addModifier("g1", "m", "Extra shot", 1.0);
  // Products this terminal does not know wait for a manager, who sees their prices.
  const QrTransferResult shown =
      runUntilDone(receiver.service.importTransaction(transferJsonText(payload)));
  const auto* waiting = std::get_if<QrTransferToApprove>(&shown);
  ASSERT_NE(waiting, nullptr);
  ASSERT_EQ(waiting->unknownLines.size(), 2u);
  EXPECT_EQ(waiting->unknownLines[0].name, "Old");
  EXPECT_EQ(waiting->unknownLines[0].quantity, 1);
  EXPECT_EQ(waiting->unknownLines[0].unitPrice, 10.0);
  EXPECT_EQ(receiver.rows(), "0/0/0");
  const QrTransferResult r =
      runUntilDone(receiver.service.importTransaction(transferJsonText(payload), "u-mgr"));
  ASSERT_TRUE(std::holds_alternative<QrTransferSuccess>(r));
  EXPECT_EQ(std::get<QrTransferSuccess>(r).unknownProductLines, 2);
  // The totals come from the lines, not from the code; the order is the receiver's user's.
  EXPECT_EQ(receiver.text("SELECT status || '|' || txn_type || '|' || subtotal || '|' || user_id "
                          "FROM transactions"),
            "held|sale|20.0|u-here");
  EXPECT_EQ(receiver.text("SELECT group_concat(modifiers, ' ') FROM "
                          "(SELECT modifiers FROM transaction_items ORDER BY modifiers)"),
            R"([] [{"id":"m","name":"Extra shot","price_adjustment":1.0,"group_id":"g1",)"
            R"("group_name":"Group g1"}])");
}

// A forged code under a known product or an unknown one (R1): a modifier is this terminal's, once,
// of the product's own groups; no line is priced below zero; an unknown product waits for a
// manager with its price.
TEST_F(QrTransferServiceTest, LinesAreCheckedAgainstThisTerminalsCatalogAndItsModifiers) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 4700.0);
  const std::string payload = sender.payload("t1");
  receiver.addProduct("p-i1", 5000.0, "g-milk");
  receiver.addProduct("p-cake", 3000.0, "g-cake");
  receiver.addModifier("g-milk", "mod-nomilk", "No milk", -300.0);
  receiver.addModifier("g-milk", "mod-oat", "Oat milk", 500.0);
  receiver.addModifier("g-cake", "mod-cream", "No cream", -6000.0);
  receiver.addModifier("g-size", "mod-large", "Large", 1000.0, 1);
  receiver.addModifier("g-size", "mod-xl", "XL", 2000.0, 1);
  auto forged = [&](const std::function<void(Json&)>& edit) {
    return edited(payload, [&](Json& p) {
      edit(p["transaction"]["items"][0]);
      p["checksum"] = opensslSha256(transferJsonText(p["transaction"]));
    });
  };
  auto listing = [](std::vector<std::string> ids) {
    Json list = Json::array();
    for (const auto& id : ids) list.push_back(Json::object({{"id", id}}));
    return transferJsonText(list);
  };
  auto line = [&](double price, std::vector<std::string> ids, const char* product = "p-i1") {
    return forged([=](Json& i) {
      i["product_id"] = product;
      i["unit_price"] = price;
      i["line_total"] = price;
      i["modifiers"] = listing(ids);
    });
  };
  std::vector<std::string> twenty(20, "mod-nomilk");
  struct Case {
    const char* what;
    std::string payload;
    std::string result;
    std::string due;  // what is left to pay once imported
  };
  const std::vector<Case> cases = {
      {"an honest line with No milk", line(4700.0, {"mod-nomilk"}), "success:t1", "4700"},
      {"No milk twice", line(4400.0, {"mod-nomilk", "mod-nomilk"}),
       "invalid:Line 1 (Tea): the modifier \"No milk\" is listed more than once.", ""},
      {"No milk twenty times at 0", line(0.0, twenty),
       "invalid:Line 1 (Tea): the modifier \"No milk\" is listed more than once.", ""},
      {"a positive modifier left out of the price", line(4700.0, {"mod-oat"}),
       "invalid:Line 1 (Tea): the price 4,700 is below this terminal's price of 5,500.", ""},
      {"a modifier of another product", line(0.0, {"mod-cream"}),
       "invalid:Line 1 (Tea): the modifier \"No cream\" is not one of Tea's.", ""},
      {"a modifier unknown here", line(5000.0, {"mod-gone"}),
       "invalid:Line 1 (Tea): the modifier \"mod-gone\" is not one of this terminal's.", ""},
      {"a modifier taking a known product below zero", line(0.0, {"mod-cream"}, "p-cake"),
       "invalid:Line 1 (Tea): its modifiers take the price of Tea below zero.", ""},
      {"an unknown product at 0", line(0.0, {}, "p-tea-0"), "approve:0/1", ""},
      {"an unknown product at 1", line(1.0, {}, "p-tea-0"), "approve:0/1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(receiver.import(c.payload), c.result);
    if (c.due.empty()) {
      EXPECT_EQ(receiver.rows(), "0/0/0");
      continue;
    }
    EXPECT_EQ(receiver.text("SELECT grand_total FROM transactions"), c.due);
    receiver.exec("DELETE FROM transaction_items");
    receiver.exec("DELETE FROM transactions");
  }
}

// Anyone can show a code with a valid checksum: the numbers in it must be ones a till makes.
TEST_F(QrTransferServiceTest, ACodeWithNumbersNoTillMakesIsRefusedAndWritesNothing) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 5000.0);
  receiver.addProduct("p-i1", 5000.0);
  const std::string payload = sender.payload("t1");
  // Changed and signed again, as a forger would.
  auto forged = [&](const std::function<void(Json&)>& edit) {
    return edited(payload, [&](Json& p) {
      edit(p["transaction"]);
      p["checksum"] = opensslSha256(transferJsonText(p["transaction"]));
    });
  };
  auto paid = [](double amount, double change) {
    return Json::object({{"payment_method", "cash"},
                         {"amount", amount},
                         {"change_amount", change},
                         {"tip_amount", 0.0}});
  };
  auto setLine = [](const char* key, Json value) {
    return [key, value](Json& t) { t["items"][0][key] = value; };
  };
  struct Case {
    const char* what;
    std::string payload;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"a payment of -50,000",
       forged([&](Json& t) { t["payments"].push_back(paid(-50000.0, 0.0)); }),
       "Payment 1 (cash): the amount -50,000 is not an amount a till makes."},
      {"change above its tender",
       forged([&](Json& t) { t["payments"].push_back(paid(0.0, 50000.0)); }),
       "Payment 1 (cash): the change 50,000 is more than the 0 tendered."},
      {"a catalog product at a price of 1",
       forged([](Json& t) {
         t["items"][0]["unit_price"] = 1.0;
         t["items"][0]["line_total"] = 1.0;
       }),
       "Line 1 (Tea): the price 1 is below this terminal's price of 5,000."},
      {"a line at -55,000",
       forged([](Json& t) {
         Json line = t["items"][0];
         line["product_id"] = "p-unknown";
         line["product_name"] = "Refund";
         line["line_total"] = -55000.0;
         t["items"].push_back(line);
       }),
       "Line 2 (Refund): the line total -55,000 is not an amount a till makes."},
      {"a line total above its price",
       forged(setLine("line_total", 5001.0)),
       "Line 1 (Tea): the line total 5,001 is more than 1 × 5,000."},
      {"a quantity of -3", forged(setLine("quantity", -3)),
       "Line 1 (Tea): the quantity -3 is not a whole number from 1 to 9,999."},
      {"a quantity of 0", forged(setLine("quantity", 0)),
       "Line 1 (Tea): the quantity 0 is not a whole number from 1 to 9,999."},
      {"a quantity of 2^32 + 1", forged(setLine("quantity", 4294967297LL)),
       "Line 1 (Tea): the quantity 4294967297 is not a whole number from 1 to 9,999."},
      {"a price of 1e308",
       forged([](Json& t) {
         t["items"][0]["unit_price"] = 1e308;
         t["items"][0]["quantity"] = 10;
       }),
       "Line 1 (Tea): the price 1e+308 is not an amount a till makes."},
      {"a negative tax", forged(setLine("tax", -1.0)),
       "Line 1 (Tea): the tax -1 is not an amount a till makes."},
      {"a paid status", forged([](Json& t) { t["status"] = "completed"; }),
       "The order is completed on the sending terminal; only an open or held order can move."},
      {"no id", forged([](Json& t) { t["client_uuid"] = ""; }), "The order has no id."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(receiver.import(c.payload), "invalid:" + c.refusal);
    EXPECT_EQ(receiver.rows(), "0/0/0");
  }
  // A number past what a double holds does not even read.
  std::string huge = forged([](Json&) {});
  huge.replace(huge.find("\"unit_price\":5000.0"), 19, "\"unit_price\":1e309");
  EXPECT_THROW(runUntilDone(receiver.service.importTransaction(huge)), std::exception);
  EXPECT_EQ(receiver.rows(), "0/0/0");
}

// A line discount's kind and value are what the recalled cart prices the line by; its amount is
// what the stored order and the payment page take. Fault before: a forged code kept both when
// they disagreed, and the cart showed 7,500 K or 0 while the page charged 15,000 or 10,000.
TEST_F(QrTransferServiceTest, ALineDiscountWhoseKindAndAmountDisagreeIsRefusedWithAWord) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 5000.0, "[]", 3);
  receiver.addProduct("p-i1", 5000.0);
  const std::string payload = sender.payload("t1");
  auto discounted = [&](Json amount, Json type, Json value) {
    return resealed(payload, [&](Json& t) {
      Json& line = t["items"][0];
      if (!amount.is_null()) line["discount"] = amount;
      if (!type.is_null()) line["discount_type"] = type;
      if (!value.is_null()) line["discount_value"] = value;
      const double off = amount.is_number() ? amount.get<double>() : 0.0;
      line["line_total"] = 15000.0 - off;
    });
  };
  const std::string tail = ". The code is not taken: show the order's code again on the sending "
                           "terminal.";
  struct Case {
    const char* what;
    std::string payload;
    std::string result;
    double stored;  // the line's discount stored here, when taken
  };
  const std::vector<Case> cases = {
      {"50 % with no amount off", discounted(0.0, "percentage", 50.0),
       "invalid:Line 1 (Tea): the code gives a line discount of 50%, which takes off 7,500, but "
       "names 0 off the line" + tail, 0},
      {"50 % with the amount left out", discounted(nullptr, "percentage", 50.0),
       "invalid:Line 1 (Tea): the code gives a line discount of 50%, which takes off 7,500, but "
       "names 0 off the line" + tail, 0},
      {"5,000 a piece on 3 pieces with 5,000 off", discounted(5000.0, "fixed", 5000.0),
       "invalid:Line 1 (Tea): the code gives a line discount of 5,000 a piece, which takes off "
       "15,000, but names 5,000 off the line" + tail, 0},
      {"100 % with 1 off", discounted(1.0, "percentage", 100.0),
       "invalid:Line 1 (Tea): the code gives a line discount of 100%, which takes off 15,000, but "
       "names 1 off the line" + tail, 0},
      {"an amount with no kind", discounted(5000.0, nullptr, nullptr),
       "invalid:Line 1 (Tea): the line discount comes without its kind or its value, so what it "
       "takes off cannot be checked. The code is not taken.", 0},
      {"a kind with no value", discounted(1500.0, "percentage", nullptr),
       "invalid:Line 1 (Tea): the line discount comes without its kind or its value, so what it "
       "takes off cannot be checked. The code is not taken.", 0},
      // As a till makes them: taken, with the manager the receiver asks for money off.
      {"10 % with 1,500 off", discounted(1500.0, "percentage", 10.0), "success:t1", 1500},
      {"1,000 a piece with 3,000 off", discounted(3000.0, "fixed", 1000.0), "success:t1", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(receiver.import(c.payload, "u-mgr"), c.result);
    if (c.result.rfind("success", 0) != 0) {
      EXPECT_EQ(receiver.rows(), "0/0/0");
      continue;
    }
    // The cart the order is recalled into takes off what the page will charge.
    const std::vector<TransactionItem> lines =
        runUntilDone(receiver.db->transactionDao().getItemsForTransaction("t1"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].discount, c.stored);
    EXPECT_DOUBLE_EQ(storedLineOf(lines[0], true).itemDiscount(), c.stored);
    receiver.exec("DELETE FROM transaction_items");
    receiver.exec("DELETE FROM transactions");
    receiver.exec("DELETE FROM transfer_revisions");
  }
  // A line kept from a code before they were checked is priced in the cart by its amount.
  receiver.exec("INSERT INTO transactions (id, business_id, user_id, device_id, created_at, "
                "seq_no, checksum, status, subtotal, grand_total) VALUES ('old', 'b1', 'u1', "
                "'dev-7', 1700000000, 1, 'c', 'held', 15000.0, 15000.0)");
  receiver.exec("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
                "quantity, unit_price, line_total, discount, discount_type, discount_value) "
                "VALUES ('l-old', 'old', 'p-i1', 'Tea', 3, 5000.0, 15000.0, 0.0, 'percentage', "
                "50.0)");
  const std::vector<TransactionItem> kept =
      runUntilDone(receiver.db->transactionDao().getItemsForTransaction("old"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_DOUBLE_EQ(storedLineOf(kept[0], true).itemDiscount(), 0.0);
  EXPECT_DOUBLE_EQ(storedLineOf(kept[0], true).lineTotal(), 15000.0);
}

TEST_F(QrTransferServiceTest, AnHonestCodeImportsWithItsTotalsWorkedOutHereAndIsPaidAsTheUsersOwn) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 5000.0, "[]", 2);
  sender.addLine("t1", "i2", "Cake", 2500.0);
  receiver.addProduct("p-i1", 4800.0);  // cheaper here: the sender's price holds
  receiver.addProduct("p-i2", 2500.0);
  // The code's totals are not taken: a grand total of 1 arrives as the lines' 12,500.
  const std::string payload = edited(sender.payload("t1"), [](Json& p) {
    p["transaction"]["grand_total"] = 1.0;
    p["transaction"]["subtotal"] = 1.0;
    p["checksum"] = opensslSha256(transferJsonText(p["transaction"]));
  });
  EXPECT_EQ(receiver.import(payload), "success:t1");
  EXPECT_EQ(receiver.text("SELECT subtotal || '|' || grand_total || '|' || user_id FROM "
                          "transactions"),
            "12500.0|12500.0|u-here");

  TransactionChain chain(*receiver.db);
  OrderCompletion completion;
  completion.transactionId = "t1";
  completion.payment = {"cash", 20000.0, 7500.0, std::nullopt};
  runUntilDone(chain.completeOpenTransaction(completion));
  EXPECT_EQ(receiver.text("SELECT status || '|' || user_id || '|' || sync_status FROM "
                          "transactions"),
            "completed|u-here|pending");
  const SalesSummary summary =
      runUntilDone(receiver.db->transactionDao().getSalesSummarySince(DateTime::local(2024, 1, 1)));
  EXPECT_DOUBLE_EQ(summary.paymentBreakdown.at("cash"), 12500.0);
}

TEST_F(QrTransferServiceTest, PaymentsInACodeAreWrittenOnlyOnceAManagerAcceptsThem) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 4500.0);
  sender.exec(
      "INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, "
      "change_amount) VALUES ('pay1', 't1', 'cash', 5000.0, 500.0)");
  const std::string payload = sender.payload("t1");
  const QrTransferResult shown = runUntilDone(receiver.service.importTransaction(payload));
  const auto* held = std::get_if<QrTransferToApprove>(&shown);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->clientUuid, "t1");
  ASSERT_EQ(held->payments.size(), 1u);
  EXPECT_EQ(held->payments[0].method, "cash");
  EXPECT_EQ(held->payments[0].amount, 5000.0);
  EXPECT_EQ(held->payments[0].change, 500.0);
  EXPECT_EQ(receiver.rows(), "0/0/0");

  const QrTransferResult accepted =
      runUntilDone(receiver.service.importTransaction(payload, "u-mgr"));
  ASSERT_TRUE(std::holds_alternative<QrTransferSuccess>(accepted));
  EXPECT_EQ(receiver.rows(), "1/1/1");
  EXPECT_EQ(receiver.text("SELECT amount || '|' || change_amount FROM transaction_payments"),
            "5000.0|500.0");
}

// Money taken on the sending terminal is in that terminal's drawer (R8): it counts toward the
// order, never as this terminal's cash, and the push says where it was taken and who accepted it.
TEST_F(QrTransferServiceTest, AcceptedPaymentsCountTowardTheOrderButNotThisDrawer) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 60000.0);
  sender.exec(
      "INSERT INTO transaction_payments (id, transaction_id, payment_method, amount) "
      "VALUES ('pay1', 't1', 'cash', 20000.0)");
  receiver.addProduct("p-i1", 60000.0);
  const std::string payload = sender.payload("t1");
  // Above the order's total: refused even with a manager, and nothing is written.
  const std::string inflated = edited(payload, [](Json& p) {
    p["transaction"]["payments"][0]["amount"] = 999999999.0;
    p["checksum"] = opensslSha256(transferJsonText(p["transaction"]));
  });
  for (const auto& manager : {std::optional<std::string>(), std::optional<std::string>("u-mgr")}) {
    EXPECT_EQ(receiver.import(inflated, manager),
              "invalid:The payments of 999,999,999 are more than the order's total of 60,000 "
              "worked out here.");
    EXPECT_EQ(receiver.rows(), "0/0/0");
  }

  EXPECT_EQ(receiver.import(payload), "approve:1/0");
  EXPECT_EQ(receiver.import(payload, "u-mgr"), "success:t1");
  EXPECT_EQ(receiver.text("SELECT gateway_status || '|' || quote(reference) || '|' || accepted_by "
                          "|| '|' || gateway_reference FROM transaction_payments"),
            "other_terminal|NULL|u-mgr|dev-7");

  // The rest, 40,000, is paid here in cash with 50,000 tendered.
  TransactionChain chain(*receiver.db);
  OrderCompletion completion;
  completion.transactionId = "t1";
  completion.payment = {"cash", 50000.0, 10000.0, std::nullopt};
  runUntilDone(chain.completeOpenTransaction(completion));
  const SalesSummary summary =
      runUntilDone(receiver.db->transactionDao().getSalesSummarySince(DateTime::local(2024, 1, 1)));
  EXPECT_DOUBLE_EQ(summary.totalSales, 60000.0);
  EXPECT_DOUBLE_EQ(summary.paymentBreakdown.at("cash"), 40000.0);
  EXPECT_DOUBLE_EQ(summaryExpectedCash(20000.0, &summary), 60000.0);  // a 20,000 float

  const auto payments = runUntilDone(receiver.db->transactionDao().getPaymentsForTransaction("t1"));
  ASSERT_EQ(payments.size(), 2u);
  std::vector<std::string> wires;
  for (const TransactionPayment& payment : payments) wires.push_back(paymentWire(payment).dump());
  std::sort(wires.begin(), wires.end());
  EXPECT_EQ(wires, (std::vector<std::string>{
                       R"({"payment_method":"cash","amount":20000.0,"change_amount":0.0,)"
                       R"("tip_amount":0.0,"taken_on_other_terminal":true,)"
                       R"("taken_on_device_id":"dev-7","accepted_by":"u-mgr"})",
                       R"({"payment_method":"cash","amount":50000.0,"change_amount":10000.0,)"
                       R"("tip_amount":0.0})"}));
}

// A room charge is money on a guest's folio: it moves with its charge's id only once the server
// has it, stays paid on the receiver through completion and the push, and is never asked again.
TEST_F(QrTransferServiceTest, AConfirmedRoomChargeMovesWithItsIdAndStaysPaidThroughCompletion) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 5000.0, "[]", 12);
  receiver.addProduct("p-i1", 5000.0);
  auto charge = [&](const std::string& id, const std::string& status, const std::string& txn) {
    sender.exec("INSERT INTO pending_room_charges (id, reservation_id, room_name, total_amount, "
                "transaction_id, created_at, sync_status) VALUES (?, 'res-1', '204', 50000.0, ?, "
                "0, ?)",
                {id, txn, status});
    sender.exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, "
                "reference) VALUES (?, 't1', 'charge_to_room', 50000.0, ?)",
                {"pay-" + id, id});
  };
  // Still waiting for the server: the order stays here, since the receiver could not follow it.
  charge("rc-wait", "pending", "rc-wait");
  try {
    sender.codes("t1");
    ADD_FAILURE() << "an unconfirmed charge moved";
  } catch (const UnconfirmedChargeTransferError& refused) {
    EXPECT_EQ(std::string(refused.what()),
              "The charge of 50,000 K to Room 204 is not confirmed by the server yet. The order "
              "can move once it is: retry or cancel the charge on the payment screen first.");
  }
  // Refused by the server: it paid nothing and does not travel. Confirmed: it travels, named.
  sender.exec("UPDATE pending_room_charges SET sync_status = 'failed' WHERE id = 'rc-wait'");
  charge("rc-1", "synced", "rc-1");
  const Json sent = parseBoundedOrderedJson(sender.payload("t1"));
  EXPECT_EQ(transferJsonText(sent["transaction"]["payments"]),
            R"([{"payment_method":"charge_to_room","amount":50000.0,"change_amount":0.0,)"
            R"("tip_amount":0.0,"room_charge_id":"rc-1"}])");

  EXPECT_EQ(receiver.import(transferJsonText(sent), "u-mgr"), "success:t1");
  EXPECT_EQ(receiver.text("SELECT payment_method || '|' || reference || '|' || accepted_by || '|' "
                          "|| gateway_status FROM transaction_payments"),
            "charge_to_room|rc-1|u-mgr|other_terminal");
  // The till asks only what the charge leaves: 10,000 of 60,000.
  CartState cart;
  cart.heldTxnId = "t1";
  const EarlierPayments paid = runUntilDone(paidEarlier(*receiver.db, cart));
  EXPECT_DOUBLE_EQ(paid.amount, 50000.0);
  EXPECT_DOUBLE_EQ(paid.roomCharged, 50000.0);
  EXPECT_FALSE(paid.unconfirmedCharge);

  TransactionChain chain(*receiver.db);
  OrderCompletion completion;
  completion.transactionId = "t1";
  completion.payment = {"cash", 10000.0, 0.0, std::nullopt};
  runUntilDone(chain.completeOpenTransaction(completion));
  const auto payments = runUntilDone(receiver.db->transactionDao().getPaymentsForTransaction("t1"));
  std::vector<std::string> wires;
  for (const TransactionPayment& payment : payments) wires.push_back(paymentWire(payment).dump());
  std::sort(wires.begin(), wires.end());
  EXPECT_EQ(wires, (std::vector<std::string>{
                       R"({"payment_method":"cash","amount":10000.0,"change_amount":0.0,)"
                       R"("tip_amount":0.0})",
                       R"({"payment_method":"charge_to_room","amount":50000.0,)"
                       R"("change_amount":0.0,"tip_amount":0.0,"taken_on_other_terminal":true,)"
                       R"("taken_on_device_id":"dev-7","accepted_by":"u-mgr",)"
                       R"("room_charge_id":"rc-1"})"}));
  const SalesSummary summary =
      runUntilDone(receiver.db->transactionDao().getSalesSummarySince(DateTime::local(2024, 1, 1)));
  EXPECT_DOUBLE_EQ(summary.paymentBreakdown.at("cash"), 10000.0);
  EXPECT_EQ(summary.paymentBreakdown.count("charge_to_room"), 0u);
}

// A received sale that the server refused and that is corrected below what was paid: what is
// handed back leaves this drawer, whatever the sender's drawer took.
TEST_F(QrTransferServiceTest, AGiveBackOnACorrectedReceivedSaleIsThisDrawersCash) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 5000.0, "[]", 12);
  sender.exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount) "
              "VALUES ('pay1', 't1', 'cash', 20000.0)");
  receiver.addProduct("p-i1", 5000.0);
  EXPECT_EQ(receiver.import(sender.payload("t1"), "u-mgr"), "success:t1");
  TransactionChain chain(*receiver.db);
  OrderCompletion completion;
  completion.transactionId = "t1";
  completion.payment = {"card", 40000.0, 0.0, std::nullopt};
  runUntilDone(chain.completeOpenTransaction(completion));
  receiver.exec("UPDATE transactions SET sync_status = 'failed'");

  // Corrected to 6 Tea: 30,000 of the 60,000 paid goes back.
  completion.payment = {"cash", 0.0, 0.0, std::nullopt};
  std::vector<CartItem> corrected{CartItem({"p-i1", "Tea", 5000.0}, {.quantity = 6})};
  runUntilDone(chain.completeFailedTransaction(completion, corrected));
  EXPECT_EQ(receiver.text("SELECT group_concat(payment_method || ':' || amount || ':' || "
                          "change_amount || ':' || gateway_status, ' ') FROM (SELECT * FROM "
                          "transaction_payments ORDER BY amount)"),
            "cash:0.0:30000.0:local cash:20000.0:0.0:other_terminal card:40000.0:0.0:local");
  const SalesSummary summary =
      runUntilDone(receiver.db->transactionDao().getSalesSummarySince(DateTime::local(2024, 1, 1)));
  EXPECT_DOUBLE_EQ(summary.paymentBreakdown.at("cash"), -30000.0);
  EXPECT_DOUBLE_EQ(summaryExpectedCash(50000.0, &summary), 20000.0);  // a 50,000 float
}

// The code's line totals are the sender's word; the line is stored at what it costs here.
TEST_F(QrTransferServiceTest, AnImportedLineTotalIsWorkedOutHere) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 5000.0, "[]", 12);
  receiver.addProduct("p-i1", 5000.0);
  const std::string payload = sender.payload("t1");
  for (const double sentTotal : {0.0, 4999.0, 60000.0}) {
    SCOPED_TRACE(sentTotal);
    receiver.exec("DELETE FROM transaction_items");
    receiver.exec("DELETE FROM transactions");
    const std::string forged = edited(payload, [&](Json& p) {
      p["transaction"]["items"][0]["line_total"] = sentTotal;
      p["checksum"] = opensslSha256(transferJsonText(p["transaction"]));
    });
    EXPECT_EQ(receiver.import(forged), "success:t1");
    EXPECT_EQ(receiver.text("SELECT line_total || '|' || grand_total FROM transaction_items "
                            "JOIN transactions ON transactions.id = transaction_id"),
              "60000.0|60000.0");
  }
}

TEST_F(QrTransferServiceTest, MarkingTheSenderCopyFreesOnlyItsTable) {
  sender.addOrder("t1", "open", "table-4");
  sender.exec(
      "INSERT INTO assets (id, business_id, asset_type, name, status, active_transaction_id) "
      "VALUES ('table-4', 'b1', 'table', 'T4', 'occupied', 't1'), "
      "('table-5', 'b1', 'table', 'T5', 'occupied', 't9')");
  runUntilDone(sender.service.markAsTransferred("t1"));
  EXPECT_EQ(sender.text("SELECT status || '|' || (transferred_at IS NOT NULL) FROM transactions"),
            "transferred|1");
  EXPECT_EQ(sender.text("SELECT group_concat(status || ':' || ifnull(active_transaction_id, '-'), "
                        "' ') FROM (SELECT * FROM assets ORDER BY id)"),
            "available:- occupied:t9");
  // Once moved, or once paid, it is not moved again.
  EXPECT_THROW(runUntilDone(sender.service.markAsTransferred("t1")), std::exception);
  sender.addOrder("t2", "completed");
  EXPECT_THROW(runUntilDone(sender.service.markAsTransferred("t2")), std::exception);
  EXPECT_EQ(sender.text("SELECT status FROM transactions WHERE id = 't2'"), "completed");
  EXPECT_THROW(runUntilDone(sender.service.markAsTransferred("none")), std::exception);
}

// Leaving the send screen without confirming leaves the order held; recalled and shown again, it
// must still be the order the receiver already holds, not a second one to be paid again.
TEST_F(QrTransferServiceTest, AnOrderRecalledAndShownAgainKeepsItsIdSoItArrivesOnce) {
  sender.addProduct("p-tea", 1500.0);
  receiver.addProduct("p-tea", 1500.0);
  CartNotifier cart{[] { return std::make_shared<testing::FakeMembershipSource>(); }};
  cart.setTaxConfig({"no_tax", 0, 0});
  const SaleSigner signer{"b1", "u1"};
  cart.addItem({"p-tea", "Tea", 1500.0});
  cart.addItem({"p-tea", "Tea", 1500.0});
  const std::string first = *runUntilDone(holdCart(*sender.db, cart, signer));
  EXPECT_EQ(receiver.import(sender.payload(first)), "success:" + first);

  // Back without confirming, then Recall: the lines return to the cart, and the cart is held
  // again for the next code (a line added meanwhile goes with it).
  Transaction held = *runUntilDone(sender.db->transactionDao().getTransaction(first));
  auto lines = runUntilDone(sender.db->transactionDao().getItemsForTransaction(first));
  runUntilDone(recallHeldOrder(*sender.db, cart, held, lines));
  ASSERT_EQ(cart.state().totalItems(), 2);
  EXPECT_FALSE(cart.state().heldTxnId.has_value());
  const std::string again = *runUntilDone(holdCart(*sender.db, cart, signer));
  EXPECT_EQ(again, first);
  EXPECT_EQ(sender.text("SELECT COUNT(*) || '|' || MIN(grand_total) FROM transactions"),
            "1|3000.0");
  EXPECT_EQ(receiver.import(sender.payload(again)), "duplicate:" + first);
  EXPECT_EQ(receiver.rows(), "1/1/0");

  // A cart started afresh is a new order.
  cart.addItem({"p-tea", "Tea", 1500.0});
  const std::string other = *runUntilDone(holdCart(*sender.db, cart, signer));
  EXPECT_NE(other, first);
  EXPECT_EQ(receiver.import(sender.payload(other)), "success:" + other);
}


// A code names its order's revision. Shown, recalled, changed and shown again: the receiver takes
// the newer revision in place of the copy it holds once staff say so, the sender may confirm only
// the revision it showed last, and the first code no longer replaces anything. Every line is then
// payable on exactly one till.
TEST_F(QrTransferServiceTest, AnOrderChangedAfterItsCodeWasShownIsPayableOnExactlyOneTill) {
  struct Case {
    const char* name;
    std::function<void(CartNotifier&)> change;
    const char* lines;  // the order's lines on the till that holds it at the end
    bool lowered;       // its total comes down: money off, which a manager accepts
  };
  const Case cases[] = {
      {"a line added",
       [](CartNotifier& cart) {
         cart.addItem({"p-cake", "Cake", 3000.0});
       },
       "p-cake x2,p-tea x2", false},
      {"a line taken off", [](CartNotifier& cart) { cart.removeItemAt(1); }, "p-tea x2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal a{clock};
    Terminal b{clock};
    for (Terminal* t : {&a, &b}) {
      t->addProduct("p-tea", 1500.0);
      t->addProduct("p-cake", 3000.0);
    }
    CartNotifier cart{[] { return std::make_shared<testing::FakeMembershipSource>(); }};
    cart.setTaxConfig({"no_tax", 0, 0});
    const SaleSigner signer{"b1", "u1"};
    cart.addItem({"p-tea", "Tea", 1500.0});
    cart.addItem({"p-tea", "Tea", 1500.0});
    cart.addItem({"p-cake", "Cake", 3000.0});
    const std::string id = *runUntilDone(holdCart(*a.db, cart, signer));
    const std::string first = a.payload(id);
    EXPECT_EQ(b.import(first), "success:" + id);

    Transaction held = *runUntilDone(a.db->transactionDao().getTransaction(id));
    auto items = runUntilDone(a.db->transactionDao().getItemsForTransaction(id));
    runUntilDone(recallHeldOrder(*a.db, cart, held, items));
    c.change(cart);
    ASSERT_EQ(*runUntilDone(holdCart(*a.db, cart, signer)), id);
    const TransferCodes shown = runUntilDone(a.service.generateTransferCodes("b1", "dev-7", id));
    EXPECT_EQ(shown.revision, 2);
    ASSERT_EQ(shown.codes.size(), 1u);
    // Staff are asked first; the copy held is replaced only once they said so.
    EXPECT_EQ(b.import(shown.codes.front()), "replace:2");
    if (c.lowered) {
      EXPECT_EQ(b.import(shown.codes.front(), std::nullopt, true), "approve:0/0/1");
      EXPECT_EQ(b.import(shown.codes.front(), "mgr-1", true), "success:" + id);
    } else {
      EXPECT_EQ(b.import(shown.codes.front(), std::nullopt, true), "success:" + id);
    }
    EXPECT_EQ(b.import(shown.codes.front()), "duplicate:" + id);
    EXPECT_EQ(b.import(first).rfind("invalid:This terminal holds a newer version of this order "
                                    "(revision 2) than the code's (revision 1).", 0),
              0u);
    // The code shown first was not of this revision: that confirmation is refused.
    EXPECT_THROW(runUntilDone(a.service.markAsTransferred(id, 1)), OrderChangedSinceShownError);
    runUntilDone(a.service.markAsTransferred(id, shown.revision));

    const std::string lines =
        "SELECT group_concat(product_id || ' x' || quantity, ',') FROM "
        "(SELECT * FROM transaction_items ORDER BY product_id)";
    EXPECT_EQ(b.text(lines), c.lines);
    EXPECT_EQ(b.text("SELECT status || '|' || grand_total FROM transactions"),
              a.text("SELECT 'held|' || grand_total FROM transactions"));
    EXPECT_EQ(a.text("SELECT status FROM transactions"), "transferred");
    EXPECT_EQ(b.rows(), "1/" + b.text("SELECT COUNT(*) FROM transaction_items") + "/0");
  }
}

// The sender confirms only an order still as its last code showed it.
TEST_F(QrTransferServiceTest, AnOrderChangedWhileItsCodeIsShownIsNotMarkedTransferred) {
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 1500.0);
  const TransferCodes shown = runUntilDone(sender.service.generateTransferCodes("b1", "d", "t1"));
  sender.addLine("t1", "i2", "Cake", 3000.0);
  EXPECT_THROW(runUntilDone(sender.service.markAsTransferred("t1", shown.revision)),
               OrderChangedSinceShownError);
  EXPECT_THROW(runUntilDone(sender.service.markAsTransferred("t1")), OrderChangedSinceShownError);
  EXPECT_EQ(sender.text("SELECT status FROM transactions"), "held");
  // Shown again, it is the next revision, and that one can be confirmed.
  const TransferCodes again = runUntilDone(sender.service.generateTransferCodes("b1", "d", "t1"));
  EXPECT_EQ(again.revision, shown.revision + 1);
  runUntilDone(sender.service.markAsTransferred("t1", again.revision));
  EXPECT_EQ(sender.text("SELECT status FROM transactions"), "transferred");
}

// A copy the receiver changed itself (a line rung up, a payment kept there) is not replaced by
// the sender's newer revision: the terminal says the two differ, and both stay as they are.
TEST_F(QrTransferServiceTest, ACopyChangedOnTheReceiverIsNotReplacedInSilence) {
  struct Case {
    const char* name;
    const char* change;  // SQL run on the receiver after the first import
    const char* rows;
  };
  const Case cases[] = {
      {"a line rung up",
       "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
       "unit_price, line_total) VALUES ('r1', 't1', 'p-i1', 'Tea', 1, 1500.0, 1500.0)",
       "1/2/0"},
      {"a payment kept",
       "INSERT INTO transaction_payments (id, transaction_id, payment_method, amount) "
       "VALUES ('r1', 't1', 'kbzpay', 1000.0)",
       "1/1/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal a{clock};
    Terminal b{clock};
    a.addOrder("t1");
    a.addLine("t1", "i1", "Tea", 1500.0);
    b.addProduct("p-i1", 1500.0);
    b.addProduct("p-i2", 3000.0);
    EXPECT_EQ(b.import(a.payload("t1")), "success:t1");
    b.exec(c.change);
    a.addLine("t1", "i2", "Cake", 3000.0);
    EXPECT_EQ(b.import(a.payload("t1")),
              "invalid:This order was changed on this terminal after it arrived, so the code's "
              "newer version is not taken in its place. Compare the order on both terminals.");
    EXPECT_EQ(b.rows(), c.rows);
    EXPECT_EQ(b.text("SELECT COUNT(*) FROM transaction_items WHERE product_id = 'p-i2'"), "0");
  }
}

// An order goes A to B (confirmed), then back from B to A: A holds it payable again, B's copy is
// transferred once B confirms, and A's own old code cannot bring it back while B holds it.
TEST_F(QrTransferServiceTest, AnOrderSentBackToItsFirstTillIsPayableThere) {
  for (Terminal* t : {&sender, &receiver}) {
    t->addProduct("p-tea", 1500.0);
    t->addTable("table-4", "T4", "available");
  }
  CartNotifier cart{[] { return std::make_shared<testing::FakeMembershipSource>(); }};
  cart.setTaxConfig({"no_tax", 0, 0});
  cart.addItem({"p-tea", "Tea", 1500.0});
  const std::string id = *runUntilDone(holdCart(*sender.db, cart, SaleSigner{"b1", "u1"}));
  const TransferCodes out = runUntilDone(sender.service.generateTransferCodes("b1", "a", id));
  EXPECT_EQ(receiver.import(out.codes.front()), "success:" + id);
  runUntilDone(sender.service.markAsTransferred(id, out.revision));
  // A's own code seen again by A: the order is B's now, and A says so.
  EXPECT_EQ(sender.import(out.codes.front()),
            "invalid:This terminal sent this order to another terminal, which holds it now. To "
            "bring it back, show the order's code on that terminal.");

  const TransferCodes back = runUntilDone(receiver.service.generateTransferCodes("b1", "b", id));
  EXPECT_EQ(back.revision, out.revision + 1);
  EXPECT_EQ(sender.import(back.codes.front()), "success:" + id);
  runUntilDone(receiver.service.markAsTransferred(id, back.revision));
  EXPECT_EQ(sender.text("SELECT status || '|' || ifnull(transferred_at, 'none') || '|' || "
                        "grand_total FROM transactions"),
            "held|none|1500.0");
  EXPECT_EQ(sender.rows(), "1/1/0");
  EXPECT_EQ(receiver.text("SELECT status FROM transactions"), "transferred");
  // Payable on A: it completes there.
  TransactionChain chain(*sender.db);
  OrderCompletion completion;
  completion.transactionId = id;
  completion.payment = {"cash", 1500.0, 0.0, std::nullopt};
  runUntilDone(chain.completeOpenTransaction(completion));
  EXPECT_EQ(sender.text("SELECT status FROM transactions"), "completed");
  // And B, which gave it away, cannot take it in again from A's earlier code.
  EXPECT_EQ(receiver.import(out.codes.front()).rfind("invalid:", 0), 0u);
}

// A received payment is kept under the method id this terminal knows: a near-spelling of the room
// charge is the room charge (its lines stay locked, nothing of it is given back as cash), and a
// method this terminal does not know is refused at the import.
TEST_F(QrTransferServiceTest, APaymentMethodIsKnownByItsIdWhateverItsSpelling) {
  struct Case {
    const char* sent;
    const char* stored;  // or the start of the refusal
  };
  const Case cases[] = {
      {"charge_to_room", "charge_to_room"},
      {"Charge_To_Room", "charge_to_room"},
      {"charge_to_room ", "charge_to_room"},
      {"CHARGE-TO-ROOM", "charge_to_room"},
      {"kbz_pay", "kbzpay"},
      {"foo", "invalid:Payment 1 (foo): this terminal does not know the payment method \"foo\"."},
      {"charge_to_room2", "invalid:Payment 1 (charge_to_room2): this terminal does not know"},
      {"charge.to.room", "invalid:Payment 1 (charge.to.room): this terminal does not know"},
  };
  sender.addOrder("t1");
  sender.addLine("t1", "i1", "Tea", 5000.0, "[]", 12);
  const std::string payload = sender.payload("t1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    Terminal till{clock};
    till.addProduct("p-i1", 5000.0);
    const std::string forged = resealed(payload, [&](Json& txn) {
      Json paid = Json::object();
      paid["payment_method"] = c.sent;
      paid["amount"] = 50000.0;
      paid["change_amount"] = 0.0;
      paid["tip_amount"] = 0.0;
      paid["room_charge_id"] = "rc-9";
      txn["payments"] = Json::array({paid});
    });
    const std::string result = till.import(forged, "u-mgr");
    if (std::string(c.stored).rfind("invalid:", 0) == 0) {
      EXPECT_EQ(result.rfind(c.stored, 0), 0u) << result;
      EXPECT_EQ(till.rows(), "0/0/0");
      continue;
    }
    ASSERT_EQ(result, "success:t1");
    EXPECT_EQ(till.text("SELECT payment_method FROM transaction_payments"), c.stored);
    if (std::string(c.stored) != "charge_to_room") continue;
    // The room charge's lock holds: no line comes off, so nothing leaves the drawer.
    const std::string line = till.text("SELECT id FROM transaction_items");
    EXPECT_THROW(runUntilDone(changeStoredLine(*till.db, "t1", line, false, {"no_tax", 0, 0})),
                 std::runtime_error);
    EXPECT_EQ(till.text("SELECT quantity FROM transaction_items"), "12");
  }
}

}  // namespace
}  // namespace morvane
