// A long receipt end to end: laid out and built (40 lines, each with modifiers and a note), and
// sent to a network printer on loopback that reads every byte. The goal: neither is felt at the
// till; rendering well under a millisecond, the send a few milliseconds.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <stdexcept>

#include "app/core/event_loop.h"
#include "app/printing/receipt_renderer.h"
#include "app/printing/tcp_printer.h"
#include "tests/support/printing_doubles.h"

namespace morvane {
namespace {

constexpr int kLines = 40;

struct Sale {
  std::vector<TransactionItem> items;
  std::vector<TransactionPayment> payments;
  Transaction transaction;
};

Sale longSale() {
  Sale sale;
  for (int i = 0; i < kLines; ++i) {
    TransactionItem item;
    item.productName = fmt::format("Iced caramel latte {}", i);
    item.quantity = 2;
    item.unitPrice = 4500;
    item.lineTotal = 8100;  // a line discount, so the unit price line prints too
    item.discount = 900;
    item.modifiers =
        R"([{"id":"m1","name":"Oat milk","price_adjustment":500,"group_id":"g1","group_name":"Milk"},)"
        R"({"id":"m2","name":"Extra shot","price_adjustment":700,"group_id":"g2","group_name":"Coffee"}])";
    item.notes = "less ice, no straw";
    sale.items.push_back(std::move(item));
  }
  TransactionPayment cash;
  cash.paymentMethod = "cash";
  cash.amount = 400000;
  cash.changeAmount = 76000;
  sale.payments.push_back(cash);
  Transaction& txn = sale.transaction;
  txn.status = "completed";
  txn.createdAt = DateTime::local(2025, 3, 1, 14, 5);
  txn.seqNo = 1042;
  txn.serverTxnNumber = "R-2025-000042";
  txn.subtotal = kLines * 8100;
  txn.govtTaxTotal = 16200;
  txn.serviceTaxTotal = 32400;
  txn.discountTotal = kLines * 900 + 1000;
  txn.voucherDiscount = 1000;
  txn.voucherCode = "SPRING";
  txn.grandTotal = txn.subtotal + 16200 + 32400 - 1000;
  return sale;
}

void BM_RenderReceipt40Lines(benchmark::State& state) {
  const Sale sale = longSale();
  std::size_t bytes = 0;
  for (auto _ : state) {
    PrintBytes built =
        ReceiptRenderer::render("Harbour Cafe", sale.items, sale.payments, sale.transaction);
    bytes = built.size();
    benchmark::DoNotOptimize(built);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderReceipt40Lines)->Unit(benchmark::kMicrosecond);

void BM_SendReceiptToLoopbackPrinter(benchmark::State& state) {
  const Sale sale = longSale();
  const PrintBytes receipt =
      ReceiptRenderer::render("Harbour Cafe", sale.items, sale.payments, sale.transaction);
  testing::LoopbackPrinter printer;
  std::size_t sends = 0;
  for (auto _ : state) {
    if (!runUntilDone(TcpPrinter(printer.address()).send(receipt))) {
      state.SkipWithError("the loopback printer refused the receipt");
      break;
    }
    ++sends;
    // The printer has read the whole receipt before the next one starts.
    if (!pumpUntil([&] { return printer.closedConnections().size() == sends; })) {
      state.SkipWithError("the loopback printer did not read the receipt");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(receipt.size());
}
BENCHMARK(BM_SendReceiptToLoopbackPrinter)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvane
