#include "app/providers/platform/secure_store_provider.h"

#include <memory>
#include <stdexcept>

#include "app/core/platform_channel.h"
#include "app/services/api/api_client.h"

namespace morvane {

namespace {
class UnavailableSecureStore : public SecureStore {
 public:
  // The co_return after fail() is not reached, but it makes the body a coroutine, so the exception
  // is raised inside the task. The other three calls work the same way.
  Task<std::optional<std::string>> read(std::string) override {
    fail();
    co_return std::nullopt;
  }
  Task<void> write(std::string, std::optional<std::string>) override {
    fail();
    co_return;
  }
  Task<void> remove(std::string) override {
    fail();
    co_return;
  }
  Task<std::map<std::string, std::string>> readAll() override {
    fail();
    co_return std::map<std::string, std::string>{};
  }

 private:
  static void fail() {
    throw PlatformException("unavailable", "The secure key store is not available");
  }
};
}  // namespace

const Provider<SecureStore> secureStoreProvider(
    "secureStoreProvider", [](Ref&) -> std::shared_ptr<SecureStore> {
      if (auto store = ApiClient::secureStore()) return store;
      if (platformMessenger() == nullptr) return std::make_shared<UnavailableSecureStore>();
      auto store = std::make_shared<ChannelSecureStore>(platformMessenger());
      ApiClient::setSecureStore(store);
      return store;
    });

}  // namespace morvane
