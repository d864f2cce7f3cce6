// The gym's surroundings for headless tests: the fake server (no sign-in needed) as the vertical
// modules' server, reached with one attempt per request, and a container whose providers use it.
#ifndef MORVANE_TESTS_PROVIDERS_GYM_GYM_WORLD_H_
#define MORVANE_TESTS_PROVIDERS_GYM_GYM_WORLD_H_

#include <memory>
#include <string>

#include "app/core/log.h"
#include "app/core/provider.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "tests/support/api_test_support.h"
#include "tools/dev_server/dev_server.h"

namespace morvane::testing {

class GymWorld {
 public:
  GymWorld() : previousSink_(setLogSink([](const std::string&) {})) {
    dev::DevServer::Options options;
    options.requireAuth = false;
    server = std::make_unique<dev::DevServer>(options);
    server->start();
    api = std::make_shared<VerticalApiService>(oneAttemptClient(server->apiUrl()));
    container.overrideWithValue(verticalApiProvider, api);
  }
  ~GymWorld() { setLogSink(previousSink_); }

  // GET "/api/v1/<path>" answers `reply` from now on.
  void serve(const std::string& path, dev::DevReply reply) {
    server->answerAlways("GET", "/api/v1/" + path, std::move(reply));
  }

  std::unique_ptr<dev::DevServer> server;
  std::shared_ptr<VerticalApiService> api;
  ProviderContainer container;

 private:
  LogSink previousSink_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_PROVIDERS_GYM_GYM_WORLD_H_
