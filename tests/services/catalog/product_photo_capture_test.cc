/*
 * Runs captureAndStageProductPhoto with a fake picker and checks what ends up on disk. A picked
 * file moves from one temporary folder into pending_product_images under another, with a fresh
 * name, and its new path is returned. A pick that yields no photo returns nullopt. The fake is
 * told its answers first and hands them out in that order, one for each capture, so the order of
 * the will... calls matters.
 */
#include "app/services/catalog/product_photo_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "tests/support/fake_platform.h"
#include "tests/support/label_images.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeImagePicker;
using testing::TempDir;

class ProductPhotoCaptureTest : public ::testing::Test {
 protected:
  std::optional<std::string> capture(std::shared_ptr<ImagePicker> p,
                                     ImageSource source = ImageSource::gallery) {
    return runUntilDone(captureAndStageProductPhoto(std::move(p), documents, source));
  }
  fs::path folder() const { return fs::path(dir.path()) / "pending_product_images"; }

  TempDir dir;
  // Kept apart from the documents folder, so a file left behind by the move can be told from the
  // staged one.
  TempDir pickedDir;
  // Members are initialised in the order they are declared, so dir has to stay above this line,
  // which reads its path.
  std::shared_ptr<const DocumentsDir> documents = std::make_shared<FixedDocumentsDir>(dir.path());
  std::shared_ptr<FakeImagePicker> picker = std::make_shared<FakeImagePicker>();
};

TEST_F(ProductPhotoCaptureTest, EachPhotoIsMovedIntoAPrivateFolderAndNoCopyStaysBehind) {
  const std::string picked = pickedDir.file("picked.jpg");
  const std::string pickedAgain = pickedDir.file("picked-again.jpg");
  testing::drawBlankImage(40, 30, picked);
  testing::drawBlankImage(40, 30, pickedAgain);
  // Read before the capture, because the picked file no longer exists afterwards.
  const auto size = fs::file_size(picked);
  picker->willPick(picked);
  picker->willPick(pickedAgain);

  const auto first = capture(picker, ImageSource::camera);
  const auto second = capture(picker);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // The name holds a random version 4 UUID: the third group begins with 4, and the fourth with 8,
  // 9, a or b.
  const std::regex name(
      "product_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.jpg");
  for (const std::string& path : {*first, *second}) {
    EXPECT_EQ(fs::path(path).parent_path(), folder());
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), name)) << path;
    EXPECT_EQ(fs::file_size(path), size);
  }
  EXPECT_FALSE(fs::exists(picked));
  EXPECT_FALSE(fs::exists(pickedAgain));
  // The mask keeps the nine read, write and execute bits, which must equal 0700: full access for
  // the owner and none for others.
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_EQ(picker->requests.size(), 2u);
  EXPECT_EQ(picker->requests[0].source, ImageSource::camera);
  EXPECT_EQ(picker->requests[1].source, ImageSource::gallery);
  for (const ImagePickRequest& request : picker->requests) {
    EXPECT_EQ(request.quality, 85);
    EXPECT_EQ(request.maxWidth, 1600);
  }
}

TEST_F(ProductPhotoCaptureTest, ACancelledOrFailedPickStagesNothing) {
  picker->willCancel();
  picker->willFail();
  // This path is never written, so the pick succeeds and the staging step is what fails.
  picker->willPick(pickedDir.file("vanished.jpg"));  // the copy fails
  for (int i = 0; i < 3; ++i) EXPECT_EQ(capture(picker), std::nullopt) << i;
  // The folder may be absent or empty. The exists() check comes first because is_empty() throws on
  // a missing path.
  EXPECT_FALSE(fs::exists(folder()) && !fs::is_empty(folder()));
}

TEST_F(ProductPhotoCaptureTest, DeletingAStagedPhotoIgnoresAMissingFile) {
  const std::string picked = pickedDir.file("picked.jpg");
  testing::drawBlankImage(40, 30, picked);
  picker->willPick(picked);
  const auto staged = capture(picker);
  ASSERT_TRUE(staged);
  runUntilDone(deleteStagedPhoto(*staged));
  EXPECT_FALSE(fs::exists(*staged));
  // Has no expectation of its own: an exception from the second deletion would fail the test.
  runUntilDone(deleteStagedPhoto(*staged));
}

}  // namespace
}  // namespace morvane
