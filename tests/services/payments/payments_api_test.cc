// The voucher check and the reward card list against the fake server.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/core/log.h"
#include "app/services/payments/stamp_card_api.h"
#include "app/services/payments/voucher_api.h"
#include "tests/support/api_test_support.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/demo_payments.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevReply;
using dev::DevServer;
using nlohmann::json;
using testing::driveWithClock;
using testing::FakeClock;
using testing::StartedTask;

// Shared ground for the voucher and stamp card tests. Each test gets its own server, demo data and
// fake clock, so a reply set by one test cannot reach another. A call runs from the API object
// through the client to the real local server, and the test then checks both the result and what
// the server received.
class PaymentsApiTest : public ::testing::Test {
 protected:
  // setLogSink returns the sink it replaces, which is kept so that TearDown can put it back. Log
  // output is dropped because many cases here provoke errors on purpose. The demo routes are
  // installed before the server starts.
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    DevServer::Options options;
    options.requireAuth = false;
    server = std::make_unique<DevServer>(options);
    demo = dev::installDemoPayments(*server);
    server->start();
  }
  void TearDown() override { setLogSink(previousSink); }

  // Builds a client on a fresh store. It holds a plain pointer to the fixture's clock, the same
  // one that run() drives, so a client must not outlive the fixture. The server has to exist
  // already, because its address is read here.
  ApiClient client() {
    ApiClientOptions o;
    o.baseUrl = server->apiUrl();
    o.store = std::make_shared<testing::FakeSecureStore>();
    o.clock = &clock;
    return ApiClient(o);
  }
  // Drives the task on the fake clock until it ends, then returns its result. An exception from
  // the task comes out of run(), which is what the EXPECT_THROW checks rely on. The check is
  // EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a value.
  template <typename T>
  T run(Task<T> task) {
    StartedTask<T> started(std::move(task));
    EXPECT_TRUE(driveWithClock(started, clock));
    return started.get();
  }
  // Fixes the reply for one path until the next call for it. The HTTP method follows from the
  // path: "/stamp_cards" is a GET and every other path a POST, so a test of another GET route has
  // to extend this choice.
  void answer(const std::string& path, DevReply reply) {
    server->answerAlways(path == "/stamp_cards" ? "GET" : "POST", "/api/v1" + path,
                         std::move(reply));
  }
  // Gives the body of the latest validate request, so after two calls it shows the second. With no
  // request received it gives an empty string, which fails a comparison instead of reading past
  // the end.
  std::string sentBody() {
    const auto sent = server->received("POST", "/api/v1/vouchers/validate");
    return sent.empty() ? "" : sent.back().body;
  }

  std::unique_ptr<DevServer> server;
  std::shared_ptr<dev::DemoPayments> demo;
  FakeClock clock;
  LogSink previousSink;
};

TEST_F(PaymentsApiTest, VoucherRequestBody) {
  VoucherApi api(client());
  demo->vouchers["ABC"] = {{"discount", 12.5}, {"template_name", "Spring"}};
  const VoucherValidation ok = run(api.validate("ABC", std::nullopt, 12500.0));
  // The body is compared as text, so the key order and the number format count too: 12500.0 keeps
  // its decimal. Without a customer the entity_id key is left out, not sent as null.
  EXPECT_EQ(sentBody(), R"({"code":"ABC","cart_total":12500.0})");
  EXPECT_TRUE(ok.valid);
  EXPECT_EQ(ok.discount, 12.5);
  EXPECT_EQ(ok.templateName, "Spring");
  EXPECT_EQ(ok.voucherId, "v-ABC");

  run(api.validate("ABC", std::string("cust-1"), 99.5));
  EXPECT_EQ(sentBody(), R"({"code":"ABC","cart_total":99.5,"entity_id":"cust-1"})");

  // The demo has no entry for NOPE. The refusal comes back as a normal result with an error code,
  // not as an exception.
  const VoucherValidation unknown = run(api.validate("NOPE", std::nullopt, 1.0));
  EXPECT_FALSE(unknown.valid);
  EXPECT_EQ(unknown.errorCode, "not_found");
  EXPECT_TRUE(VoucherErrorAdvice::forCode(unknown.errorCode).retryable);
}

TEST_F(PaymentsApiTest, VoucherAnswers) {
  // One server reply and the result it must give. The text " 12.5 " is read as 12.5, while 0, a
  // missing discount and "x" all end as no_discount. The flag is stricter than the amount: "true"
  // as text does not count as valid, even with a discount of 5. When a valid reply names no code,
  // the result carries the code that was asked for, ABC.
  struct Case {
    const char* name;
    DevReply reply;
    bool valid;
    std::optional<double> discount;
    std::optional<std::string> code;
    std::optional<std::string> errorCode;
    std::optional<std::string> error;
  } cases[] = {
      {"discount as text", DevReply::json({{"valid", true}, {"discount", " 12.5 "}}), true, 12.5,
       "ABC", std::nullopt, std::nullopt},
      {"server names the code",
       DevReply::json({{"valid", true}, {"discount", 3}, {"code", "ABC-1"}}), true, 3.0, "ABC-1",
       std::nullopt, std::nullopt},
      {"discount 0", DevReply::json({{"valid", true}, {"discount", 0}}), false, std::nullopt,
       std::nullopt, "no_discount", "This voucher applies no discount to the current order"},
      {"no discount", DevReply::json({{"valid", true}}), false, std::nullopt, std::nullopt,
       "no_discount", "This voucher applies no discount to the current order"},
      {"discount x", DevReply::json({{"valid", true}, {"discount", "x"}}), false, std::nullopt,
       std::nullopt, "no_discount", "This voucher applies no discount to the current order"},
      {"valid as text", DevReply::json({{"valid", "true"}, {"discount", 5}}), false, std::nullopt,
       std::nullopt, std::nullopt, "This voucher cannot be used"},
      {"expired", DevReply::error(410, "Gone", "expired"), false, std::nullopt, std::nullopt,
       "expired", "Gone"},
      {"not an object", DevReply::text(200, "<html>"), false, std::nullopt, std::nullopt,
       std::nullopt, "Could not check this voucher"},
      {"no answer", DevReply::drop(), false, std::nullopt, std::nullopt, "no_connection",
       "No connection — vouchers need the server to price them"},
  };
  VoucherApi api(client());
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer("/vouchers/validate", c.reply);
    const VoucherValidation r = run(api.validate("ABC", std::nullopt, 10.0));
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(r.discount, c.discount);
    // The code is compared only for accepted vouchers; the empty code in the other rows is not an
    // expectation.
    if (c.valid) EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.errorCode, c.errorCode);
    EXPECT_EQ(r.error, c.error);
  }
  // A code that is no text is an answer the till cannot read.
  answer("/vouchers/validate", DevReply::json({{"valid", false}, {"code", 42}}));
  // The reply already says the voucher is not valid, yet the call throws instead of returning a
  // refusal. Callers therefore have to expect an exception besides an invalid result.
  EXPECT_THROW(run(api.validate("ABC", std::nullopt, 10.0)), std::runtime_error);
}

TEST_F(PaymentsApiTest, VoucherAdviceTable) {
  EXPECT_EQ(VoucherErrorAdvice::forCode("expired").hint, "This voucher is out of date");
  EXPECT_FALSE(VoucherErrorAdvice::forCode("expired").retryable);
  EXPECT_EQ(VoucherErrorAdvice::forCode("no_connection").hint,
            "Reconnect and try again, or take payment without it");
  EXPECT_EQ(VoucherErrorAdvice::forCode("no_discount").hint, "It takes nothing off this order");
  // A code without advice of its own and no code at all get the same general hint, and both may be
  // retried.
  for (auto code : {std::optional<std::string>("whatever"), std::optional<std::string>()}) {
    EXPECT_EQ(VoucherErrorAdvice::forCode(code).hint, "Try again");
    EXPECT_TRUE(VoucherErrorAdvice::forCode(code).retryable);
  }
}

TEST_F(PaymentsApiTest, StampCardRequestAndCards) {
  // Five entries go in and three cards come out in the same order. The number 7 becomes the id
  // "7", the stamp count "7" as text is read as 7, and 7.9 is cut to 7, not rounded to 8.
  demo->stampCards["cust-1"] = json::array({
      {{"id", 7},
       {"current_stamps", 10},
       {"template", {{"name", "Coffee card"}, {"required_stamps", 10}}}},
      {{"current_stamps", 3}},  // no id: skipped
      "not a card",
      {{"id", "c2"},
       {"current_stamps", "7"},
       {"template", {{"reward_config", {{"description", "Free cake"}}}}}},
      {{"id", "c3"}, {"current_stamps", 7.9}, {"template", {{"description", "  "}}}},
  });
  StampCardApi api(client());
  const StampCardFetchResult r = run(api.fetchCompletedCards("cust-1"));
  const auto sent = server->received("GET", "/api/v1/stamp_cards");
  // An assertion, because the next check indexes sent[0]. It also shows that one fetch makes a
  // single request.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, (std::map<std::string, std::string>{{"entity_id", "cust-1"},
                                                               {"status", "completed"}}));
  EXPECT_FALSE(r.failed());
  // Stops the test before the indexed checks below if a card was dropped or a bad entry got
  // through.
  ASSERT_EQ(r.cards.size(), 3u);
  EXPECT_EQ(r.cards[0].id, "7");
  EXPECT_EQ(r.cards[0].rewardText(), "Coffee card");  // falls back to the template's name
  EXPECT_EQ(r.cards[0].requiredStamps, 10);
  EXPECT_EQ(r.cards[1].currentStamps, 7);
  EXPECT_EQ(r.cards[1].rewardText(), "Free cake");
  EXPECT_EQ(r.cards[2].currentStamps, 7);
  EXPECT_EQ(r.cards[2].rewardText(), "Reward");  // a blank description counts as none

  EXPECT_TRUE(run(api.fetchCompletedCards("nobody")).cards.empty());
}

TEST_F(PaymentsApiTest, StampCardRewardTextFallsThroughTheTemplate) {
  // Each row below leaves out the field that won the row before, which fixes the order:
  // reward_description, description, the description in reward_config, the template's name, and
  // last the word "Reward".
  const json config = {{"description", "C"}};
  const struct {
    json tmpl;
    const char* reward;
  } cases[] = {
      {{{"reward_description", "A"}, {"description", "B"}, {"reward_config", config}, {"name", "D"}},
       "A"},
      {{{"description", "B"}, {"reward_config", config}, {"name", "D"}}, "B"},
      {{{"reward_config", config}, {"name", "D"}}, "C"},
      {{{"name", "D"}}, "D"},
      {json::object(), "Reward"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reward);
    // Parsed directly from JSON, without the server, because only the choice of text is under
    // test.
    const auto card = StampCardSummary::fromJson({{"id", "x"}, {"template", c.tmpl}});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->rewardText(), c.reward);
  }
}

// The till takes a reward off only from a value the card names; anything else names none.
TEST_F(PaymentsApiTest, StampCardRewardValueIsWhatTheCardNamesWithinTheBounds) {
  // 3500 and 12.5 are taken as they are, while 0, -1, 1e9 and 1e308 give no value. The text "3500"
  // is refused as well, unlike a voucher's discount, which may arrive as text. The rows place the
  // upper bound somewhere between 3500 and 1e9, not at an exact figure.
  const struct {
    json config;
    std::optional<double> value;
  } cases[] = {
      {{{"type", "free_item"}, {"max_value", 3500}}, 3500},
      {{{"max_value", 12.5}}, 12.5},
      {{{"max_value", "3500"}}, std::nullopt},
      {{{"max_value", 0}}, std::nullopt},
      {{{"max_value", -1}}, std::nullopt},
      {{{"max_value", 1e308}}, std::nullopt},
      {{{"max_value", 1e9}}, std::nullopt},
      {{{"max_value", nullptr}}, std::nullopt},
      {{{"type", "free_item"}}, std::nullopt},
      {"not an object", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.dump());
    const auto card =
        StampCardSummary::fromJson({{"id", "x"}, {"template", {{"reward_config", c.config}}}});
    // A bad reward value does not reject the card: it must still parse, only without a value.
    ASSERT_TRUE(card);
    EXPECT_EQ(card->rewardValue, c.value);
  }
}

// The products a reward gives one of, as its set-up names them; an id of another shape is no
// product.
TEST_F(PaymentsApiTest, StampCardRewardItemsAreThoseTheCardNames) {
  // The number 7 becomes "7", while the empty string and null are dropped and the rest keep their
  // order. A single string in place of the list gives no products, not a list of one.
  const struct {
    json config;
    std::vector<std::string> items;
  } cases[] = {
      {{{"max_value", 3500}, {"item_ids", {"cof", "lat"}}}, {"cof", "lat"}},
      {{{"max_value", 3500}, {"item_ids", {7, "", nullptr, "tea"}}}, {"7", "tea"}},
      {{{"max_value", 3500}, {"item_ids", "cof"}}, {}},
      {{{"max_value", 3500}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.dump());
    const auto card =
        StampCardSummary::fromJson({{"id", "x"}, {"template", {{"reward_config", c.config}}}});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->rewardItemIds, c.items);
  }
}

TEST_F(PaymentsApiTest, StampCardFailures) {
  // The server's own message is shown when it sends one; the 500 without fields falls back to a
  // general text and has no error code. Of these cases only the switched-off feature is not worth
  // a retry.
  struct Case {
    const char* name;
    DevReply reply;
    std::optional<std::string> errorCode;
    std::string error;
    bool retryable;
  } cases[] = {
      {"switched off", DevReply::error(403, "Rewards are off", "feature_disabled"),
       "feature_disabled", "Rewards are off", false},
      {"no fields", DevReply::json(500, json::object()), std::nullopt,
       "Could not load this customer's rewards", true},
      {"no answer", DevReply::drop(), "no_connection",
       "No connection — rewards need the server to price them", true},
  };
  StampCardApi api(client());
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer("/stamp_cards", c.reply);
    const StampCardFetchResult r = run(api.fetchCompletedCards("cust-1"));
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.errorCode, c.errorCode);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(StampCardErrorAdvice::forCode(r.errorCode).retryable, c.retryable);
  }
  EXPECT_EQ(StampCardErrorAdvice::forCode("feature_disabled").hint,
            "The stamp-card programme is switched off for this business");
  // A list that cannot be read throws, whereas the replies above come back as a failed result.
  answer("/stamp_cards", DevReply::json({{"data", "x"}}));
  EXPECT_THROW(run(api.fetchCompletedCards("cust-1")), std::runtime_error);
}

}  // namespace
}  // namespace morvane
