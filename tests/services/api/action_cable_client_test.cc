/*
 * Tests ActionCableClient against a DevServer that the fixture starts for each test. Listeners
 * record messages, errors and status changes in vectors, and the tests pump the event loop until
 * those records or the server's own log show the awaited state. Listening starts before
 * connecting, so the records cover a connection from its beginning. Where something must not
 * happen, a test pumps for a short fixed time and expects the condition to stay false.
 */
#include "app/services/api/action_cable_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevServer;
using nlohmann::json;

class ActionCableClientTest : public ::testing::Test {
 protected:
  void SetUp() override { startServer(true); }

  // A second call within a test replaces the server and the token, so cableUrl() has to be read
  // again afterwards.
  void startServer(bool requireAuth) {
    DevServer::Options options;
    options.requireAuth = requireAuth;
    server = std::make_unique<DevServer>(options);
    server->start();
    token = server->issueTokens("user-1").access;
  }

  // Connects, subscribes at once (before the welcome) and records everything the client says.
  void connectAndSubscribe(const std::string& channel, const nlohmann::ordered_json& params =
                                                           nlohmann::ordered_json::object()) {
    listen();
    client.connect(server->cableUrl(), token);
    client.subscribe(channel, params);
  }
  void listen() {
    subscriptions.push_back(
        client.messages().listen([this](const json& message) { messages.push_back(message); },
                                 [this](const std::string& error) { errors.push_back(error); },
                                 [this] { messagesDone = true; }));
    subscriptions.push_back(client.status().listen([this](bool up) { statuses.push_back(up); }, {},
                                                   [this] { statusDone = true; }));
  }
  // Looks at the latest status only: an empty list or {true, false} does not count as confirmed.
  bool confirmed() {
    return pumpUntil([this] { return !statuses.empty() && statuses.back(); });
  }
  // The server's frames arrive in order: once a marker broadcast is delivered, every frame sent
  // before it has been handled.
  bool flushWithMarker(const std::string& channel) {
    const auto before = messages.size();
    server->broadcast(channel, {{"marker", true}});
    return pumpUntil([&] { return messages.size() > before; });
  }
  // Frames without a command fall back to an empty string and are left out.
  std::vector<json> framesWithCommand(const std::string& command) const {
    std::vector<json> frames;
    for (const auto& frame : server->cableFrames()) {
      if (frame.value("command", "") == command) frames.push_back(frame);
    }
    return frames;
  }

  // Members are destroyed in reverse order, so the subscriptions go before the client, and the
  // client before the server it talks to.
  std::unique_ptr<DevServer> server;
  std::string token;
  ActionCableClient client;
  std::vector<Subscription> subscriptions;
  std::vector<json> messages;
  std::vector<std::string> errors;
  std::vector<bool> statuses;
  bool messagesDone = false;
  bool statusDone = false;
};

TEST_F(ActionCableClientTest, SubscribesWithTheTokenAndIsConfirmed) {
  connectAndSubscribe("DeliveryOrderChannel", {{"business_id", "biz-1"}});
  ASSERT_TRUE(confirmed());
  EXPECT_EQ(statuses, std::vector<bool>{true});
  EXPECT_TRUE(client.isConnected());

  const auto handshake = server->received("GET", "/cable");
  ASSERT_EQ(handshake.size(), 1u);
  EXPECT_EQ(handshake[0].query.at("token"), token);
  // The identifier is compared as text, so key order matters. The parameters are passed as
  // ordered_json, which keeps insertion order; plain json would sort business_id ahead of channel.
  const auto subscribe = framesWithCommand("subscribe");
  ASSERT_EQ(subscribe.size(), 1u);
  // The identifier is a JSON text: the channel first, then the parameters in the given order.
  EXPECT_EQ(subscribe[0]["identifier"],
            R"({"channel":"DeliveryOrderChannel","business_id":"biz-1"})");
  EXPECT_TRUE(errors.empty());
}

TEST_F(ActionCableClientTest, TheTokenIsEncodedAsAQueryValue) {
  // The made-up token below was not issued by the server, so this one runs without authentication.
  startServer(false);
  listen();
  // Each special character would change the query if sent raw: the & would end the value at
  // "a+b/c=d", and a + may be decoded as a space.
  client.connect(server->cableUrl(), std::string("a+b/c=d&e f"));
  ASSERT_TRUE(pumpUntil([&] { return server->count("GET", "/cable") == 1; }));
  EXPECT_EQ(server->received("GET", "/cable")[0].query.at("token"), "a+b/c=d&e f");

  // A client without a token must send no query at all. Its request is the second one in the
  // server's log, hence index 1.
  ActionCableClient bare;
  bare.connect(server->cableUrl());
  ASSERT_TRUE(pumpUntil([&] { return server->count("GET", "/cable") == 2; }));
  EXPECT_TRUE(server->received("GET", "/cable")[1].query.empty());
}

TEST_F(ActionCableClientTest, DeliversBroadcastObjectsAndDropsEverythingElse) {
  connectAndSubscribe("ChatRoomChannel");
  ASSERT_TRUE(confirmed());
  // Has to be the exact text the client subscribed with, because frames are matched to the
  // subscription by it.
  const std::string id = R"({"channel":"ChatRoomChannel"})";
  server->broadcast("ChatRoomChannel", {{"type", "message"}, {"body", "hello"}});
  // The identifier matches, but the message is a string, and only objects are passed on.
  server->sendCableFrame({{"identifier", id}, {"message", "just text"}});
  server->sendCableFrame({{"type", "ping"}, {"message", {{"would", "be dropped"}}}});
  server->sendCableFrame({{"type", "welcome"}, {"message", {{"would", "be dropped"}}}});
  // Valid JSON, but an array has no fields to look up; the client must ignore it.
  server->sendCableFrame(json::array({1, 2}));
  // A type that is not a string must neither break the client nor hide the message, so this one is
  // expected below.
  server->sendCableFrame({{"identifier", id}, {"type", 7}, {"message", {{"odd", "type"}}}});
  // Not this subscription's: no identifier, another channel, the same channel for another party.
  server->sendCableFrame({{"message", {{"no", "identifier"}}}});
  server->sendCableFrame(
      {{"identifier", R"({"channel":"CustomerDisplayChannel"})"}, {"message", {{"other", 1}}}});
  // Same channel name with an extra room parameter gives a different identifier, so the message is
  // not for this client.
  server->sendCableFrame({{"identifier", R"({"channel":"ChatRoomChannel","room":"x"})"},
                          {"message", {{"other", 2}}}});
  server->sendCableFrame({{"identifier", 5}, {"message", {{"other", 3}}}});
  server->sendCablePing();
  ASSERT_TRUE(flushWithMarker("ChatRoomChannel"));
  const std::vector<json> expected = {
      {{"type", "message"}, {"body", "hello"}}, {{"odd", "type"}}, {{"marker", true}}};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(statuses, std::vector<bool>{true});  // pings change nothing
}

// Status is reported on change only: the server's own confirmation and the two extra ones make
// three, yet the list holds a single true.
TEST_F(ActionCableClientTest, RepeatedConfirmationsSayTrueOnce) {
  connectAndSubscribe("CustomerDisplayChannel");
  ASSERT_TRUE(confirmed());
  server->sendCableFrame({{"type", "confirm_subscription"}});
  server->sendCableFrame({{"type", "confirm_subscription"}});
  ASSERT_TRUE(flushWithMarker("CustomerDisplayChannel"));
  EXPECT_EQ(statuses, std::vector<bool>{true});
}

TEST_F(ActionCableClientTest, RejectionsNeverSayConnectedAndEndAConfirmedState) {
  // Set before connecting, so that the very first subscription is refused.
  server->rejectChannel("ChatRoomChannel");
  connectAndSubscribe("ChatRoomChannel");
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& frame : server->cableFrames()) {
      if (frame.value("command", "") == "subscribe") return true;
    }
    return false;
  }));
  // The rejection frame follows the subscription on the same socket; a second, accepted
  // subscription on it shows when everything before has been read.
  client.subscribe("CustomerDisplayChannel");
  ASSERT_TRUE(confirmed());
  // The refused subscription left no trace here: a false is reported only after a true.
  EXPECT_EQ(statuses, std::vector<bool>{true});
  // Once confirmed, the same kind of frame does change the state, and the false is recorded.
  server->sendCableFrame({{"type", "reject_subscription"}});
  ASSERT_TRUE(pumpUntil([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, (std::vector<bool>{true, false}));
  EXPECT_FALSE(client.isConnected());
}

TEST_F(ActionCableClientTest, TheServersDisconnectEndsTheConnectedState) {
  connectAndSubscribe("ChatRoomChannel");
  ASSERT_TRUE(confirmed());
  // The test sends only this frame and leaves the socket alone, so it stands for a server that
  // announces its shutdown.
  server->sendCableFrame({{"type", "disconnect"}, {"reason", "server_restart"}});
  ASSERT_TRUE(pumpUntil([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, (std::vector<bool>{true, false}));
}

TEST_F(ActionCableClientTest, AClosedSocketIsReportedAndNeverReopened) {
  connectAndSubscribe("ChatRoomChannel");
  ASSERT_TRUE(confirmed());
  server->closeCableClients();
  ASSERT_TRUE(pumpUntil([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, (std::vector<bool>{true, false}));
  // A reconnect would show up as a second GET. The wait runs its full 300 ms when the test passes.
  EXPECT_FALSE(pumpUntil([&] { return server->count("GET", "/cable") > 1; }, 300));
  EXPECT_FALSE(client.isConnected());
}

TEST_F(ActionCableClientTest, AnUnauthorizedConnectionIsNeverConfirmed) {
  listen();
  client.connect(server->cableUrl(), std::string("not-a-token"));
  client.subscribe("ChatRoomChannel");
  // The client count is also 0 before the connection is made, so the request count is needed to
  // show that the attempt has reached the server.
  ASSERT_TRUE(pumpUntil(
      [&] { return server->cableClientCount() == 0 && server->count("GET", "/cable") == 1; }));
  // Gives a late status 200 ms to appear before concluding that there is none.
  EXPECT_FALSE(pumpUntil([&] { return !statuses.empty(); }, 200));
  EXPECT_FALSE(client.isConnected());
}

TEST_F(ActionCableClientTest, DisconnectUnsubscribesAndCloses) {
  connectAndSubscribe("ChatRoomChannel");
  ASSERT_TRUE(confirmed());
  client.disconnect();
  // Checked without pumping the loop, so disconnect() has to report the false before it returns.
  EXPECT_EQ(statuses, (std::vector<bool>{true, false}));
  // The unsubscribe frame precedes the close on the same socket, so the server's log is read only
  // after the client is gone.
  ASSERT_TRUE(pumpUntil([&] { return server->cableClientCount() == 0; }));
  const auto unsubscribe = framesWithCommand("unsubscribe");
  ASSERT_EQ(unsubscribe.size(), 1u);
  EXPECT_EQ(unsubscribe[0]["identifier"], R"({"channel":"ChatRoomChannel"})");

  client.disconnect();  // again: no frame, no second false
  EXPECT_EQ(statuses, (std::vector<bool>{true, false}));
  EXPECT_EQ(framesWithCommand("unsubscribe").size(), 1u);
}

TEST_F(ActionCableClientTest, DisconnectWithoutSubscriptionSendsNothing) {
  listen();
  client.connect(server->cableUrl(), token);
  // Without this wait the count could still be 0, and the check after disconnect() would pass
  // before a connection existed.
  ASSERT_TRUE(pumpUntil([&] { return server->cableClientCount() == 1; }));
  client.disconnect();
  ASSERT_TRUE(pumpUntil([&] { return server->cableClientCount() == 0; }));
  EXPECT_TRUE(server->cableFrames().empty());
  // The state was never true, so there is no false to report.
  EXPECT_TRUE(statuses.empty());
}

TEST_F(ActionCableClientTest, AFailedConnectionIsAnErrorOnMessages) {
  // Taken while the server runs; after stop() nothing listens at that address, which makes the
  // connection fail with a refusal.
  const std::string url = server->cableUrl();
  server->stop();
  listen();
  client.connect(url, token);
  client.subscribe("ChatRoomChannel");
  ASSERT_TRUE(pumpUntil([&] { return !errors.empty(); }));
  EXPECT_NE(errors[0].find("Connection refused"), std::string::npos) << errors[0];
  EXPECT_TRUE(statuses.empty());
  EXPECT_FALSE(client.isConnected());
}

TEST_F(ActionCableClientTest, AnAddressThatDoesNotParseThrows) {
  // A bad address is the caller's mistake and throws from connect() itself, unlike a failed
  // connection, which arrives later as an error on the messages stream.
  EXPECT_THROW(client.connect("not an address", token), std::invalid_argument);
}

TEST_F(ActionCableClientTest, MessagesLargerThanTheLibraryDefaultArrive) {
  connectAndSubscribe("CustomerDisplayChannel");
  ASSERT_TRUE(confirmed());
  // 300 * 1024 gives 307200 characters in a single message.
  const std::string big(300 * 1024, 'x');
  server->broadcast("CustomerDisplayChannel", {{"cart", big}});
  ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages[0]["cart"].get<std::string>().size(), big.size());
  // An oversized message could also end the connection, so arrival alone is not enough.
  EXPECT_TRUE(client.isConnected());
}

TEST_F(ActionCableClientTest, DisposeEndsBothStreams) {
  connectAndSubscribe("ChatRoomChannel");
  ASSERT_TRUE(confirmed());
  // No pumping follows, so the final false and the end of both streams must be delivered within
  // this call.
  client.dispose();
  EXPECT_TRUE(messagesDone);
  EXPECT_TRUE(statusDone);
  EXPECT_EQ(statuses, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace morvane
