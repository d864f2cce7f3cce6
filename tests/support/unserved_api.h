// Points the API clients built while it lives at an empty fake server on loopback, which answers
// every request at once with 404. A sync run through the real providers then moves nothing and
// never waits on the network nor on the clients' retry pauses (which a fake clock would never
// end).
#ifndef MORVANE_TESTS_SUPPORT_UNSERVED_API_H_
#define MORVANE_TESTS_SUPPORT_UNSERVED_API_H_

#include <memory>

#include "app/core/secure_store.h"
#include "tools/dev_server/dev_server.h"

namespace morvane::testing {

class UnservedApi {
 public:
  UnservedApi();
  ~UnservedApi();
  UnservedApi(const UnservedApi&) = delete;
  UnservedApi& operator=(const UnservedApi&) = delete;

  dev::DevServer& server() { return server_; }

 private:
  dev::DevServer server_;
  std::shared_ptr<SecureStore> previousStore_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_UNSERVED_API_H_
