/*
 * Checks attachStagedImages(), which uploads photos staged on disk, attaches them to their
 * products and then sweeps old files from the staging folder. The product row's localImagePath
 * links the two sides: it marks a photo as still to be sent and protects its file from the sweep.
 * Tests stage a file, insert a row that points to it, run the sync, and then look at the fake
 * server, the row and the folder. The return value counts photos attached, not files swept.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/database/daos/product_dao.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"
#include "tests/services/catalog/catalog_fixture.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::CatalogFixture;
namespace fs = std::filesystem;

using testing::kApi;

class StagedPhotosTest : public CatalogFixture {
 protected:
  StagedPhotosTest() {
    folder = fs::path(dir.path()) / "pending_product_images";
    fs::create_directories(folder);
    // Answers with a URL built from the product's id and a version of 9, which the upload test
    // later expects to find in the product's row.
    server.api("POST", "/products/{id}/attachment", [](dev::DevRequest& r) {
      return DevReply::json({{"id", r.params["id"]},
                             {"image_url", "https://cdn.test/" + r.params["id"] + ".jpg"},
                             {"data_version", 9}});
    });
  }

  // A staged file, last changed `age` before the terminal's now.
  std::string stage(const std::string& name, std::chrono::seconds age = std::chrono::seconds(0),
                    const std::string& bytes = "JPEG bytes") {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    // Set after the stream has closed, since a later write would replace the time. The age counts
    // back from the test's clock, converted to the clock that file times use.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(clock->now() - age));
    return path.string();
  }
  // Stores only the path, so a row can name a file that has already been removed.
  void productWithPhoto(const std::string& id, const std::string& path) {
    Product row = product(id);
    row.localImagePath = path;
    insertProduct(row);
  }

  fs::path folder;
};

TEST_F(StagedPhotosTest, APhotoIsUploadedByDirectUploadAndAttachedToItsProduct) {
  const std::string path = stage("product_a.jpg");
  productWithPhoto("p1", path);
  EXPECT_EQ(run(sync->attachStagedImages()), 1);

  ASSERT_EQ(server.blobs().size(), 1u);
  const auto& blob = server.blobs().begin()->second;
  EXPECT_EQ(blob.data, "JPEG bytes");
  EXPECT_EQ(blob.contentType, "image/jpeg");
  EXPECT_EQ(blob.filename.rfind("product_", 0), 0u);
  EXPECT_EQ(blob.filename.substr(blob.filename.size() - 4), ".jpg");
  const auto attached = received("POST", "/products/p1/attachment");
  ASSERT_EQ(attached.size(), 1u);
  // The signed id from the upload is what ties the stored bytes to the product in this second
  // request.
  EXPECT_EQ(attached[0].json(), json({{"blob", blob.signedId}}));

  const auto row = productRow("p1");
  // Clearing the path marks the photo as sent, so a later run does not upload it again.
  EXPECT_EQ(row->localImagePath, std::nullopt);
  EXPECT_EQ(row->imageUrl, "https://cdn.test/p1.jpg");
  EXPECT_EQ(row->dataVersion, 9);
  EXPECT_TRUE(fs::exists(path));  // the sweep takes it once it is a day old
}

TEST_F(StagedPhotosTest, PhotosThatCannotGoYetStayStaged) {
  // pathKept tells whether the photo stays due for another try, and uploads counts the direct
  // uploads announced before the attempt ended.
  struct Case {
    const char* name;
    bool online = true;
    bool createQueued = false;
    std::optional<DevReply> attachReply;
    bool fileMissing = false;
    bool pathKept = true;
    std::size_t uploads = 0;
  };
  const std::vector<Case> cases = {
      {"offline", false, false, std::nullopt, false, true, 0},
      {"product not on the server yet", true, true, std::nullopt, false, true, 0},
      {"attachment refused", true, false, DevReply::error(500, "boom"), false, true, 1},
      {"file gone: the path is cleared", true, false, std::nullopt, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses product p1, so rows, queued operations, scripted answers and recorded
    // requests from the case before must go first, or the upload count would include old requests.
    run(db->run([this](Connection& conn) {
      conn.deleteWhere(db->products());
      conn.deleteWhere(db->pendingCatalogOps());
    }));
    server.clearScripts();
    server.clearReceived();
    online = c.online;
    const std::string path = stage("product_b.jpg");
    if (c.fileMissing) fs::remove(path);
    productWithPhoto("p1", path);
    // The queued create stands for a product the server does not know yet, so there is nothing to
    // attach to and no upload is made.
    if (c.createQueued) run(outbox->enqueueProductCreate(product("p1")));
    if (c.attachReply) {
      server.answerAlways("POST", kApi + "/products/p1/attachment", *c.attachReply);
    }
    EXPECT_EQ(run(sync->attachStagedImages()), 0);
    EXPECT_EQ(productRow("p1")->localImagePath.has_value(), c.pathKept);
    // A refused attachment comes after the upload, hence one upload with nothing attached. The
    // other three cases stop before sending anything.
    EXPECT_EQ(server.count("POST", "/rails/active_storage/direct_uploads"), c.uploads);
  }
}

TEST_F(StagedPhotosTest, TheSweepRemovesOnlyDayOldFilesThatNoProductNames) {
  const auto day = std::chrono::seconds(86400);
  // One second past a day is old enough to go, while the file below, 60 seconds short of a day,
  // stays.
  const std::string orphanOld = stage("product_old.jpg", day + std::chrono::seconds(1));
  const std::string orphanYoung = stage("product_new.jpg", day - std::chrono::seconds(60));
  // Three days old, so only the product row naming it keeps it from the sweep.
  const std::string queued = stage("product_queued.jpg", day * 3);
  // A product created offline: its create is still queued, so its photo waits with it.
  productWithPhoto("local-1", queued);
  run(outbox->enqueueProductCreate(product("local-1")));

  EXPECT_EQ(run(sync->attachStagedImages()), 0);
  EXPECT_FALSE(fs::exists(orphanOld));
  EXPECT_TRUE(fs::exists(orphanYoung));
  EXPECT_TRUE(fs::exists(queued));
}

// The file is two days old and named by no product, so the sweep in the test above would have
// taken it. There local-1 had a staged photo; here no row has one, and the file stays.
TEST_F(StagedPhotosTest, NoSweepRunsWhileNoProductHasAStagedPhoto) {
  const std::string orphanOld = stage("product_old.jpg", std::chrono::hours(48));
  EXPECT_EQ(run(sync->attachStagedImages()), 0);
  EXPECT_TRUE(fs::exists(orphanOld));
}

}  // namespace
}  // namespace morvane
