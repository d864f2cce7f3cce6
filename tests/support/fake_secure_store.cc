/*
 * Keeps secrets in a plain map, and runs check() before an operation touches it, so a set failure
 * throws with the stored values unchanged.
 */
#include "tests/support/fake_secure_store.h"

#include "app/core/platform_channel.h"

namespace morvane::testing {

void FakeSecureStore::check() const {
  if (failure) throw PlatformException("keyring", *failure);
}

Task<std::optional<std::string>> FakeSecureStore::read(std::string key) {
  // Counted before check(), so a read that throws is counted too.
  ++reads[key];
  check();
  auto it = values.find(key);
  co_return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

Task<void> FakeSecureStore::write(std::string key, std::optional<std::string> value) {
  check();
  if (value) {
    values[key] = *value;
  } else {
    // Writing nullopt erases the key, so a later read gives nullopt, not an empty string.
    values.erase(key);
  }
  co_return;
}

Task<void> FakeSecureStore::remove(std::string key) {
  check();
  values.erase(key);
  co_return;
}

Task<std::map<std::string, std::string>> FakeSecureStore::readAll() {
  check();
  co_return values;
}

}  // namespace morvane::testing
