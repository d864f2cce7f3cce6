// The service note: what a save stores, the photo kept beside it, the follow-up day, and the
// failures staff are told about.
#include "app/ui/widgets/service_desk/service_note_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/platform/photo_encoding.h"
#include "app/ui/widgets/common/style_class.h"
#include "tests/database/sales_test_support.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using nlohmann::json;
using testing::findAs;
using testing::findByName;

namespace fs = std::filesystem;

// The shared pointer is taken by value, so the coroutine keeps its target alive until the sheet
// closes, even if the fixture has moved on to a fresh `closed`. The optional stays empty while the
// sheet is up, which lets one object tell both whether it has closed and with what result.
Task<void> keepResult(Task<bool> shown, std::shared_ptr<std::optional<bool>> result) {
  const bool saved = co_await std::move(shown);
  *result = saved;
}

// Each test starts with an empty schedule and the desk open, then raises the sheet directly
// through showServiceNoteSheet rather than by way of an appointment card.
class ServiceNoteSheetTest : public testing::ServiceDeskFixture {
 protected:
  void SetUp() override {
    ServiceDeskFixture::SetUp();
    serveAppointments(json::array());
    openDesk();
  }
  // Opens the sheet for appointment "appt-1"; `closed` holds its result once it closes.
  void open(std::optional<std::string> staffName = std::nullopt,
            std::optional<std::string> entityId = std::string("cust-1")) {
    // A new optional for each opening, so a test that opens the sheet in a loop can't mistake the
    // previous round's result for this one's.
    closed = std::make_shared<std::optional<bool>>();
    // Spawned rather than awaited: the task finishes only when the sheet closes, and the test has
    // to act on the sheet before that.
    spawn(keepResult(showServiceNoteSheet(*app_, ScreenContext{container_, app_->router()},
                                          "appt-1", std::move(entityId), std::move(staffName)),
                     closed),
          "note sheet test");
    // A failed ASSERT here returns from open() only; the calling test goes on.
    ASSERT_TRUE(shows("service-note-sheet"));
  }
  // Call only while the sheet is up, since the lookup is dereferenced directly.
  ServiceNoteSheet& sheet() { return *findAs<ServiceNoteSheet>(*app_, "service-note-sheet"); }
  // Replaces the whole text through the buffer, with no key events or focus involved.
  void type(const std::string& text) {
    findAs<Gtk::TextView>(*app_, "note-text")->get_buffer()->set_text(text);
  }
  // Directory iteration has no set order, so the paths are sorted before they are compared. A
  // folder not yet created counts as no photos.
  std::vector<std::string> notePhotos() {
    std::vector<std::string> files;
    const fs::path folder = fs::path(dir_.path()) / "service_notes";
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }
  // In SQL, joining NULL to text gives NULL, so each nullable column is wrapped and shows as "-".
  // An empty body is not NULL and leaves two bars side by side. There is no WHERE, so the table
  // should hold just the one row under test.
  std::string noteRow() {
    return text(
        "SELECT appointment_id || '|' || IFNULL(entity_id, '-') || '|' || IFNULL(staff_id, '-') "
        "|| '|' || IFNULL(staff_name, '-') || '|' || body || '|' || IFNULL(photo_path, '-') || "
        "'|' || IFNULL(photo_mime_type, '-') || '|' || IFNULL(follow_up_date, '-') || '|' || "
        "tags || '|' || sync_status || '|' || sync_attempts FROM service_notes");
  }
  // Start with no photo on the sheet: the wait only asks for some path, and one already held would
  // satisfy it at once. EXPECT is used because ASSERT can't return from a function that yields a
  // string.
  std::string photoFrom(const std::string& picked) {
    photos_->willPick(picked);
    clickOn("note-gallery");
    EXPECT_TRUE(waitFor([&] { return sheet().photoPath().has_value(); }));
    return sheet().photoPath().value_or("");
  }

  // Null until the first open(), then empty while the sheet is up, then the sheet's result.
  std::shared_ptr<std::optional<bool>> closed;
};

// The text is trimmed before it is stored, so the second case saves an empty body and is accepted
// on its photo alone. Both rows carry staff id u1; only the name differs, depending on whether the
// caller gave one.
TEST_F(ServiceNoteSheetTest, ASaveStoresOnePendingRowWithTheTextPhotoAndStaffGiven) {
  struct Case {
    const char* name;
    std::optional<std::string> staffName;
    const char* text;
    bool photo;
    std::string row;  // with the photo path shown as P
  };
  const std::vector<Case> cases = {
      {"text, staff named on the appointment", std::string("Thiri"), "  Loved the oil  ", false,
       "appt-1|cust-1|u1|Thiri|Loved the oil|-|-|-|[]|pending|0"},
      {"photo only, no staff named: the signed-in user", std::nullopt, "   ", true,
       "appt-1|cust-1|u1|Mina||P|image/jpeg|-|[]|pending|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // noteRow() reads the table unfiltered, so the previous case's row has to go first.
    exec("DELETE FROM service_notes");
    open(c.staffName);
    type(c.text);
    std::string photo;
    if (c.photo) photo = photoFrom(picture(300, 200, "small.png"));
    clickOn("note-save");
    // This must stop the test on failure, as the next line dereferences the optional.
    ASSERT_TRUE(waitFor([&] { return closed->has_value(); }));
    EXPECT_EQ(**closed, true);
    EXPECT_EQ(toast(), "Note saved — will sync when online");
    std::string expected = c.row;
    // The photo's file name is known only after the pick. Searching with both bars finds the whole
    // column and no other P: "Mina||P|image/jpeg" becomes "Mina||<path>|image/jpeg".
    if (c.photo) expected.replace(expected.find("|P|"), 3, "|" + photo + "|");
    EXPECT_EQ(noteRow(), expected);
  }
}

TEST_F(ServiceNoteSheetTest, ATapInTheNoteFieldKeepsTheSheetAndTheFieldTakesTheTyping) {
  open(std::string("Thiri"));
  auto* note = findAs<Gtk::TextView>(*app_, "note-text");
  ASSERT_NE(note, nullptr);
  auto& window = dynamic_cast<Gtk::Window&>(*app_->get_toplevel());
  // A finger on the field, typing, then a finger on the written text: the sheet stays and keeps it.
  testing::pointerTap(*note);
  testing::pump();
  ASSERT_TRUE(shows("service-note-sheet"));
  ASSERT_TRUE(waitFor([&] { return note->is_focus(); }));
  // The keys go to the window, not to the field, so the text arrives in the note only if the tap
  // gave it the focus.
  testing::typeKeys(window, "Calm skin");
  testing::pointerTap(*note);
  testing::pump();
  ASSERT_TRUE(shows("service-note-sheet"));
  EXPECT_FALSE(closed->has_value());
  EXPECT_EQ(note->get_buffer()->get_text(), "Calm skin");
  clickOn("note-save");
  ASSERT_TRUE(waitFor([&] { return closed->has_value(); }));
  EXPECT_EQ(text("SELECT body FROM service_notes"), "Calm skin");
}

// Spaces, newlines and tabs alone count as no text, and here there is no photo to carry the note.
// The sheet stays open, so its result is still empty at the end.
TEST_F(ServiceNoteSheetTest, NothingToSaveIsSaidAndStoresNothing) {
  open();
  type(" \n\t ");
  clickOn("note-save");
  EXPECT_TRUE(waitFor([&] { return toast() == "Add a note or photo before saving"; })) << toast();
  EXPECT_EQ(text("SELECT COUNT(*) FROM service_notes"), "0");
  EXPECT_FALSE(closed->has_value());
  EXPECT_NEAR(testing::sheetHeightShare(*app_), 0.75, 0.01);
  expectLaidOut("empty note");
}

// "Camera" stands beside "Gallery" on every terminal; the platform's camera takes the photo, and
// only a platform without one greys it and says so.
TEST_F(ServiceNoteSheetTest, TheCameraTakesThePhotoAndIsGreyedOnlyWhereThePlatformHasNone) {
  for (const bool camera : {true, false}) {
    SCOPED_TRACE(camera ? "a camera" : "no camera");
    // Set before open(), so each pass gets a sheet opened under its own setting.
    photos_->camera = camera;
    open();
    ASSERT_TRUE(shows("note-camera"));
    ASSERT_TRUE(shows("note-gallery"));
    EXPECT_EQ(findByName(*app_, "note-camera")->get_sensitive(), camera);
    if (camera) {
      EXPECT_EQ(findByName(*app_, "note-no-camera"), nullptr);
      expectLaidOut("camera and gallery");
      // Wider than the 1200 limit: 1600x900 scaled by 0.75 is 1200x675, so the width check below
      // shows that the picture was really reduced.
      photos_->willPick(picture(1600, 900, "shot.png"));
      clickOn("note-camera");
      ASSERT_TRUE(waitFor([&] { return sheet().photoPath().has_value(); }));
      EXPECT_EQ(photos_->requests.back().source, ImageSource::camera);
      EXPECT_EQ(photos_->requests.back().quality, 85);
      EXPECT_EQ(photos_->requests.back().maxWidth, 1200);
      EXPECT_EQ(imageSize(*sheet().photoPath()).width, 1200);
      expectLaidOut("a photo from the camera");
    } else {
      EXPECT_EQ(labelText("note-no-camera"), "No camera on this terminal.");
      expectLaidOut("no camera");
      // This pass has no photo, so it needs text for the save to be accepted.
      type("Skin calm after the peel");
    }
    clickOn("note-save");
    ASSERT_TRUE(waitFor([&] { return closed->has_value(); }));
  }
  // Both passes left a row. The camera note has an empty body and sorts first, so the value
  // compared is that row's, and 1 means it has a photo path.
  EXPECT_EQ(text("SELECT IFNULL(photo_path, '-') <> '-' FROM service_notes ORDER BY body"),
            "1");
  EXPECT_EQ(text("SELECT COUNT(*) FROM service_notes"), "2");
}

TEST_F(ServiceNoteSheetTest, AGalleryPhotoIsKeptAsAJpegThatFitsAndAFailedPickKeepsTheLastOne) {
  photos_->camera = false;
  open();

  // Height is the side that limits this one: 1500x2000 scaled by 0.6 is 900x1200.
  const std::string first = photoFrom(picture(1500, 2000, "tall.png"));
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(dir_.path()) / "service_notes");
  EXPECT_EQ(fs::path(first).extension(), ".jpg");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(fs::path(first).filename().string().rfind("service_note_", 0), 0u);
  const ImageSize size = imageSize(first);
  EXPECT_LE(size.width, 1200);
  EXPECT_EQ(size.height, 1200);
  EXPECT_EQ(photos_->requests.back().maxHeight, 1200);
  EXPECT_TRUE(shows("note-photo"));
  expectLaidOut("with a photo");

  // A failed pick says so and changes nothing.
  clickOn("note-photo-remove");
  ASSERT_TRUE(shows("note-gallery"));
  photos_->willFail();
  clickOn("note-gallery");
  EXPECT_TRUE(waitFor([&] { return toast() == "Could not capture photo"; })) << toast();
  EXPECT_FALSE(sheet().photoPath());

  // Removing the photo and taking another leaves both files; the note names the new one.
  const std::string second = photoFrom(picture(800, 600, "wide.png"));
  EXPECT_NE(second, first);
  // The listing is sorted by path, so this also needs the later photo's name to sort after the
  // earlier one's. Exactly two files means the failed pick left nothing behind.
  EXPECT_EQ(notePhotos(), (std::vector<std::string>{first, second}));
  clickOn("note-save");
  ASSERT_TRUE(waitFor([&] { return closed->has_value(); }));
  EXPECT_EQ(text("SELECT photo_path FROM service_notes"), second);
}

TEST_F(ServiceNoteSheetTest, TheFollowUpDayIsPickedWithinAYearAndStoredAsLocalMidnight) {
  // Set before the sheet opens and held to the end of the test, so the picker's days and the
  // expected midnight are worked out in the same zone.
  testing::LocalZone zone("Asia/Yangon");
  // The fake clock reads 2027-01-15 14:30 here.
  open();
  EXPECT_EQ(labelText("note-follow-up-text"), "Set follow-up date (optional)");
  clickOn("note-follow-up");
  ASSERT_TRUE(shows("date-picker"));
  EXPECT_EQ(labelText("date-month"), "January 2027");
  // A day with no button in the month shown counts as not selected.
  auto selected = [&](const std::string& day) {
    auto* button = findByName(*app_, "date-day-" + day);
    return button != nullptr && button->get_style_context()->has_class("selected");
  };
  EXPECT_TRUE(selected("2027-01-29"));  // two weeks ahead
  EXPECT_FALSE(sensitive("date-day-2027-01-14"));
  EXPECT_TRUE(sensitive("date-day-2027-01-15"));
  // The month shown already holds the earliest day allowed, today.
  EXPECT_FALSE(sensitive("date-prev"));
  expectLaidOut("follow-up picker");
  // Paged on from the month it opens on (its chosen day drawn bold, "Previous" disabled) through
  // months of every name and length: the arrows and the dialog's buttons never move.
  for (int i = 0; i < 12; ++i) {
    // Looked up again on every turn, so no reference is carried over from one month to the next.
    Gtk::Widget& next = *findByName(*app_, "date-next");
    testing::expectStillAround(next, "paged to the month " + std::to_string(i + 1) + " after",
                               [&next] { testing::pointerTap(next); });
  }
  EXPECT_EQ(labelText("date-month"), "January 2028");
  // The last day allowed is the same date one year on; the day after it is disabled, and so is the
  // next month.
  EXPECT_TRUE(sensitive("date-day-2028-01-15"));
  EXPECT_FALSE(sensitive("date-day-2028-01-16"));
  EXPECT_FALSE(sensitive("date-next"));
  // Ten months back from January 2028 is March 2027.
  for (int i = 0; i < 10; ++i) clickOn("date-prev");
  Gtk::Widget& day = *findByName(*app_, "date-day-2027-03-05");
  testing::expectStillAround(day, "chose 5 March", [&day] { testing::pointerTap(day); });
  clickOn("dialog-action-ok");
  ASSERT_TRUE(waitFor([&] { return labelText("note-follow-up-text") == "5/3/2027"; }));

  // Opened again on the chosen day; dismissed, nothing changes.
  clickOn("note-follow-up");
  ASSERT_TRUE(shows("date-picker"));
  EXPECT_EQ(labelText("date-month"), "March 2027");
  EXPECT_TRUE(selected("2027-03-05"));
  clickOn("dialog-action-cancel");
  ASSERT_TRUE(gone("date-picker"));
  EXPECT_EQ(labelText("note-follow-up-text"), "5/3/2027");

  // A failing insert keeps everything for another try.
  exec(
      "CREATE TRIGGER fail_note BEFORE INSERT ON service_notes "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  type("Check the shoulder");
  const std::string photo = photoFrom(picture(100, 100, "p.png"));
  clickOn("note-save");
  // Only the start of the message is fixed; the database's own error text follows it and is looked
  // for separately.
  ASSERT_TRUE(waitFor([&] { return toast().raw().rfind("Failed to save note: ", 0) == 0; }))
      << toast();
  EXPECT_NE(toast().raw().find("disk full"), std::string::npos);
  EXPECT_EQ(sheet().photoPath(), photo);
  EXPECT_EQ(labelText("note-follow-up-text"), "5/3/2027");
  EXPECT_EQ(findAs<Gtk::TextView>(*app_, "note-text")->get_buffer()->get_text(),
            "Check the shoulder");
  expectLaidOut("save failed");

  exec("DROP TRIGGER fail_note");
  // Nothing is entered again before this press, so the row can only come from what the sheet kept
  // after the failure.
  clickOn("note-save");
  ASSERT_TRUE(waitFor([&] { return closed->has_value(); }));
  // Yangon is 6:30 ahead of UTC, so midnight on 5 March there is 17:30 UTC on 4 March.
  EXPECT_EQ(text("SELECT follow_up_date FROM service_notes"),
            std::to_string(DateTime::local(2027, 3, 5).unixSeconds()));
}

// Staff who take the proposed day, or change their mind, press OK or Cancel as soon as the picker
// is there: it lies clear of the row that opened it, and each press is taken.
TEST_F(ServiceNoteSheetTest, TheFollowUpPickersOkAndCancelTakeAPressRightAfterItOpened) {
  testing::LocalZone zone("Asia/Yangon");  // the fake clock reads 2027-01-15 here
  open();
  Gtk::Widget& window = *app_->get_toplevel();
  // Measured once, before any picker opens, and used for every round.
  const Gdk::Rectangle row = spotOf("note-follow-up", window);
  // At the row's text, as staff read it.
  const Gdk::Rectangle atText(row.get_x() + 100, row.get_y() + row.get_height() / 2 - 1, 2, 2);
  using std::chrono::milliseconds;
  for (const char* action : {"cancel", "ok"}) {
    for (const milliseconds gap : {milliseconds(400), milliseconds(500), milliseconds(800)}) {
      SCOPED_TRACE(std::string(action) + " " + std::to_string(gap.count()) + " ms");
      moveOn();
      testing::pressAt(window, atText, "the follow-up row");
      ASSERT_TRUE(shows("date-picker"));
      // The picker needs a frame to be laid out before its button can be measured.
      testing::waitNextFrame(*app_);
      const Gdk::Rectangle button = spotOf(std::string("dialog-action-") + action, window);
      EXPECT_FALSE(button.intersects(row)) << "the picker's " << action << " lies on the row";
      if (gap == milliseconds(500)) expectLaidOut(std::string("picker opened, ") + action);
      // The gap passes on the fake clock, so the test doesn't wait it out in real time.
      clock_->advance(gap);
      testing::pump();
      testing::pressAt(window, button, action);
      EXPECT_TRUE(gone("date-picker"));
      EXPECT_EQ(labelText("note-follow-up-text"), std::string(action) == "ok"
                                                      ? "29/1/2027"
                                                      : "Set follow-up date (optional)");
      // Puts the row back to unset, so the next round starts from the same text and the same
      // proposed day.
      if (std::string(action) == "ok") clickOn("note-follow-up-clear");
    }
  }
}

TEST_F(ServiceNoteSheetTest, AClearedFollowUpStoresNullAndASaveOutlivesTheSheet) {
  open();
  clickOn("note-follow-up");
  ASSERT_TRUE(shows("date-picker"));
  // OK without choosing a day takes the proposed one, which gives the clear button something to
  // remove.
  clickOn("dialog-action-ok");
  ASSERT_TRUE(shows("note-follow-up-clear"));
  clickOn("note-follow-up-clear");
  EXPECT_EQ(labelText("note-follow-up-text"), "Set follow-up date (optional)");
  type("Quick note");
  // The sheet goes before the row is written: nothing runs between the press and the close.
  findAs<Gtk::Button>(*app_, "note-save")->clicked();
  // Closes the sheet with no result, as a dismissal would, while the save has only been started.
  dynamic_cast<OverlayHost&>(*app_).closeTop(std::nullopt);
  EXPECT_TRUE(waitFor([&] { return text("SELECT COUNT(*) FROM service_notes") == "1"; }));
  // A cleared day is stored as NULL, not as zero or an empty text.
  EXPECT_EQ(text("SELECT IFNULL(follow_up_date, 'null') FROM service_notes"), "null");
}

}  // namespace
}  // namespace morvane
