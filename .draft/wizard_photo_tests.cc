
// The photo area and the label's suggestions.
class ProductWizardPhotoTest : public ProductWizardTest {
 protected:
  // The base set-up runs first. The picture has to be a real image file because one test waits
  // until the preview shows it and another uses it as a product's local image.
  void SetUp() override {
    ProductWizardTest::SetUp();
    testing::drawBlankImage(64, 48, picked_);
    product(shelfProduct("p0", "Chai", std::nullopt));
  }
  // A gallery photo whose label the fake reader reads as `lines`, one under the other, the first
  // one largest.
  void photoReading(const std::vector<std::string>& lines) {
    // Each call replaces the previous label, and the empty list is also what marks the first line
    // below.
    labelReader_->boxes.clear();
    double top = 20;
    for (const std::string& line : lines) {
      // Only the first line finds the list empty and gets height 80; later ones get 30. Three
      // lines therefore start at 20, 140 (20 + 80 + 40) and 210 (140 + 30 + 40).
      const double height = labelReader_->boxes.empty() ? 80 : 30;
      labelReader_->boxes.push_back(LabelTextBox{line, 20, top, 14.0 * line.size(), height});
      top += height + 40;
    }
    photos_->willPick(picked_);
  }
  // Takes the photo from the gallery and waits for its reading to end.
  void takeFromGallery() {
    press("wizard-photo-gallery");
    // A staged path alone is not enough: the label may still be being read, and the suggestions
    // are known only after that.
    ASSERT_TRUE(waitFor([&] {
      return wizard().state().stagedPhotoPath && !wizard().state().readingLabel;
    }));
    pump();
  }
  // The directory gives its entries in no fixed order, so callers compare the result only when
  // they expect one file or none.
  std::vector<std::string> stagedFiles() {
    std::vector<std::string> out;
    // With an error code the iterator does not throw on a missing folder but starts at its end, so
    // no folder counts as no staged files.
    std::error_code ignored;
    for (const auto& f :
         std::filesystem::directory_iterator(dir_.path() + "/pending_product_images", ignored)) {
      out.push_back(f.path().string());
    }
    return out;
  }
  std::string chipText(const std::string& key) {
    return findAs<Gtk::Button>(page(), key)->get_label();
  }

  // Only the path is made here; SetUp() writes the file. The base class is built first, so dir_
  // already exists.
  std::string picked_ = dir_.file("picked.png");
};

TEST_F(ProductWizardPhotoTest, APackOnlyLabelShowsAnEmptyCardAndUseAllOnlyContinues) {
  // A pack size is neither a name, a price nor a barcode, so the card comes up without any of the
  // three chips.
  photoReading({"500 ml"});
  openNew();
  takeFromGallery();
  ASSERT_TRUE(shown("wizard-ocr-card"));
  for (const char* chip : {"wizard-ocr-use-name", "wizard-ocr-use-price", "wizard-ocr-use-barcode"}) {
    EXPECT_FALSE(shown(chip)) << chip;
  }
  press("wizard-ocr-use-all");
  ASSERT_TRUE(waitFor([&] { return wizard().state().step == 1; }));
  EXPECT_EQ(text("wizard-name"), "");
  EXPECT_EQ(text("wizard-price"), "");
  EXPECT_EQ(text("wizard-barcode"), "");
}

TEST_F(ProductWizardPhotoTest, UseAllKeepsWhatWasTypedAndFillsTheBlanks) {
  photoReading({"FRESH MILK", "1.500 Ks", "5901234123457"});
  openNew();
  press("wizard-skip-barcode");
  // The name is typed before any photo is taken, then the wizard goes back to the photo step, so
  // the suggestions meet a field that is already filled.
  type("wizard-name", "House milk");
  press("wizard-back");
  takeFromGallery();
  // Chips show the cleaned value, not the raw text: capitals become "Fresh Milk", and the dot in
  // "1.500 Ks" is read as a thousands separator, giving 1500.
  EXPECT_EQ(chipText("wizard-ocr-use-name"), "Name: Fresh Milk");
  EXPECT_EQ(chipText("wizard-ocr-use-price"), "Price: 1500");
  EXPECT_EQ(chipText("wizard-ocr-use-barcode"), "Barcode: 5901234123457");
  press("wizard-ocr-use-all");
  ASSERT_TRUE(waitFor([&] { return wizard().state().step == 1; }));
  // The typed name wins over the suggested "Fresh Milk"; the blank price and barcode take their
  // suggestions.
  EXPECT_EQ(text("wizard-name"), "House milk");
  EXPECT_EQ(text("wizard-price"), "1500");
  EXPECT_EQ(text("wizard-barcode"), "5901234123457");
}

TEST_F(ProductWizardPhotoTest, ASuggestedBarcodeOfAnotherProductLeadsToTheDuplicateCard) {
  // This product already owns the barcode that the label will suggest.
  product(shelfProduct("p1", "Milk", "5901234123457"));
  photoReading({"FRESH MILK", "5901234123457"});
  openNew();
  takeFromGallery();
  press("wizard-ocr-use-all");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-duplicate-card"); }));
  // Elsewhere "use all" moves on to step 1; the duplicate keeps the wizard on step 0.
  EXPECT_EQ(wizard().state().step, 0);
}

TEST_F(ProductWizardPhotoTest, ALongNameIsCutOnItsChipAndFilledWhole) {
  const std::string name = "Wholegrain Multiseeds Sourdough Farmhouse Loaves Extra Large";
  // Guards the test's own data: the name must be longer than the 45 characters a chip shows. It is
  // plain ASCII, so substr() cuts between characters, here after "Farmhouse Loa".
  ASSERT_EQ(name.size(), 60u);
  photoReading({name});
  openNew();
  takeFromGallery();
  EXPECT_EQ(chipText("wizard-ocr-use-name"), "Name: " + name.substr(0, 45) + "…");
  press("wizard-ocr-use-name");
  EXPECT_TRUE(shown("wizard-ocr-card"));  // a chip leaves the card up
  // The name field is on the next step, where the whole name must appear, not the shortened chip
  // text.
  press("wizard-skip-barcode");
  EXPECT_EQ(text("wizard-name"), name);
}

TEST_F(ProductWizardPhotoTest, AReadingSlowerThanTenSecondsCountsAsNothingRead) {
  photoReading({"FRESH MILK", "1.500 Ks"});
  // The reader holds its answer back until release() below, so only the clock can end the reading.
  labelReader_->hold = true;
  openNew();
  press("wizard-photo-gallery");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-ocr-analyzing"); }));
  // Tests both sides of the limit: at 9,999 ms the reading still runs, and one more millisecond
  // makes it 10,000 and ends it.
  clock_->advance(std::chrono::milliseconds(9999));
  pump();
  EXPECT_TRUE(shown("wizard-ocr-analyzing"));
  clock_->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return !wizard().state().readingLabel; }));
  pump();
  EXPECT_FALSE(shown("wizard-ocr-analyzing"));
  EXPECT_FALSE(shown("wizard-ocr-card"));
  labelReader_->release();  // the late answer changes nothing
  pump();
  EXPECT_FALSE(shown("wizard-ocr-card"));
  EXPECT_FALSE(wizard().state().labelSuggestions);
}

TEST_F(ProductWizardPhotoTest, RetakingOrRemovingDeletesTheStagedFile) {
  photoReading({"FRESH MILK"});
  openNew();
  takeFromGallery();
  // A copy, because the state's path changes with the retake while the old file still has to be
  // checked.
  const std::string first = *wizard().state().stagedPhotoPath;
  EXPECT_TRUE(shown("wizard-photo-preview"));
  ASSERT_TRUE(waitFor([&] {
    auto* area = findAs<ProductPhotoArea>(page(), "wizard-photo-area");
    return area && area->imageShown();
  }));

  // The reader keeps its "FRESH MILK" box, so the second photo gives the same suggestion and the
  // card comes back.
  photos_->willPick(picked_);
  press("wizard-photo-retake");
  // The choice of source is looked up from the whole app, not from the wizard's page.
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "photo-source-gallery"); }));
  testing::click(*app_, "photo-source-gallery");
  ASSERT_TRUE(waitFor([&] {
    return wizard().state().stagedPhotoPath != first && !std::filesystem::exists(first);
  }));
  const std::string second = *wizard().state().stagedPhotoPath;
  // Exactly one file may remain: a retake replaces the staged photo and does not add to it.
  EXPECT_EQ(stagedFiles(), std::vector<std::string>{second});
  // The card must be up before the removal, or its absence afterwards would prove nothing.
  ASSERT_TRUE(waitFor([&] { return shown("wizard-ocr-card"); }));

  press("wizard-photo-remove");
  ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(second); }));
  EXPECT_FALSE(wizard().state().stagedPhotoPath);
  EXPECT_FALSE(shown("wizard-ocr-card"));
  EXPECT_TRUE(shown("wizard-photo-camera"));
  EXPECT_TRUE(stagedFiles().empty());
}

TEST_F(ProductWizardPhotoTest, ACancelledCaptureChangesNothingAndLeavingDeletesTheStagedFile) {
  photos_->willCancel();
  openNew();
  press("wizard-photo-gallery");
  // takeFromGallery() cannot be used here, since it waits for a staged path that a cancelled
  // capture never sets.
  ASSERT_TRUE(waitFor([&] { return !wizard().state().capturingPhoto; }));
  EXPECT_FALSE(wizard().state().stagedPhotoPath);
  EXPECT_TRUE(shown("wizard-photo-gallery"));

  // The same wizard is still open, so this also shows that a photo can be taken after a cancelled
  // attempt.
  photoReading({"FRESH MILK"});
  takeFromGallery();
  ASSERT_EQ(stagedFiles().size(), 1u);
  testing::click(page(), "back-button");
  ASSERT_TRUE(waitFor([&] { return stagedFiles().empty(); }));
}

TEST_F(ProductWizardPhotoTest, WithoutACameraOnlyTheGalleryIsOffered) {
  photos_->camera = false;
  openNew();
  // The camera button stays on the page but cannot be pressed.
  EXPECT_FALSE(findByName(page(), "wizard-photo-camera")->get_sensitive());
  EXPECT_TRUE(findByName(page(), "wizard-photo-gallery")->get_sensitive());
  EXPECT_TRUE(shown("wizard-photo-no-camera"));
}

TEST_F(ProductWizardPhotoTest, AProductsOwnPhotoCanOnlyBeReplaced) {
  Product remote = shelfProduct("p1", "Milk", std::nullopt);
  remote.imageUrl = "https://cdn.test/p1.jpg";
  product(remote);
  Product local = shelfProduct("p2", "Bread", std::nullopt);
  local.localImagePath = picked_;
  product(local);
  struct Case {
    const char* id;
    // True when the picture itself is expected in the preview, as for the local file of p2; p1 has
    // only a URL and shows a line of text instead.
    bool drawn;
  };
  for (const Case& c : {Case{"p1", false}, Case{"p2", true}}) {
    openEdit(c.id);
    EXPECT_TRUE(shown("wizard-photo-preview")) << c.id;
    EXPECT_EQ(chipText("wizard-photo-retake"), "Replace") << c.id;
    // Looks for the widget itself: the button must not exist at all, not merely be hidden.
    EXPECT_EQ(findByName(page(), "wizard-photo-remove"), nullptr) << c.id;
    // Both forms of the preview share this name, so the lookup as a label succeeds only for the
    // text form.
    auto* line = findAs<Gtk::Label>(page(), "wizard-photo-preview");
    EXPECT_EQ(line != nullptr, !c.drawn) << c.id;
    if (line) EXPECT_EQ(line->get_text(), "Photo attached");
    testing::click(page(), "back-button");
    pump();
  }
}

// The whole road with the real label reader: a drawn label picked from the gallery is read, its
// suggestions fill the product, and the sync uploads the photo and attaches it.
TEST_F(ProductWizardPhotoTest, APhotographedLabelBecomesAProductWithItsPhotoOnTheServer) {
  // Replaces the fake reader for this test, before the wizard is opened.
  container_.overrideWithValue<LabelOcrService>(labelOcrServiceProvider,
                                                std::make_shared<OnDeviceLabelOcrService>());
  testing::LabelImage label;
  label.lines = {testing::LabelLine{"FRESH MILK", 120, 150, 110},
                 testing::LabelLine{"1.500 Ks", 760, 420, 60}};
  label.barcode = testing::LabelBarcode{"5901234123457", 340, 520, 5, 170};
  const std::string photo = dir_.file("label.png");
  testing::drawLabel(label, photo);
  photos_->willPick(photo);
  online(true);

  openNew();
  press("wizard-photo-gallery");
  // Real recognition runs on the drawn picture, hence the much longer limit.
  ASSERT_TRUE(pumpUntil([&] { return shown("wizard-ocr-card"); }, 60'000));
  press("wizard-ocr-use-all");
  ASSERT_TRUE(waitFor([&] { return wizard().state().step == 1; }));
  EXPECT_EQ(text("wizard-name"), "Fresh Milk");
  EXPECT_EQ(text("wizard-price"), "1500");
  EXPECT_EQ(text("wizard-barcode"), "5901234123457");
  // Copied now, because the uploaded file's name is compared with it after the product has been
  // created.
  const std::string staged = *wizard().state().stagedPhotoPath;
  press("wizard-create");
  ASSERT_TRUE(waitToast("Product created — will sync when online"));

  // The product is pushed first, then its staged photo is uploaded and attached; each step reports
  // one item.
  EXPECT_EQ(push(), 1);
  auto& sync = container_.read(syncServiceProvider)->service();
  EXPECT_EQ(runUntilDone(sync.attachStagedImages()), 1);
  ASSERT_EQ(server_.blobs().size(), 1u);
  // The picked file was a PNG, yet the upload is a JPEG under the staged file's name.
  EXPECT_EQ(server_.blobs().begin()->second.contentType, "image/jpeg");
  EXPECT_EQ(server_.blobs().begin()->second.filename, std::filesystem::path(staged).filename());
  // The test never learns the new product's id, so it finds the entry by name and waits for its
  // image URL.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& e : catalogState().entries) {
      if (e.product.name == "Fresh Milk" && e.product.imageUrl) return true;
    }
    return false;
  }));
}
