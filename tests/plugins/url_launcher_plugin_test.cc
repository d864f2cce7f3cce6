// The URL launcher with a recording stand-in for GIO's launcher.
#include "url_launcher/url_launcher_plugin.h"

#include <gtest/gtest.h>

#include "morvane_plugins/channels.h"
#include "tests/plugins/plugin_fixture.h"

namespace morvane::testing {
namespace {

// Tests which links the launcher accepts and what it passes on, without opening anything on the
// desktop. SetUp swaps the plugin's backend for two fakes that note their arguments in the
// fixture's record and answer as its flags say; TearDown puts the previous backend back. The
// channel tests call the plugin, then read record to see whether the backend was reached. The
// scheme rules are also checked directly, with no view or fakes.
struct Recorded {
  std::vector<std::string> launched;
  std::vector<std::string> asked;
  bool handlerExists = true;
  bool failLaunch = false;
};
// The backend's functions have no user data argument, so the fakes reach the running test's record
// through this pointer. It is set between SetUp and TearDown and null otherwise.
Recorded* recorded = nullptr;

gboolean fakeHasHandler(const gchar* scheme) {
  recorded->asked.push_back(scheme);
  return recorded->handlerExists;
}

gboolean fakeLaunch(const gchar* uri, GAppLaunchContext* context, GError** error) {
  recorded->launched.push_back(uri);
  if (recorded->failLaunch) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No application is registered");
    return FALSE;
  }
  return TRUE;
}

class UrlLauncherPlugin : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    registerPlugin(channels::kUrlLauncherPlugin, url_launcher_plugin_register_with_registrar);
    recorded = &record;
    const UrlLauncherBackend fake = {fakeHasHandler, fakeLaunch};
    previous = url_launcher_plugin_set_backend(&fake);
  }
  void TearDown() override {
    // The previous backend returns before the pointer is cleared, so the plugin cannot call a fake
    // while recorded is null.
    url_launcher_plugin_set_backend(&previous);
    recorded = nullptr;
    PluginFixture::TearDown();
  }
  Recorded record;
  UrlLauncherBackend previous{};
};

TEST(UrlLauncherSchemes, OnlyWebMailAndPhoneLinksLeaveTheTerminal) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://pos.example/downloads/morvane_pos-2.1.0.deb", true},
      {"http://pos.example", true},
      {"HTTPS://POS.EXAMPLE/Update", true},
      {"mailto:support@pos.example?subject=Help", true},
      {"tel:+95912345678", true},
      {"file:///etc/shadow", false},
      {"javascript:alert(1)", false},
      {"ftp://pos.example/file", false},
      {"smb://server/share", false},
      {"morvane://open", false},
      {"https://", false},
      {"https:///no-host", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_launcher_plugin_is_allowed(c.url) != FALSE, c.allowed) << c.url;
  }
  EXPECT_FALSE(url_launcher_plugin_is_allowed(nullptr));
}

TEST_F(UrlLauncherPlugin, CanLaunchAsksWithoutOpeningAnything) {
  auto web = call(channels::kUrlLauncher, "canLaunch", {{"url", "https://pos.example/d"}});
  ASSERT_TRUE(web.ok());
  EXPECT_EQ(web.result, true);
  EXPECT_EQ(record.asked, (std::vector<std::string>{"https"}));

  record.handlerExists = false;
  auto noHandler = call(channels::kUrlLauncher, "canLaunch", {{"url", "mailto:a@pos.example"}});
  EXPECT_EQ(noHandler.result, false);

  auto refused = call(channels::kUrlLauncher, "canLaunch", {{"url", "file:///etc/passwd"}});
  EXPECT_EQ(refused.result, false);
  EXPECT_EQ(record.asked.size(), 2u);  // a refused scheme is not even looked up
  EXPECT_TRUE(record.launched.empty());
}

TEST_F(UrlLauncherPlugin, LaunchHandsTheExactLinkToTheDesktop) {
  // The query and its ampersand must arrive unescaped and uncut.
  const std::string url = "https://pos.example/releases/latest?channel=stable&arch=amd64";
  auto launched = call(channels::kUrlLauncher, "launch", {{"url", url}});
  ASSERT_TRUE(launched.ok());
  EXPECT_EQ(launched.result, true);
  EXPECT_EQ(record.launched, (std::vector<std::string>{url}));

  auto refused = call(channels::kUrlLauncher, "launch", {{"url", "javascript:alert(1)"}});
  EXPECT_EQ(refused.result, false);
  // Still the one link from above: the refused one answered false without reaching fakeLaunch.
  EXPECT_EQ(record.launched.size(), 1u);

  // tel is an accepted scheme, so this call gets as far as fakeLaunch, whose GError text comes
  // back as the channel error's message.
  record.failLaunch = true;
  auto failed = call(channels::kUrlLauncher, "launch", {{"url", "tel:+95912345678"}});
  EXPECT_EQ(failed.kind, ME_METHOD_RESULT_ERROR);
  EXPECT_EQ(failed.code, "launch-failed");
  EXPECT_EQ(failed.message, "No application is registered");

  EXPECT_EQ(call(channels::kUrlLauncher, "launch").code, "bad-arguments");
}

}  // namespace
}  // namespace morvane::testing
