/*
 * Opens a sheet that offers camera and gallery as photo sources and checks what it hands back. The
 * fake picker supplies a drawn file or a cancellation; a pick comes back as a path in the staging
 * folder, a cancellation as no path. The sheet is a coroutine, so the tests start it, click a
 * source and then pump the event loop until the result is set.
 */
#include "app/ui/widgets/catalog/product_photo_capture_sheet.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_platform.h"
#include "tests/support/label_images.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::click;
using testing::findByName;

class ProductPhotoCaptureSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<OverlayHost>(clock_);
    screen_ = Gtk::make_managed<Gtk::Label>("screen");
    host_->add(*screen_);
    window_.show(*host_);
    testing::drawBlankImage(64, 48, picked_);
  }
  // Lets work still queued on the loop run while the members it may use exist.
  void TearDown() override { testing::pump(); }

  // Bridges the coroutine to plain test code. The outer optional says whether the sheet has
  // finished, the inner one whether it gave a path. The pointer refers to a fixture member, which
  // has to outlive the coroutine.
  static Task<void> await(Task<std::optional<std::string>> sheet,
                          std::optional<std::optional<std::string>>* out) {
    std::optional<std::string> chosen = co_await std::move(sheet);
    out->emplace(std::move(chosen));
  }
  void open() {
    // Without the reset, the second round of a loop would find the first round's result and stop
    // waiting at once.
    result_.reset();
    spawn(await(showProductPhotoCaptureSheet(*screen_, picker_, documents_), &result_));
    ASSERT_TRUE(pumpUntil([&] { return findByName(*host_, "photo-source-gallery"); }));
  }

  testing::FakeClock clock_;
  testing::TestWindow window_;
  std::unique_ptr<OverlayHost> host_;
  Gtk::Label* screen_ = nullptr;
  testing::TempDir dir_;
  // Needs dir_ declared above it, as members are initialised in that order; documents_ relies on
  // the same.
  std::string picked_ = dir_.file("picked.png");
  std::shared_ptr<const DocumentsDir> documents_ =
      std::make_shared<FixedDocumentsDir>(dir_.path() + "/docs");
  std::shared_ptr<testing::FakeImagePicker> picker_ =
      std::make_shared<testing::FakeImagePicker>();
  std::optional<std::optional<std::string>> result_;
};

TEST_F(ProductPhotoCaptureSheetTest, EachSourceTakesAndStagesAPhoto) {
  for (const auto& [key, source] : {std::pair{"photo-source-camera", ImageSource::camera},
                                    std::pair{"photo-source-gallery", ImageSource::gallery}}) {
    testing::drawBlankImage(40, 30, picked_);  // each pick hands over a file of its own
    picker_->willPick(picked_);
    open();
    EXPECT_EQ(findByName(*host_, "photo-source-no-camera"), nullptr);
    click(*host_, key);
    ASSERT_TRUE(pumpUntil([&] { return result_.has_value(); })) << key;
    ASSERT_TRUE(*result_) << key;
    EXPECT_EQ(fs::path(**result_).parent_path().filename(), "pending_product_images");
    EXPECT_TRUE(fs::exists(**result_));
    EXPECT_EQ(picker_->requests.back().source, source);
  }
}

TEST_F(ProductPhotoCaptureSheetTest, WithoutACameraOnlyTheGalleryIsOffered) {
  picker_->camera = false;
  open();
  Gtk::Widget* camera = findByName(*host_, "photo-source-camera");
  ASSERT_NE(camera, nullptr);
  EXPECT_FALSE(camera->get_sensitive());
  ASSERT_NE(findByName(*host_, "photo-source-no-camera"), nullptr);
  EXPECT_TRUE(findByName(*host_, "photo-source-no-camera")->get_mapped());

  picker_->willCancel();
  click(*host_, "photo-source-gallery");
  ASSERT_TRUE(pumpUntil([&] { return result_.has_value(); }));
  EXPECT_EQ(*result_, std::nullopt);
  // A cancelled pick must not even create the staging folder.
  EXPECT_FALSE(fs::exists(dir_.path() + "/docs/pending_product_images"));
}

}  // namespace
}  // namespace morvane
