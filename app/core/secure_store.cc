/*
 * Maps each store operation to one call on the secure-store channel and checks the type of the
 * JSON that comes back. Errors thrown by the channel pass through to whoever awaits the task.
 */
#include "app/core/secure_store.h"

#include "morvane_plugins/channels.h"

namespace morvane {

namespace {
// Built outside the coroutines: GCC 12 rejects a braced json literal with string-literal keys
// inside a coroutine body ("array used as initializer").
nlohmann::json keyArgument(const std::string& key) {
  return nlohmann::json{{"key", key}};
}
nlohmann::json writeArguments(const std::string& key, const std::optional<std::string>& value) {
  // The value key is sent even without a value, as null; an empty string goes out as "" and stays
  // distinct from it.
  nlohmann::json args = {{"key", key}, {"value", nullptr}};
  if (value) args["value"] = *value;
  return args;
}
}  // namespace

ChannelSecureStore::ChannelSecureStore(MeMessenger* messenger)
    : channel_(messenger, channels::kSecureStore) {}

Task<std::optional<std::string>> ChannelSecureStore::read(std::string key) {
  auto result = co_await channel_.invoke("read", keyArgument(key));
  // Null, or any other answer that is not a string, reads as no value.
  if (!result.is_string()) co_return std::nullopt;
  co_return result.get<std::string>();
}

Task<void> ChannelSecureStore::write(std::string key, std::optional<std::string> value) {
  co_await channel_.invoke("write", writeArguments(key, value));
}

Task<void> ChannelSecureStore::remove(std::string key) {
  co_await channel_.invoke("delete", keyArgument(key));
}

Task<std::map<std::string, std::string>> ChannelSecureStore::readAll() {
  auto result = co_await channel_.invoke("readAll", nlohmann::json::object());
  std::map<std::string, std::string> all;
  if (result.is_object()) {
    for (auto& [key, value] : result.items()) {
      // Other types are skipped: {"a":"x","b":1} yields only a.
      if (value.is_string()) all[key] = value.get<std::string>();
    }
  }
  co_return all;
}

}  // namespace morvane
