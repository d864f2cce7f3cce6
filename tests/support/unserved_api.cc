/*
 * Swaps the clients' secure store for one whose server_url is the fake server, then configures
 * from it; the destructor resets the base URL and restores the store saved first.
 */
#include "tests/support/unserved_api.h"

#include <map>
#include <string>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "tests/support/fake_secure_store.h"

namespace morvane::testing {

UnservedApi::UnservedApi() : previousStore_(ApiClient::secureStore()) {
  server_.start();
  ApiClient::setSecureStore(std::make_shared<FakeSecureStore>(
      std::map<std::string, std::string>{{"server_url", server_.rootUrl()}}));
  runUntilDone(ApiClient::configure());
}

UnservedApi::~UnservedApi() {
  ApiClient::resetBaseUrl();
  ApiClient::setSecureStore(previousStore_);
}

}  // namespace morvane::testing
