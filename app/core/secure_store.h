// The secure key store: server address, tokens, business identity, the open shift, the printer.
// Never a plain file: the real store is the system keyring behind the secure-store plugin.
#ifndef MORVANE_APP_CORE_SECURE_STORE_H_
#define MORVANE_APP_CORE_SECURE_STORE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/platform_channel.h"
#include "app/core/task.h"

namespace morvane {

class SecureStore {
 public:
  virtual ~SecureStore() = default;
  virtual Task<std::optional<std::string>> read(std::string key) = 0;
  // Writing no value deletes the key.
  virtual Task<void> write(std::string key, std::optional<std::string> value) = 0;
  virtual Task<void> remove(std::string key) = 0;
  virtual Task<std::map<std::string, std::string>> readAll() = 0;
};

// The store over the secure-store plugin's channel. Failures of the keyring arrive as
// PlatformException with the plugin's text.
class ChannelSecureStore : public SecureStore {
 public:
  explicit ChannelSecureStore(MeMessenger* messenger);
  Task<std::optional<std::string>> read(std::string key) override;
  Task<void> write(std::string key, std::optional<std::string> value) override;
  Task<void> remove(std::string key) override;
  Task<std::map<std::string, std::string>> readAll() override;

 private:
  PlatformChannel channel_;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_SECURE_STORE_H_
