// A fake server whose realtime channel a state holder under test subscribes to, with tokens it
// issued kept in a key store as a sign-in keeps them.
#ifndef MORVANE_TESTS_SUPPORT_REALTIME_TEST_SUPPORT_H_
#define MORVANE_TESTS_SUPPORT_REALTIME_TEST_SUPPORT_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/dev_server.h"

namespace morvane::testing {

class RealtimeServer {
 public:
  RealtimeServer() {
    server.start();
    const auto tokens = server.issueTokens("u1");
    store->values = {{"jwt", tokens.access},
                     {"refresh_token", tokens.refresh},
                     {"token_origin", ApiClient::originOf(server.apiUrl())}};
  }

  // A client of this server reading this store, without retries.
  ApiClient client() const {
    ApiClientOptions options;
    options.baseUrl = server.apiUrl();
    options.store = store;
    options.retryDelays = {};
    return ApiClient(options);
  }

  // The "subscribe" frames the clients sent, in order.
  std::vector<std::string> subscriptions() const {
    std::vector<std::string> identifiers;
    for (const auto& frame : server.cableFrames()) {
      if (frame.value("command", "") == "subscribe") identifiers.push_back(frame["identifier"]);
    }
    return identifiers;
  }

  // Waits until exactly `sockets` sockets of the channel are open.
  bool settled(std::size_t sockets) {
    return pumpUntil([&] { return server.cableClientCount() == sockets; });
  }

  dev::DevServer server;
  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_REALTIME_TEST_SUPPORT_H_
