// A client of the demo server signed in as the owner of one of its businesses, as the demo tests
// reach the server's answers the way a terminal does.
#ifndef MORVANE_TESTS_TOOLS_DEV_SERVER_DEMO_OWNER_CLIENT_H_
#define MORVANE_TESTS_TOOLS_DEV_SERVER_DEMO_OWNER_CLIENT_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/dev_server.h"

namespace morvane::testing {

// Signed in when the server took the owner's PIN (a failed check otherwise).
inline ApiClient demoOwnerClient(dev::DevServer& server, std::string_view slug) {
  ApiClientOptions options;
  options.baseUrl = server.apiUrl();
  options.store = std::make_shared<FakeSecureStore>();
  options.retryDelays = {};
  ApiClient api(options);
  const auto answer = runUntilDone(
      api.post("/auth/pin_login",
               JsonBody{{"pin", dev::DemoBusiness::kOwnerPin}, {"business_slug", slug}}));
  EXPECT_TRUE(answer);
  if (answer) {
    runUntilDone(api.saveTokens(answer->at("token").get<std::string>(),
                                answer->at("refresh_token").get<std::string>()));
  }
  return api;
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_TOOLS_DEV_SERVER_DEMO_OWNER_CLIENT_H_
