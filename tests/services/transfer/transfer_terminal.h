// One terminal of the transfer tests: its own database and the transfer service of user
// "u-here" of business "b1", with helpers that write rows as a till stores them and say what an
// import gave in a short text.
#ifndef MORVANE_TESTS_SERVICES_TRANSFER_TRANSFER_TERMINAL_H_
#define MORVANE_TESTS_SERVICES_TRANSFER_TRANSFER_TERMINAL_H_

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "tests/support/catalog_rows.h"
#include "tests/support/fake_clock.h"
#include "tests/support/first_value_text.h"
#include "tests/support/temp_dir.h"

namespace morvane::testing {

// SHA-256 through OpenSSL, not the hashing the terminal uses.
inline std::string opensslSha256(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string hex;
  // Each byte gives two lowercase digits, high half first: 0x3f becomes "3f". A digest is
  // therefore 64 characters, and leading zeros are kept.
  for (unsigned char byte : digest) {
    static const char* kDigits = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// Each helper runs its database or service work to the end before it returns, so a test can call
// them one after another and see the rows of the earlier calls.
struct TransferTerminal {
  explicit TransferTerminal(FakeClock& clock)
      : db(std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), clock)),
        service(db, [] {
          // The receiving user differs from the 'u1' that addOrder writes, so a test can tell the
          // two apart.
          return TransferReceiver{"b1", "u-here"};
        }) {}
  void exec(const std::string& sql, const SqlArgs& args = {}) {
    runUntilDone(db->run([sql, args](Connection& c) { c.execute(sql, args); }));
  }
  std::string text(const std::string& sql, const SqlArgs& args = {}) {
    return runUntilDone(
        db->run([sql, args](Connection& c) { return firstValueText(c, sql, args); }));
  }
  // A held order of business b1 created at 2024-05-01 10:11:12 local time.
  void addOrder(const std::string& id, const std::string& status = "held",
                const std::string& tableId = "") {
    // The totals stay at 4500 whatever lines are added later, and prev_hash and checksum are fixed
    // texts, not computed from the row. An empty tableId is stored as NULL. The quotes in the tab
    // name put characters into the order that JSON has to escape.
    exec(
        "INSERT INTO transactions (id, business_id, user_id, device_id, table_id, status, "
        "subtotal, tax_total, grand_total, tab_name, created_at, seq_no, prev_hash, checksum, "
        "sync_status) VALUES (?, 'b1', 'u1', 'dev-7', ?, ?, 4500.0, 0.0, 4500.0, 'Tab \"A\"', "
        "?, 3, 'p', 'c', 'pending')",
        {id, tableId.empty() ? SqlValue() : SqlValue(tableId), status,
         SqlValue(DateTime::local(2024, 5, 1, 10, 11, 12).unixSeconds())});
  }
  // `discounted`: the line carries a fixed discount of 100 (its total stays price × quantity).
  void addLine(const std::string& txn, const std::string& id, const std::string& name, double price,
               const std::string& modifiers = "[]", int quantity = 1, bool discounted = false) {
    // The id is bound twice, the second time to build the product id: line "l1" refers to product
    // "p-l1", so that is the id to give addProduct when the product should exist here. Price 2.5
    // with quantity 3 stores a line_total of 7.5, discounted or not. Without a discount, the type
    // and value are NULL while the amount is 0.
    exec(
        "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
        "unit_price, line_total, modifiers, discount, discount_type, discount_value) "
        "VALUES (?, ?, 'p-' || ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, txn, id, name, SqlValue(static_cast<std::int64_t>(quantity)), price, price * quantity,
         modifiers, discounted ? 100.0 : 0.0, discounted ? SqlValue("fixed") : SqlValue(),
         discounted ? SqlValue(100.0) : SqlValue()});
  }
  void addProduct(const std::string& id, double price = 2.5, const std::string& groups = "") {
    Product row = shelfProduct(id, "Tea", std::nullopt);
    row.price = price;
    // The text lands between one pair of quotes, so "g1" gives ["g1"]. Several ids need their own
    // inner quotes and commas.
    if (!groups.empty()) row.customData = R"({"modifier_group_ids":[")" + groups + R"("]})";
    runUntilDone(
        db->run([this, row](Connection& c) { c.insert(db->products(), row.toCompanion()); }));
  }
  // A modifier of this terminal in group `group` (made when missing, at most `most` chosen).
  void addModifier(const std::string& group, const std::string& id, const std::string& name,
                   double adjustment, std::int64_t most = 5) {
    // A group that already exists keeps its first max_selections; a different `most` in a later
    // call for the same group changes nothing.
    exec(
        "INSERT OR IGNORE INTO modifier_groups (id, business_id, name, max_selections) "
        "VALUES (?, 'b1', ?, ?)",
        {group, "Group " + group, SqlValue(most)});
    exec(
        "INSERT INTO modifiers (id, business_id, modifier_group_id, name, price_adjustment) "
        "VALUES (?, 'b1', ?, ?, ?)",
        {id, group, name, adjustment});
  }
  void addTable(const std::string& id, const std::string& name, const std::string& status) {
    exec(
        "INSERT INTO assets (id, business_id, asset_type, name, status) "
        "VALUES (?, 'b1', 'table', ?, ?)",
        {id, name, status});
  }
  std::vector<std::string> codes(const std::string& id) {
    // Business and device match what addOrder writes.
    return runUntilDone(service.generateTransferPayload("b1", "dev-7", id));
  }
  std::string payload(const std::string& id) {
    const auto all = codes(id);
    // For orders that fit in one code. EXPECT records a failure and carries on, as gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    EXPECT_EQ(all.size(), 1u);
    return all.front();
  }
  // `replace`: staff said the code's newer version replaces the copy held here.
  std::string import(const std::string& payload, std::optional<std::string> manager = std::nullopt,
                     bool replace = false) {
    const QrTransferResult r = runUntilDone(service.importTransaction(payload, manager, replace));
    if (const auto* done = std::get_if<QrTransferSuccess>(&r)) return "success:" + done->clientUuid;
    if (const auto* dup = std::get_if<QrTransferDuplicate>(&r))
      return "duplicate:" + dup->clientUuid;
    if (std::holds_alternative<QrTransferChecksumMismatch>(r)) return "checksum";
    if (const auto* held = std::get_if<QrTransferToApprove>(&r)) {
      // Payments, then unknown lines, then discounts only when there are some: "approve:1/0"
      // without discounts, "approve:1/0/2" with two.
      return "approve:" + std::to_string(held->payments.size()) + "/" +
             std::to_string(held->unknownLines.size()) +
             (held->discounts.empty() ? "" : "/" + std::to_string(held->discounts.size()));
    }
    if (const auto* asked = std::get_if<QrTransferToReplace>(&r)) {
      return "replace:" + std::to_string(asked->revision);
    }
    // The one outcome left. If the result held a kind not tested above, std::get would throw
    // instead of returning a misleading text.
    return "invalid:" + std::get<QrTransferInvalidProtocol>(r).message;
  }
  // Counts cover the whole database, not one order: a single order with two lines and no payment
  // reads "1/2/0". Comparing the text before and after an import shows whether it added rows.
  std::string rows() {
    return text(
        "SELECT (SELECT COUNT(*) FROM transactions) || '/' || "
        "(SELECT COUNT(*) FROM transaction_items) || '/' || "
        "(SELECT COUNT(*) FROM transaction_payments)");
  }

  // Members are built in this order, whatever the initializer list says: the database needs the
  // directory's path and the service needs the database. Destruction runs in reverse, so the
  // directory outlives both.
  TempDir dir;
  std::shared_ptr<AppDatabase> db;
  QrTransferService service;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SERVICES_TRANSFER_TRANSFER_TERMINAL_H_
