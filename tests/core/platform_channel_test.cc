/*
 * Checks the wrappers over the engine messenger against a small key store that runs inside the
 * test process. A wrapper call is a task; runUntilDone drives it until the handler's reply has
 * come back as a value or as a PlatformException. The fixture owns the messenger and the map
 * behind the handler, so both outlive the stores and channels that a test makes on its stack.
 */
#include "app/core/platform_channel.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/core/secure_store.h"
#include "morvane_engine/me_messenger.h"
#include "morvane_plugins/channels.h"

namespace morvane {
namespace {

// A key-store handler that keeps values in a map, like the plugin does in the keyring.
void storeHandler(MeMethodCall* call, gpointer data) {
  // The map is borrowed from the fixture through the user data, so what one call writes the next
  // one reads.
  auto& values = *static_cast<std::map<std::string, std::string>*>(data);
  auto args = nlohmann::json::parse(me_method_call_get_arguments(call));
  const std::string method = me_method_call_get_method(call);
  if (method == "write") {
    // An absent value travels as JSON null and erases its key.
    if (args["value"].is_null()) {
      values.erase(args["key"]);
    } else {
      values[args["key"]] = args["value"];
    }
    me_method_call_respond_success(call, "null");
  } else if (method == "read") {
    auto it = values.find(args["key"]);
    // A missing key answers null and a stored one a JSON string, so a stored empty string stays
    // distinct from no value.
    me_method_call_respond_success(
        call, it == values.end() ? "null" : nlohmann::json(it->second).dump().c_str());
  } else if (method == "readAll") {
    me_method_call_respond_success(call, nlohmann::json(values).dump().c_str());
  } else if (method == "delete") {
    // Deleting fails on purpose: it gives the error test a known code and message to look for.
    me_method_call_respond_error(call, "locked", "Cannot delete in a locked collection", nullptr);
  } else {
    me_method_call_respond_not_implemented(call);
  }
}

class PlatformChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messenger = me_messenger_new();
    me_messenger_set_method_handler(messenger, channels::kSecureStore, storeHandler, &values,
                                    nullptr);
  }
  void TearDown() override { g_object_unref(messenger); }
  MeMessenger* messenger = nullptr;
  std::map<std::string, std::string> values;
};

TEST_F(PlatformChannelTest, SecureStoreRoundTripAndAbsentValueDeletes) {
  ChannelSecureStore store(messenger);
  // The store comes in as a parameter, not a capture: parameters are copied into the coroutine
  // frame, while captures stay in the lambda object.
  auto run = [](ChannelSecureStore* s) -> Task<std::vector<std::optional<std::string>>> {
    std::vector<std::optional<std::string>> seen;
    co_await s->write("server_url", "http://pos.example");
    auto written = co_await s->read("server_url");
    seen.push_back(std::move(written));
    co_await s->write("server_url", std::nullopt);
    auto removed = co_await s->read("server_url");
    seen.push_back(std::move(removed));
    co_await s->write("jwt", "t");
    auto all = co_await s->readAll();
    seen.push_back(all.at("jwt"));
    co_return seen;
  };
  auto seen = runUntilDone(run(&store));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "http://pos.example");
  EXPECT_EQ(seen[1], std::nullopt);
  EXPECT_EQ(seen[2], "t");
}

TEST_F(PlatformChannelTest, ErrorsAndUnknownMethodsArriveAsExceptions) {
  ChannelSecureStore store(messenger);
  try {
    runUntilDone(store.remove("jwt"));
    // FAIL() returns from the test and throws nothing, so the catch below cannot swallow it.
    FAIL();
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "locked");
    EXPECT_STREQ(e.what(), "Cannot delete in a locked collection");
  }
  // No handler is registered under this channel name.
  PlatformChannel unknown(messenger, "morvane/nothing");
  try {
    runUntilDone(unknown.invoke("ping"));
    FAIL();
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "not-implemented");
  }
}

TEST_F(PlatformChannelTest, AnswerNeverArrivesInsideTheInvokeCall) {
  bool answered = false;
  me_messenger_invoke(
      messenger, channels::kSecureStore, "read", R"({"key":"x"})",
      [](MeMethodResultKind, const gchar*, const gchar*, const gchar*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
      },
      &answered);
  // The reply needs a turn of the event loop, so the flag is still false right after the call and
  // turns true while pumping.
  EXPECT_FALSE(answered);
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
}

TEST_F(PlatformChannelTest, HandlerThatNeverAnswersStillReleasesTheCaller) {
  // The handler returns without responding or keeping the call, which must end the wait with an
  // error.
  me_messenger_set_method_handler(
      messenger, "morvane/silent", [](MeMethodCall*, gpointer) {}, nullptr, nullptr);
  PlatformChannel silent(messenger, "morvane/silent");
  try {
    runUntilDone(silent.invoke("ping"));
    FAIL();
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "no-answer");
  }
}

}  // namespace
}  // namespace morvane
