// An in-memory secure store. `failWith` makes every later call throw, like a locked keyring.
#ifndef MORVANE_TESTS_SUPPORT_FAKE_SECURE_STORE_H_
#define MORVANE_TESTS_SUPPORT_FAKE_SECURE_STORE_H_

#include <map>
#include <optional>
#include <string>

#include "app/core/secure_store.h"

namespace morvane::testing {

class FakeSecureStore : public SecureStore {
 public:
  FakeSecureStore() = default;
  explicit FakeSecureStore(std::map<std::string, std::string> values) : values(std::move(values)) {}

  Task<std::optional<std::string>> read(std::string key) override;
  Task<void> write(std::string key, std::optional<std::string> value) override;
  Task<void> remove(std::string key) override;
  Task<std::map<std::string, std::string>> readAll() override;

  void failWith(std::string message) { failure = std::move(message); }

  std::map<std::string, std::string> values;
  std::optional<std::string> failure;
  // How often each key was read, for tests of what the terminal does while nobody touches it.
  std::map<std::string, int> reads;

 private:
  void check() const;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_FAKE_SECURE_STORE_H_
