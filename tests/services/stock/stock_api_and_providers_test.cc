// The stock module's REST calls, and the outbox as the screens see it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/providers/stock/stock_providers.h"
#include "app/services/stock/stock_api_service.h"
#include "tests/services/stock/outbox_fixture.h"

namespace morvane {
namespace {

using testing::OutboxTest;

// Runs the stock REST calls through a real ApiClient against the fixture's dev server, then
// compares what the server recorded with the expected method, path, query and body. No stock route
// is installed there, so the 404 answers don't matter and the recorded request is the result. The
// last test leaves REST aside: it queues receipts through the store provider, pushes them with the
// fixture's sync service and waits for the count and review providers to follow the shared
// database.
class StockApiTest : public OutboxTest {
 protected:
  StockApiService service() {
    ApiClientOptions o;
    o.baseUrl = server->apiUrl();
    o.store = std::make_shared<testing::FakeSecureStore>();
    // An empty list means a call isn't repeated, which the one-request check in the loop below
    // depends on.
    o.retryDelays = {};
    return StockApiService(ApiClient(o));
  }
};

TEST_F(StockApiTest, EachCallSendsItsMethodPathQueryAndBody) {
  using Call = std::function<Task<ApiResponse>(StockApiService*)>;
  struct Case {
    Call call;
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string body;
  };
  // A recount without a list sends an empty JSON object, while one with a list names the items.
  // Approve, complete and ship send no body at all.
  const std::vector<Case> cases = {
      {[](StockApiService* s) { return s->approveStockTake("st/1"); },
       "POST",
       "/stock_takes/st/1/approve",
       {},
       ""},
      {[](StockApiService* s) { return s->completeStockTake("st-1"); },
       "POST",
       "/stock_takes/st-1/complete",
       {},
       ""},
      {[](StockApiService* s) { return s->recountStockTake("st-1", std::nullopt); },
       "POST",
       "/stock_takes/st-1/recount",
       {},
       "{}"},
      {[](StockApiService* s) {
         return s->recountStockTake("st-1", std::vector<std::string>{"a", "b"});
       },
       "POST",
       "/stock_takes/st-1/recount",
       {},
       R"({"stock_take_item_ids":["a","b"]})"},
      {[](StockApiService* s) { return s->availability("ingredient", "i-1"); },
       "GET",
       "/inventory/availability",
       {{"item_type", "ingredient"}, {"item_id", "i-1"}},
       ""},
      {[](StockApiService* s) {
         // The caller passes the bare transfer. The service wraps it in stock_transfer and adds
         // the draft id as client_uuid, as the expected body shows.
         JsonBody transfer = JsonBody::object();
         transfer["to_location_id"] = "loc-2";
         return s->createStockTransfer(transfer, "draft-1");
       },
       "POST",
       "/stock_transfers",
       {},
       R"({"stock_transfer":{"to_location_id":"loc-2","client_uuid":"draft-1"}})"},
      {[](StockApiService* s) { return s->shipStockTransfer("tr-1"); },
       "POST",
       "/stock_transfers/tr-1/ship",
       {},
       ""},
      {[](StockApiService* s) { return s->locations(); },
       "GET",
       "/locations",
       {{"per_page", "100"}},
       ""},
  };
  StockApiService api = service();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Forgets the previous case's request, so that index 0 below belongs to this case.
    server->clearReceived();
    const ApiResponse response = await(c.call(&api));
    EXPECT_EQ(response.statusCode, 404);  // no such route on the bare server: a result, not a throw
    // ASSERT leaves the test here if nothing arrived, before the element is read.
    ASSERT_EQ(server->received().size(), 1u);
    const auto& r = server->received()[0];
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, std::string(dev::DevServer::kApi) + c.path);
    EXPECT_EQ(r.query, c.query);
    EXPECT_EQ(r.body, c.body);
  }
  // The list was cleared on each pass, so this is the last case's request, the GET for locations:
  // a read carries no idempotency key.
  EXPECT_EQ(server->received()[0].header("idempotency-key"), std::nullopt);
}

TEST_F(OutboxTest, TheQueuedCountLeavesConflictsOutAndTheReviewQueueKeepsThem) {
  ProviderContainer container;
  // Points the providers at the database the sync service writes to, so that the push below shows
  // up in them.
  container.overrideWithValue<AppDatabase>(databaseProvider, db);
  auto outbox = container.read(stockOpsStoreProvider);
  auto queued = container.read(stockPendingCountProvider);
  auto review = container.read(stockReviewQueueProvider);

  const std::string a = await(outbox->enqueueReceiptLine(1, "po-1", "A", "u1", 2));
  await(outbox->enqueueReceiptLine(1, "po-1", "B", "u1", 2));
  // The providers update through the event loop, so the test pumps until both receipts are
  // counted.
  ASSERT_TRUE(pumpUntil([&] { return queued->state().value == 2; }));

  // The answer names only the first receipt, by the id that enqueueReceiptLine returned. The
  // second stays queued, so the count goes from 2 to 1 while the review queue still holds 2.
  server->api("POST", "/sync/stock_ops", [a](DevRequest&) {
    return DevReply::json({{"failed", {{{"client_uuid", a}, {"conflict", "po_closed"}}}}});
  });
  await(sync->pushStockOps());
  EXPECT_TRUE(pumpUntil([&] { return queued->state().value == 1; }));
  // The value may not have loaded yet, so it is tested before its size and first row are read.
  EXPECT_TRUE(pumpUntil([&] {
    return review->state().value && review->state().value->size() == 2 &&
           review->state().value->front().status == "conflict";
  }));
  container.dispose();
}

}  // namespace
}  // namespace morvane
