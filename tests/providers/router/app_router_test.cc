/*
 * Drives the router through scripted redirects and compares the resulting page stack, the current
 * page and the number of change notifications. A test fills the fixture's redirect map, navigates,
 * and reads the locations back from bottom to top. The map is consulted during navigation, so
 * entries added later affect the next move or refresh but leave the pages already shown alone.
 */
#include "app/providers/router/app_router.h"

#include <gtest/gtest.h>

#include "app/core/log.h"

namespace morvane {
namespace {

// A router over a redirect the test scripts: locations in `moves` go where it says.
struct Fixture {
  std::map<std::string, std::string> moves;
  // The redirect captures this, so the fixture must stay where it was built; a copy or move would
  // leave the router calling into the old object.
  AppRouter router{[this](const std::string& l) -> std::optional<std::string> {
                     // Only the path is looked up: "/pos?table_id=T1" becomes "/pos". Without a
                     // '?', find gives npos and substr keeps the whole string.
                     auto path = l.substr(0, l.find('?'));
                     if (auto it = moves.find(path); it != moves.end()) return it->second;
                     return std::nullopt;
                   },
                   "/onboarding", nullptr};
  int changes = 0;
  Subscription sub = router.listen([this] { ++changes; });

  std::vector<std::string> stack() const {
    std::vector<std::string> out;
    for (const auto& p : router.pages()) out.push_back(p.location);
    return out;
  }
};

using Stack = std::vector<std::string>;

TEST(AppRouterTest, GoReplacesPushStacksBackPopsOrGoesToTheDashboard) {
  Fixture f;
  f.router.start();
  EXPECT_EQ(f.stack(), Stack{"/onboarding"});
  f.router.go("/settings");
  f.router.push("/settings/printers");
  f.router.push("/chat/c1", std::string("Kitchen"));
  EXPECT_EQ(f.stack(), (Stack{"/settings", "/settings/printers", "/chat/c1"}));
  EXPECT_TRUE(f.router.canPop());
  EXPECT_EQ(std::any_cast<std::string>(f.router.current().match->extra), "Kitchen");

  f.router.back();
  f.router.back();
  EXPECT_EQ(f.stack(), Stack{"/settings"});
  f.router.back();  // nothing beneath: the dashboard
  EXPECT_EQ(f.stack(), Stack{"/dashboard"});
  f.router.go("/tables");
  EXPECT_EQ(f.stack(), Stack{"/tables"});
  f.router.pop();  // a pop with nothing beneath does nothing
  EXPECT_EQ(f.stack(), Stack{"/tables"});
  // One change for start, three for go and the two pushes, three for the back calls and one for
  // the last go make 8. The pop that did nothing adds none.
  EXPECT_EQ(f.changes, 8);
}

TEST(AppRouterTest, EveryNavigationPassesTheRedirectAndKeepsItsExtra) {
  Fixture f;
  f.moves = {{"/pos", "/shift/open"}, {"/dashboard", "/login"}};
  f.router.start();
  f.router.push("/pos?table_id=T1", std::string("kept"));
  // The redirect target replaces the whole location, so the table_id query is gone, while the
  // extra travels on to the new page.
  EXPECT_EQ(f.stack(), (Stack{"/onboarding", "/shift/open"}));
  EXPECT_EQ(std::any_cast<std::string>(f.router.current().extra), "kept");
  f.router.back();
  f.router.back();  // to the dashboard, which itself redirects
  EXPECT_EQ(f.stack(), Stack{"/login"});
}

TEST(AppRouterTest, UnknownLocationsAndRedirectLoopsShowAnErrorPage) {
  Fixture f;
  f.router.go("/nowhere");
  EXPECT_FALSE(f.router.current().match);
  EXPECT_EQ(f.router.current().error, "No page at /nowhere");

  std::vector<std::string> logged;
  // The sink writes to a local vector by reference, so the previous sink is restored right after
  // the navigation, before an assertion can leave the test early.
  auto previous = setLogSink([&](const std::string& line) { logged.push_back(line); });
  f.moves = {{"/a", "/b"}, {"/b", "/a"}};
  f.router.go("/a");
  setLogSink(previous);
  EXPECT_FALSE(f.router.current().match);
  EXPECT_EQ(f.router.current().error, "Too many redirects");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "[ROUTER] redirect loop: /a -> /b -> /a");
}

TEST(AppRouterTest, RefreshRedirectsTheCurrentPageOnlyWhenTheRulesSaySo) {
  Fixture f;
  f.router.go("/settings");
  f.router.push("/chat");
  const int before = f.changes;
  f.router.refreshListenable().update(true, false);  // nothing redirects yet: nothing moves
  EXPECT_EQ(f.changes, before);
  EXPECT_EQ(f.stack(), (Stack{"/settings", "/chat"}));

  // A new rule alone moves nothing. The page changes only once a flag differs from the last
  // update, and then the redirect replaces the whole stack, "/settings" included.
  f.moves = {{"/chat", "/login"}};
  f.router.refreshListenable().update(true, false);  // same flags: no refresh at all
  EXPECT_EQ(f.stack(), (Stack{"/settings", "/chat"}));
  f.router.refreshListenable().update(false, false);
  EXPECT_EQ(f.stack(), Stack{"/login"});
}

}  // namespace
}  // namespace morvane
