/*
 * Drives the photo area and the label suggestions card as real widgets in a test window. Each gets
 * a plain model and a set of callbacks; a click on a named button runs its callback, which appends
 * a word to a vector, so the wiring and the order are compared in one step. The picture may appear
 * later than its widget, so the test waits for it before measuring.
 */
#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/ui/widgets/catalog/label_suggestions_card.h"
#include "app/ui/widgets/catalog/product_photo_area.h"
#include "tests/support/label_images.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::click;
using testing::findAs;
using testing::findByName;

// A widget that was never created and one that is hidden both count as not shown.
bool shown(Gtk::Widget& root, const std::string& key) {
  Gtk::Widget* w = findByName(root, key);
  return w && w->get_mapped();
}

TEST(ProductPhotoAreaTest, EachFormShowsItsButtonsAndCallsItsActions) {
  testing::TempDir dir;
  const std::string photo = dir.file("photo.png");
  testing::drawBlankImage(440, 330, photo);
  std::vector<std::string> pressed;
  PhotoAreaActions actions;
  actions.takePhoto = [&] { pressed.push_back("camera"); };
  actions.fromGallery = [&] { pressed.push_back("gallery"); };
  actions.retake = [&] { pressed.push_back("retake"); };
  actions.remove = [&] { pressed.push_back("remove"); };

  struct Case {
    PhotoAreaForm form;
    std::vector<std::string> keys;  // shown, pressed in order
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {PhotoAreaForm::none, {"wizard-photo-camera", "wizard-photo-gallery"}, {"camera", "gallery"}},
      {PhotoAreaForm::staged, {"wizard-photo-retake", "wizard-photo-remove"}, {"retake", "remove"}},
      {PhotoAreaForm::local, {"wizard-photo-retake"}, {"retake"}},
      {PhotoAreaForm::remote, {"wizard-photo-retake"}, {"retake"}},
  };
  for (const Case& c : cases) {
    // The callbacks hold a reference to this vector, so it is emptied for each form rather than
    // replaced.
    pressed.clear();
    auto* area = Gtk::make_managed<ProductPhotoArea>(
        PhotoAreaModel{c.form, photo, true, false, true}, actions);
    testing::TestWindow window;
    window.show(*area);
    for (const std::string& key : c.keys) click(*area, key);
    EXPECT_EQ(pressed, c.calls);
    EXPECT_EQ(shown(*area, "wizard-photo-remove"), c.form == PhotoAreaForm::staged);
    if (c.form == PhotoAreaForm::staged || c.form == PhotoAreaForm::local) {
      // Staged and local share the button's name; only the label tells them apart.
      EXPECT_EQ(findAs<Gtk::Button>(*area, "wizard-photo-retake")->get_label(),
                c.form == PhotoAreaForm::staged ? "Retake" : "Replace");
      ASSERT_TRUE(pumpUntil([&] { return area->imageShown(); }));
      testing::waitNextFrame(*area);
      // The 440 x 330 picture must not stretch the preview beyond its fixed height.
      EXPECT_EQ(findByName(*area, "wizard-photo-preview")->get_allocated_height(),
                ProductPhotoArea::kPreviewHeight);
    }
    if (c.form == PhotoAreaForm::remote) {
      // With a remote photo the preview name belongs to a label, not a picture.
      EXPECT_EQ(findAs<Gtk::Label>(*area, "wizard-photo-preview")->get_text(), "Photo attached");
    }
  }
}

TEST(ProductPhotoAreaTest, AnUnreadableFileKeepsThePlaceholderAndCapturingDisablesTheButtons) {
  auto* broken = Gtk::make_managed<ProductPhotoArea>(
      PhotoAreaModel{PhotoAreaForm::staged, "/nonexistent/photo.jpg", true, false, true},
      PhotoAreaActions{});
  testing::TestWindow window;
  window.show(*broken);
  testing::waitNextFrame(*broken);
  EXPECT_FALSE(broken->imageShown());
  EXPECT_TRUE(shown(*broken, "wizard-photo-preview"));

  // The last two flags are the reverse of those in the form cases above; together they grey out
  // both buttons and bring up the no-camera note.
  auto* busy = Gtk::make_managed<ProductPhotoArea>(
      PhotoAreaModel{PhotoAreaForm::none, "", true, true, false}, PhotoAreaActions{});
  testing::TestWindow other;
  other.show(*busy);
  EXPECT_FALSE(findByName(*busy, "wizard-photo-camera")->get_sensitive());
  EXPECT_FALSE(findByName(*busy, "wizard-photo-gallery")->get_sensitive());
  EXPECT_TRUE(shown(*busy, "wizard-photo-no-camera"));
}

TEST(LabelSuggestionsCardTest, ChipsForWhatWasFoundAndTheirActions) {
  // The barcode stays unset, so its chip is not built at all and its action cannot run.
  LabelSuggestions s;
  s.name = "Wholegrain Multiseeds Sourdough Farmhouse Loaves Extra Large";
  s.price = "1500";
  std::vector<std::string> pressed;
  LabelSuggestionActions actions;
  actions.useName = [&] { pressed.push_back("name"); };
  actions.usePrice = [&] { pressed.push_back("price"); };
  actions.useBarcode = [&] { pressed.push_back("barcode"); };
  actions.useAll = [&] { pressed.push_back("all"); };
  actions.dismiss = [&] { pressed.push_back("dismiss"); };
  auto* card = Gtk::make_managed<LabelSuggestionsCard>(s, actions);
  testing::TestWindow window;
  window.show(*card);

  // The name has 60 characters, so the chip keeps the first 45, up to "Loa", and adds an ellipsis.
  EXPECT_EQ(findAs<Gtk::Button>(*card, "wizard-ocr-use-name")->get_label(),
            "Name: " + s.name->substr(0, 45) + "…");
  EXPECT_EQ(findAs<Gtk::Button>(*card, "wizard-ocr-use-price")->get_label(), "Price: 1500");
  EXPECT_EQ(findByName(*card, "wizard-ocr-use-barcode"), nullptr);
  for (const char* key : {"wizard-ocr-use-name", "wizard-ocr-use-price", "wizard-ocr-use-all",
                          "wizard-ocr-dismiss"}) {
    click(*card, key);
  }
  EXPECT_EQ(pressed, (std::vector<std::string>{"name", "price", "all", "dismiss"}));

  // 48 characters is the longest name shown whole; at 49 it drops to 45 plus the ellipsis.
  EXPECT_EQ(LabelSuggestionsCard::nameChipText(std::string(48, 'a')),
            "Name: " + std::string(48, 'a'));
  EXPECT_EQ(LabelSuggestionsCard::nameChipText(std::string(49, 'a')),
            "Name: " + std::string(45, 'a') + "…");
}

}  // namespace
}  // namespace morvane
