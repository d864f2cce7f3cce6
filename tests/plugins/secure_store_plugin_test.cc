// The key store against the session's real gnome-keyring, through the app's own SecureStore.
#include "secure_store/secure_store_plugin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/core/event_loop.h"
#include "app/core/secure_store.h"
#include "morvane_plugins/channels.h"
#include "tests/plugins/plugin_fixture.h"

namespace morvane::testing {
namespace {

// What the keyring itself holds, asked with the desktop's own tool rather than our plugin.
std::optional<std::string> keyringLookup(const std::string& key) {
  std::string command = "secret-tool lookup key '" + key + "' app '" + g_get_prgname() + "'";
  gchar* out = nullptr;
  gint status = 0;
  if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr)) {
    return std::nullopt;
  }
  std::string text = out != nullptr ? out : "";
  g_free(out);
  if (!g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  return text;
}

class SecureStorePlugin : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    registerPlugin(channels::kSecureStorePlugin, secure_store_plugin_register_with_registrar);
  }
  // Keys of one test run never meet those of another run or test.
  std::string key(const std::string& name) { return name + "_" + std::to_string(getpid()); }
};

TEST_F(SecureStorePlugin, StoresReadsAndDeletesThroughTheRealKeyring) {
  ChannelSecureStore store(messenger);
  const std::string url = key("server_url");
  const std::string token = key("jwt");

  EXPECT_EQ(runUntilDone(store.read(url)), std::nullopt);
  runUntilDone(store.write(url, "http://pos.example:3000"));
  EXPECT_EQ(runUntilDone(store.read(url)), "http://pos.example:3000");
  EXPECT_EQ(keyringLookup(url), "http://pos.example:3000");

  // Replacing keeps one item per key.
  runUntilDone(store.write(url, "https://pos.example"));
  runUntilDone(store.write(token, "tök€n with spaces"));
  auto all = runUntilDone(store.readAll());
  EXPECT_EQ(all[url], "https://pos.example");
  EXPECT_EQ(all[token], "tök€n with spaces");

  // Writing no value removes the key; so does delete, also of a key that is already gone.
  runUntilDone(store.write(url, std::nullopt));
  EXPECT_EQ(runUntilDone(store.read(url)), std::nullopt);
  EXPECT_EQ(keyringLookup(url), std::nullopt);
  runUntilDone(store.remove(token));
  runUntilDone(store.remove(token));
  EXPECT_EQ(runUntilDone(store.read(token)), std::nullopt);
  all = runUntilDone(store.readAll());
  EXPECT_EQ(all.count(url), 0u);
  EXPECT_EQ(all.count(token), 0u);
}

TEST_F(SecureStorePlugin, RefusesMalformedCalls) {
  auto noKey = call(channels::kSecureStore, "read", nlohmann::json::object());
  EXPECT_EQ(noKey.code, "bad-arguments");
  auto badValue = call(channels::kSecureStore, "write", {{"key", key("k")}, {"value", 42}});
  EXPECT_EQ(badValue.code, "bad-arguments");
  auto notObject = call(channels::kSecureStore, "read", nlohmann::json::array({"k"}));
  EXPECT_EQ(notObject.code, "bad-arguments");
  auto unknown = call(channels::kSecureStore, "wipe");
  EXPECT_EQ(unknown.kind, ME_METHOD_RESULT_NOT_IMPLEMENTED);
}

// Run in a child process whose session bus cannot be reached: the keyring's own error comes back
// as a channel error with libsecret's text.
TEST_F(SecureStorePlugin, KeyringFailureIsAChannelErrorWithItsMessage) {
  if (g_getenv("MORVANE_TEST_NO_BUS") != nullptr) {
    auto answer = call(channels::kSecureStore, "read", {{"key", "server_url"}});
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(answer.kind, ME_METHOD_RESULT_ERROR);
    EXPECT_EQ(answer.code, "keyring");
    EXPECT_NE(answer.message.find("Could not connect"), std::string::npos) << answer.message;
    return;
  }
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  const gchar* argv[] = {
      self, "--gtest_filter=SecureStorePlugin.KeyringFailureIsAChannelErrorWithItsMessage",
      nullptr};
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "MORVANE_TEST_NO_BUS", "1", TRUE);
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", TRUE);
  gchar* out = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DEFAULT, nullptr,
                           nullptr, &out, nullptr, &status, nullptr));
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << out;
  g_free(out);
  g_strfreev(env);
  g_free(self);
}

}  // namespace
}  // namespace morvane::testing
