/*
 * Checks how an app update is decided, in three layers: the version comparison alone, the parsing
 * of a release into UpdateInfo, and the whole request against a local dev server. The server tests
 * go through check(), which builds a new client and service each time, so only the server's
 * replies and its record of requests carry over between calls. A missing release comes back as an
 * empty optional, while a malformed one throws.
 */
#include "app/services/platform/update_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/demo_releases.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using nlohmann::json;

TEST(UpdateServiceTest, ComparesVersionsPartByPart) {
  struct Case {
    const char* latest;
    const char* installed;
    bool newer;
  };
  const std::vector<Case> cases{
      {"1.2.4", "1.2.3", true},
      {"1.10.0", "1.9.9", true},
      {"1.2.3", "1.2.10", false},
      {"1.2", "1.2.0", false},
      {"1.2.0.1", "1.2", true},
      {"1.2.3-beta", "1.2.3", true},
      {"1.2.3", "1.2.3-beta", false},
      {"1.2.x", "1.2", true},
      {"V2", "1", true},
      {"1.0.0", "1.0.0", false},
      {"", "1.0.0", false},
      {"2.0.0", "", false},
      {"99999999999999999999", "1", true},  // too long for a number: compared as text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateService::isNewerSemver(c.latest, c.installed), c.newer)
        << c.latest << " vs " << c.installed;
  }
}

TEST(UpdateServiceTest, ReadsTheReleaseAndRefusesWrongTypes) {
  // The unknown "extra" key must be ignored, not refused.
  const auto full = UpdateInfo::fromJson(json{{"version_name", "2.0.0"},
                                              {"version_code", 20},
                                              {"artifact_url", "https://x/y.deb"},
                                              {"release_notes", "Faster receipts"},
                                              {"force_update", true},
                                              {"extra", {1, 2}}},
                                         "1.9.9");
  EXPECT_EQ(full.versionName, "2.0.0");
  EXPECT_EQ(full.releaseNotes, "Faster receipts");
  EXPECT_TRUE(full.forceUpdate);
  EXPECT_TRUE(full.isNewer);

  // A null field is treated like an absent one and does not count as a wrong type.
  const auto bare = UpdateInfo::fromJson(json{{"release_notes", nullptr}}, "1.0.0");
  EXPECT_EQ(bare.versionName, "");
  EXPECT_EQ(bare.releaseNotes, std::nullopt);
  EXPECT_FALSE(bare.forceUpdate);  // absent: not forced
  EXPECT_FALSE(bare.isNewer);      // no version: never newer

  // Each object has a single field of the wrong type, so no other field can cause the throw; "20"
  // is not converted to a number. The last value is not an object at all.
  for (const json& wrong :
       {json{{"version_code", "20"}}, json{{"version_name", 2}}, json{{"force_update", "yes"}},
        json{{"release_notes", 5}}, json{{"artifact_url", false}}, json::array()}) {
    EXPECT_THROW(UpdateInfo::fromJson(wrong, "1.0.0"), std::runtime_error) << wrong.dump();
  }
}

// Against the fake server's release feed.
class UpdateServiceServerTest : public ::testing::Test {
 protected:
  // Call once, before check(): the routes are installed first, then the server starts.
  void serve(json release) {
    dev::installDemoReleases(server_, std::move(release));
    server_.start();
  }
  std::optional<UpdateInfo> check(std::string installed) {
    ApiClientOptions options;
    options.baseUrl = server_.apiUrl();
    options.store = std::make_shared<testing::FakeSecureStore>();
    UpdateService service(ApiClient(std::move(options)), std::move(installed));
    // Runs the request to its end here, while the local service still exists.
    return runUntilDone(service.checkForUpdate());
  }

  dev::DevServer server_{dev::DevServer::Options{}};
};

TEST_F(UpdateServiceServerTest, AsksForTheLinuxReleaseAndDecides) {
  serve({{"version_name", "2.0.0"}, {"force_update", true}, {"release_notes", nullptr}});
  const auto info = check("1.9.9");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->isNewer);
  EXPECT_TRUE(info->forceUpdate);
  const auto requests = server_.received("GET", "/api/v1/app_releases/latest");
  // Counted before the second check() below, which sends a request of its own.
  ASSERT_EQ(requests.size(), 1u);
  // Compares the whole query, so an additional parameter would fail as well.
  EXPECT_EQ(requests[0].query, (std::map<std::string, std::string>{{"platform", "linux"}}));

  // A forced release that is not newer is no update.
  const auto same = check("2.0.0");
  // The release is still returned, so a caller must look at isNewer and not just at whether there
  // is a result.
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->isNewer);
}

TEST_F(UpdateServiceServerTest, NoAnswerGivesNothingAndAWrongShapeRaises) {
  // Started without serve(), as answerAlways supplies the replies; each later call for the route
  // replaces the one before.
  server_.start();
  server_.answerAlways("GET", "/api/v1/app_releases/latest", dev::DevReply::error(404, "none"));
  EXPECT_EQ(check("1.0.0"), std::nullopt);
  server_.answerAlways("GET", "/api/v1/app_releases/latest", dev::DevReply::json(json(nullptr)));
  // A successful reply whose body is JSON null counts as no release, just like the 404.
  EXPECT_EQ(check("1.0.0"), std::nullopt);
  server_.answerAlways("GET", "/api/v1/app_releases/latest",
                       dev::DevReply::json(json::array({"2.0.0"})));
  EXPECT_THROW(check("1.0.0"), std::runtime_error);
  server_.answerAlways("GET", "/api/v1/app_releases/latest",
                       dev::DevReply::json(json{{"version_name", "2.0.0"}, {"version_code", "2"}}));
  // One bad field refuses the whole release, even though version_name alone would make it newer.
  EXPECT_THROW(check("1.0.0"), std::runtime_error);
}

}  // namespace
}  // namespace morvane
