// The delivery REST calls against the fake server: what each sends, how the list is read, and ids
// kept to one path segment on the wire.
#include "app/services/delivery/delivery_api_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/core/log.h"
#include "tests/support/api_test_support.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/demo_delivery.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevReply;
using dev::DevServer;
using nlohmann::json;
using testing::StartedTask;

class DeliveryApiServiceTest : public ::testing::Test {
 protected:
  // The sink replaced here is kept so that TearDown can put it back; otherwise the tests that run
  // later in the same process would stay silent too.
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    server.start();
    demo = dev::installDemoDelivery(server);
  }
  void TearDown() override { setLogSink(previousSink); }

  // The client holds a pointer to the fixture's clock, so it must not outlive the test. Each call
  // builds a fresh store.
  ApiClient client(const std::string& baseUrl) {
    ApiClientOptions o;
    o.baseUrl = baseUrl;
    o.store = std::make_shared<testing::FakeSecureStore>();
    o.clock = &clock;
    o.retryDelays = {};
    return ApiClient(o);
  }
  // Starts the task, moves the fake clock until it finishes, then get() hands back its value or
  // throws what the task threw. The EXPECT_THROW on fetch() further down rests on that.
  template <typename T>
  T run(Task<T> task) {
    StartedTask<T> started(std::move(task));
    EXPECT_TRUE(testing::driveWithClock(started, clock));
    return started.get();
  }
  std::vector<json> fetch() {
    DeliveryApiService service(client(server.apiUrl()));
    return run(service.fetchActiveOrders());
  }

  DevServer server{{.requireAuth = false}};
  std::shared_ptr<dev::DemoDelivery> demo;
  testing::FakeClock clock;
  LogSink previousSink;
};

TEST_F(DeliveryApiServiceTest, TheActiveOrdersAreReadFromEitherListMember) {
  const json two = json::array({{{"id", "a"}}, {{"id", "b"}}});
  struct Case {
    const char* name;
    std::vector<DevReply> replies;  // a GET is sent again after no answer
    std::size_t orders;
  };
  const Case cases[] = {
      {"delivery_orders", {DevReply::json({{"delivery_orders", two}})}, 2},
      {"data", {DevReply::json({{"data", two}})}, 2},
      {"neither", {DevReply::json({{"orders", two}})}, 0},
      {"refused", {DevReply::error(404, "gone")}, 0},
      {"no answer", {DevReply::drop(), DevReply::drop(), DevReply::drop()}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replies left unused by one case would answer the next one, and received()[0] below would
    // still be an earlier case's request.
    server.clearReceived();
    server.clearScripts();
    server.script("GET", "/api/v1/delivery_orders", c.replies);
    EXPECT_EQ(fetch().size(), c.orders);
    ASSERT_FALSE(server.received().empty());
    // The first request is checked rather than the number of requests, because the no-answer case
    // sends its GET more than once.
    EXPECT_EQ(server.received()[0].query, (std::map<std::string, std::string>{{"active", "true"}}));
  }
  // The demo café's own list leaves out what is over.
  server.clearScripts();
  EXPECT_EQ(fetch().size(), 7u);

  // A list member that is present but holds an object or a string makes the fetch throw, while a
  // reply with neither member reads above as no orders.
  for (const json& notAList : {json({{"delivery_orders", {{"id", "a"}}}}), json({{"data", "x"}})}) {
    server.script("GET", "/api/v1/delivery_orders", {DevReply::json(notAList)});
    EXPECT_THROW(fetch(), std::runtime_error) << notAList.dump();
  }
}

TEST_F(DeliveryApiServiceTest, EachActionPostsToItsPathWithItsBody) {
  DeliveryApiService service(client(server.apiUrl()));
  struct Case {
    // Held as a function so that the request is made inside the loop, after the record of earlier
    // requests has been cleared.
    std::function<Task<ApiResponse>()> call;
    std::string path;
    std::string body;
    std::string status;
  };
  const Case cases[] = {
      {[&] { return service.confirmOrder("dlv-101"); }, "confirm", "", "confirmed"},
      {[&] { return service.prepareOrder("dlv-101"); }, "prepare", "", "preparing"},
      {[&] { return service.markReady("dlv-101"); }, "ready", "", "ready"},
      {[&] { return service.markPickedUp("dlv-101"); }, "pick_up", R"({"driver_info":{}})",
       "picked_up"},
      {[&] { return service.cancelOrder("dlv-101"); }, "cancel",
       R"({"reason":"Cancelled by staff"})", "cancelled"},
  };
  // The cases share order dlv-101 and the demo keeps its state between them, so their order
  // matters: each starts from the status the one before it left, from confirmed through to
  // cancelled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.clearReceived();
    const ApiResponse response = run(c.call());
    EXPECT_TRUE(response.isSuccess());
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].method, "POST");
    EXPECT_EQ(server.received()[0].path, "/api/v1/delivery_orders/dlv-101/" + c.path);
    EXPECT_EQ(server.received()[0].body, c.body);
    EXPECT_EQ(demo->orders[0]["status"], c.status);
  }
  // A refusal is a result with the server's words.
  server.script("POST", "/api/v1/delivery_orders/dlv-102/confirm",
                {DevReply::error(422, "Order already taken by another store")});
  const ApiResponse refused = run(service.confirmOrder("dlv-102"));
  EXPECT_FALSE(refused.isSuccess());
  EXPECT_EQ(refused.errorMessage(), "Order already taken by another store");
}

TEST_F(DeliveryApiServiceTest, AnIdIsOneSegmentOfThePathOnTheWire) {
  // Raw request lines are compared because a server that decodes the path would turn a%2Fb back
  // into a/b and hide the difference. The results of the calls are dropped, since what was sent is
  // the point here.
  testing::RawHttpCapture wire;
  DeliveryApiService service(client(wire.baseUrl()));
  run(service.confirmOrder("a/b"));
  run(service.cancelOrder("x?y#z"));
  run(service.markReady(".."));
  // A slash, question mark or hash in an id goes out as %2F, %3F or %23. For two dots the percent
  // sign is escaped as well: decoding %252E%252E once gives %2E%2E, not a parent step that would
  // drop the delivery_orders segment.
  const std::vector<std::string> expected = {
      "POST /api/v1/delivery_orders/a%2Fb/confirm HTTP/1.1",
      "POST /api/v1/delivery_orders/x%3Fy%23z/cancel HTTP/1.1",
      "POST /api/v1/delivery_orders/%252E%252E/ready HTTP/1.1",  // still under /delivery_orders
  };
  EXPECT_EQ(wire.requestLines(), expected);
}

}  // namespace
}  // namespace morvane
