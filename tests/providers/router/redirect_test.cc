#include "app/providers/router/redirect.h"

#include <gtest/gtest.h>

#include "app/providers/router/route_table.h"

namespace morvane {
namespace {

constexpr const char* kStands = "";

struct Case {
  bool signedIn, registered, shiftOpen;
  const char* location;
  const char* expected;  // kStands when the request stands
};

std::string describe(const Case& c) {
  return fmt::format("signedIn={} registered={} shiftOpen={} location={}", c.signedIn, c.registered,
                     c.shiftOpen, c.location);
}

TEST(RedirectTest, RulesOverEveryStateAndLocationKind) {
  const Case cases[] = {
      // Fresh terminal: only onboarding and activation can be shown.
      {false, false, false, "/onboarding", kStands},
      {false, false, false, "/onboarding/account", kStands},
      {false, false, false, "/onboarding/vertical", kStands},
      {false, false, false, "/activate", kStands},
      {false, false, false, "/login", "/onboarding"},
      {false, false, false, "/dashboard", "/onboarding"},
      {false, false, false, "/pos?table_id=T1", "/onboarding"},
      {false, false, false, "/no-such-page", "/onboarding"},
      {false, false, true, "/pos", "/onboarding"},
      // Registered, signed out: only sign-in and activation.
      {false, true, false, "/login", kStands},
      {false, true, false, "/activate", kStands},
      {false, true, false, "/onboarding", "/login"},
      {false, true, false, "/onboarding/business", "/login"},
      {false, true, false, "/dashboard", "/login"},
      {false, true, false, "/settings", "/login"},
      {false, true, true, "/pos", "/login"},  // an open shift does not let a signed-out user sell
      // Signed in: sign-in, activation and onboarding lead to the dashboard ...
      {true, true, false, "/login", "/dashboard"},
      {true, true, false, "/activate", "/dashboard"},
      {true, true, false, "/onboarding", "/dashboard"},
      {true, true, true, "/onboarding/account", "/dashboard"},
      // ... everything else stands, but a sale needs an open shift.
      {true, true, false, "/dashboard", kStands},
      {true, true, false, "/tables", kStands},
      {true, true, false, "/shift/open", kStands},
      {true, true, false, "/shift/report?kind=z", kStands},
      {true, true, false, "/pos?table_id=T1", "/shift/open"},
      {true, true, false, "/pos", "/shift/open"},
      {true, true, false, "/pos/payment", "/shift/open"},
      {true, true, false, "/pos/receipt?txn_id=9", "/shift/open"},
      {true, true, false, "/pos/tabs", "/shift/open"},
      {true, true, false, "/pos/failed-sales", "/shift/open"},
      {true, true, true, "/pos", kStands},
      {true, true, true, "/pos/receipt?txn_id=9", kStands},
      {true, true, true, "/login", "/dashboard"},
      // A signed-in user is never sent away for not being registered.
      {true, false, false, "/dashboard", kStands},
      {true, false, false, "/onboarding", "/dashboard"},
      {true, false, false, "/pos", "/shift/open"},
      {true, false, true, "/pos/payment", kStands},
      // Letter case: routes match without it, so the rules ignore it too.
      {true, true, false, "/POS", "/shift/open"},
      {true, true, false, "/Pos/Payment", "/shift/open"},
      {true, true, false, "/%50OS", "/shift/open"},
      {true, true, false, "/LOGIN", "/dashboard"},
      {true, true, false, "/Onboarding/Account", "/dashboard"},
      {false, true, false, "/Login", kStands},
      {false, true, false, "/ACTIVATE", kStands},
      {false, false, false, "/ONBOARDING", kStands},
      {false, true, false, "/OnBoarding", "/login"},
      // Only the path counts.
      {false, true, false, "/login?next=/dashboard", kStands},
      {true, true, false, "/tables?from=/pos", kStands},
  };
  for (const auto& c : cases) {
    const auto result = redirectFor({c.signedIn, c.registered, c.shiftOpen}, c.location);
    EXPECT_EQ(result.value_or(kStands), c.expected) << describe(c);
  }
}

// The navigator passes a redirected location through the rules again; none of them chains.
TEST(RedirectTest, EveryRedirectLandsWhereItStands) {
  std::vector<std::string> locations = {"/", "/nowhere", "/POS", "/Onboarding/Business"};
  for (const auto& route : routeTable()) locations.push_back(route.path);
  for (int bits = 0; bits < 8; ++bits) {
    const RedirectInputs in{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
    for (const auto& location : locations) {
      const auto target = redirectFor(in, location);
      if (!target) continue;
      EXPECT_TRUE(matchRoute(*target).has_value()) << *target;
      EXPECT_EQ(redirectFor(in, *target), std::nullopt)
          << location << " -> " << *target << " moves again (bits " << bits << ")";
    }
  }
}

}  // namespace
}  // namespace morvane
