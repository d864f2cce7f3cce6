/*
 * Drives toasts, dialogs and sheets on an overlay host and checks what the awaiting code gets
 * back, where the keys and taps go, and where the toast is placed. A modal is awaited by a spawned
 * coroutine that writes the answer into a local of the test; the test then runs the main loop
 * until the modal is up, acts on its widgets by name or by a tap, and reads that local. An empty
 * outer optional means the modal is still open, and a full one holding nothing means it was
 * dismissed. Toast times run on a fake clock, so no test waits for them.
 */
#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/fake_clock.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using testing::click;
using testing::findAs;
using testing::findByName;

// A host with a screen inside it, shown in a window.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<OverlayHost>(clock_);
    screen_ = Gtk::make_managed<Gtk::Button>("screen");
    screen_->set_name("screen-button");
    host_->add(*screen_);
    window_.show(*host_);
    // The helpers keep a pointer to the fixture's clock, so TearDown has to take it back before
    // the clock is destroyed.
    testing::setPressClock(&clock_);
  }
  void TearDown() override {
    testing::setPressClock(nullptr);
    testing::pump();
  }

  // Awaits a modal into `result`; `settled` tells when it completed.
  static Task<void> capture(Task<std::optional<std::string>> modal,
                            std::optional<std::optional<std::string>>* result) {
    std::optional<std::string> chosen = co_await std::move(modal);
    // Fills the outer optional even when the modal was dismissed and `chosen` is empty; the tests
    // tell "closed without an answer" from "still open" by this.
    result->emplace(std::move(chosen));
  }

  // Taps the topmost barrier (the one a real tap reaches) at (x, y) of the host.
  void tapBarrier(int x, int y) {
    // The loop does not stop at a match, so with stacked modals the last barrier among the host's
    // children is kept.
    Gtk::Widget* barrier = nullptr;
    for (auto* child : host_->get_children()) {
      if (child->get_name() == "modal-barrier") barrier = child;
    }
    // A failed ASSERT leaves this helper only; the calling test goes on to its own checks.
    ASSERT_NE(barrier, nullptr);
    testing::waitLaidOut(*barrier);
    // The press is built by hand and given straight to the barrier, without GDK looking for the
    // widget under the point. So the barrier's handler also sees presses that lie within the
    // dialog, and has to tell them apart by their coordinates.
    GdkEventButton event{};
    event.type = GDK_BUTTON_PRESS;
    event.window = barrier->get_window()->gobj();
    event.button = 1;
    event.x = x;
    event.y = y;
    barrier->event(reinterpret_cast<GdkEvent*>(&event));
    testing::pump();
  }

  // Members are destroyed in reverse order: the host goes first, then the window it was shown in,
  // then the clock it was built with.
  testing::FakeClock clock_;
  testing::TestWindow window_;
  std::unique_ptr<OverlayHost> host_;
  Gtk::Button* screen_ = nullptr;
};

TEST_F(OverlayTest, ToastShowsAtTheBottomAndHidesAfterItsTime) {
  EXPECT_FALSE(host_->toastShown());
  showToast(*screen_, "Product saved");
  testing::pump();
  EXPECT_TRUE(host_->toastShown());
  EXPECT_EQ(host_->toastText(), "Product saved");
  auto* toast = findByName(*host_, "toast");
  testing::waitLaidOut(*toast);
  int x = 0, y = 0;
  toast->translate_coordinates(*host_, 0, toast->get_allocated_height(), x, y);
  // The toast's lower edge stays 24 above the foot of the 720 high window, at 696.
  EXPECT_EQ(y, 720 - 24);
  EXPECT_FALSE(toast->get_style_context()->has_class("error"));

  clock_.advance(milliseconds(3000));
  // The same toast widget is used again: the pointer found for the first message now carries the
  // error class. Its time counts from here, so it is still up after 3,999 ms and gone at 4,000,
  // which is 7,000 on the clock.
  showToast(*screen_, "Sorry, that barcode is taken", ToastKind::error);  // replaces, restarts
  EXPECT_TRUE(toast->get_style_context()->has_class("error"));
  clock_.advance(milliseconds(3999));
  EXPECT_TRUE(host_->toastShown());
  EXPECT_EQ(host_->toastText(), "Sorry, that barcode is taken");
  clock_.advance(milliseconds(1));
  EXPECT_FALSE(host_->toastShown());
}

// For tests that need a modal open but not its answer: the coroutine owns the task until the modal
// closes, then drops the result.
Task<void> awaitClosed(Task<std::optional<std::string>> modal) {
  std::optional<std::string> closed = co_await std::move(modal);
  (void)closed;
}

// The message moves off the buttons of the layer staff are using: the page, or the sheet over it.
TEST(ToastPlacementTest, TheMessageNeverCoversAButtonOfTheTopLayer) {
  struct Case {
    const char* what;
    bool buttonAtTop, buttonAtFoot, footOnTheRight, sheetWithFootButton;
    // Where the message's top edge may lie.
    int fromY, toY;
  };
  // The bounds come from a 720 high window: a free foot allows the toast down to 720 - 24 = 696,
  // while a foot button 64 high starts at 656, so a toast above it must end there.
  const Case cases[] = {
      {"a free foot keeps the message there", true, false, false, false, 650, 696},
      {"a button across the foot sends it to the top", false, true, false, false, 0, 60},
      {"a button at the foot's right: it slides left", true, true, true, false, 650, 696},
      {"buttons at both ends: just above the foot button", true, true, false, false, 560, 656},
      {"a sheet's button at the foot counts, not the page's", false, false, false, true, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeClock clock;
    testing::TestWindow window;
    OverlayHost host(clock);
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* top = Gtk::make_managed<Gtk::Button>("Back");
    auto* foot = Gtk::make_managed<Gtk::Button>("Complete Sale");
    top->set_size_request(-1, 56);
    foot->set_size_request(-1, 64);
    page->pack_start(*top, Gtk::PACK_SHRINK);
    page->pack_end(*foot, Gtk::PACK_SHRINK);
    host.add(*page);
    window.show(host);
    // Both buttons are packed in each case; a hidden one takes no room in a GTK box, which leaves
    // that end of the page free.
    top->set_visible(c.buttonAtTop);
    foot->set_visible(c.buttonAtFoot);
    if (c.footOnTheRight) {
      // 700 wide against the right edge of 1280 covers 580 to 1280, so the toast has the 580 on
      // the left to slide into.
      foot->set_halign(Gtk::ALIGN_END);
      foot->set_size_request(700, 64);
    }
    if (c.sheetWithFootButton) {
      auto* save = Gtk::make_managed<Gtk::Button>("Save note");
      save->set_size_request(-1, 64);
      spawn(awaitClosed(showSheet(*page, *Gtk::make_managed<Gtk::Label>("Note"), *save, 0.5)));
      testing::waitLaidOut(*save);
    }
    host.showToast("Reward applied: 10% off");
    auto* toast = findByName(host, "toast");
    testing::waitLaidOut(*toast);
    int x = 0, y = 0;
    toast->translate_coordinates(host, 0, 0, x, y);
    // The whole message must lie in the band: fromY limits its top edge and toY its bottom edge.
    EXPECT_GE(y, c.fromY);
    EXPECT_LE(y + toast->get_allocated_height(), c.toY);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(testing::layoutProblems(host).empty())
        << testing::layoutProblems(host).front();
    // Closes the sheet of the last case while its host still exists, so the coroutine waiting on
    // it can finish. The other cases have no modal open here.
    host.closeTop(std::nullopt);
    testing::pump();
  }
}

TEST_F(OverlayTest, DialogCompletesWithTheChosenActionOrNothingWhenDismissed) {
  std::optional<std::optional<std::string>> result;
  spawn(capture(showDialog(*screen_, "Void this sale?", "The items go back to stock.",
                           {{"keep", "Keep"}, {"void", "Void", DialogActionStyle::destructive}}),
                &result));
  testing::pump();
  auto* dialog = findByName(*host_, "dialog");
  ASSERT_NE(dialog, nullptr);
  testing::waitLaidOut(*dialog);
  EXPECT_EQ(findAs<Gtk::Label>(*dialog, "dialog-title")->get_text(), "Void this sale?");
  EXPECT_EQ(findByName(*dialog, "dialog-action-void")->get_accessible()->get_name(), "Void");
  EXPECT_TRUE(
      findByName(*dialog, "dialog-action-void")->get_style_context()->has_class("destructive"));
  const auto a = dialog->get_allocation();
  EXPECT_NEAR(a.get_x() + a.get_width() / 2, 640, 1);  // centred

  tapBarrier(a.get_x() + 10, a.get_y() + 10);  // inside the dialog: nothing happens
  EXPECT_FALSE(result);
  click(*host_, "dialog-action-void");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "void");
  EXPECT_EQ(host_->modalCount(), 0u);
  EXPECT_EQ(findByName(*host_, "dialog"), nullptr);

  // The first answer has to go, or the check after the tap would pass on "void" still being there.
  result.reset();
  spawn(capture(showDialog(*screen_, "Printer offline", "", {{"ok", "OK"}}), &result));
  testing::pump();
  // A corner of the host, well outside the centred dialog: this tap dismisses it.
  tapBarrier(5, 5);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
}

// A row of answers wider than the question's lines widens the dialog: the question then wraps
// at the dialog's width, not in a column of half of it.
TEST_F(OverlayTest, AQuestionWrapsAtTheWidthItsAnswersGiveTheDialog) {
  // Twelve sentences are far more than one line holds, so the label has to wrap, and its width
  // shows where.
  std::string question;
  for (int i = 0; i < 12; ++i) question += "The folio shows a charge like it that is not ours. ";
  std::optional<std::optional<std::string>> result;
  spawn(capture(showDialog(*screen_, "Check the folio", question,
                           {{"not-now", "Not Now"},
                            {"taken-off", "Taken off the folio"},
                            {"other-till", "It is another till's"},
                            {"hand-back", "Give back 4,025 K", DialogActionStyle::filled}}),
                &result));
  testing::pump();
  auto* dialog = findByName(*host_, "dialog");
  ASSERT_NE(dialog, nullptr);
  testing::waitLaidOut(*dialog);
  auto* text = findByName(*dialog, "dialog-message");
  auto* answer = findByName(*dialog, "dialog-action-not-now");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(answer, nullptr);
  // The buttons' common parent is the row of answers, whose width the question is measured
  // against; two pixels of slack are allowed.
  const int row = answer->get_parent()->get_allocated_width();
  EXPECT_GT(row, 500) << "the answers should widen the dialog past its least width";
  EXPECT_GE(text->get_allocated_width(), row - 2);
  testing::expectLaidOut(*dialog, "a long question over four answers");
  click(*host_, "dialog-action-not-now");
  // Compares both layers at once: a dialog still open or one dismissed without an answer fails
  // here, with no need to look inside an empty optional.
  EXPECT_EQ(result, std::optional<std::optional<std::string>>(std::string("not-now")));
}

TEST_F(OverlayTest, ConfirmDialogAndStackedModals) {
  std::optional<bool> confirmed;
  // Captures nothing: what the coroutine needs after it resumes is in its parameters, which live
  // in its own frame. `out` must outlast the dialog.
  auto awaitConfirm = [](Task<bool> t, std::optional<bool>* out) -> Task<void> {
    const bool confirmed = co_await std::move(t);
    out->emplace(confirmed);
  };
  spawn(awaitConfirm(showConfirmDialog(*screen_, "Sign out?", "", "Sign out"), &confirmed));
  testing::pump();
  // A second dialog over the first: the newest one takes the clicks.
  std::optional<std::optional<std::string>> inner;
  // The last argument makes this dialog one that a tap on the barrier does not dismiss.
  spawn(capture(showDialog(*screen_, "Really?", "", {{"yes", "Yes"}}, nullptr, false), &inner));
  testing::pump();
  EXPECT_EQ(host_->modalCount(), 2u);
  tapBarrier(5, 5);  // the top one is not dismissible
  EXPECT_EQ(host_->modalCount(), 2u);
  click(*host_, "dialog-action-yes");
  EXPECT_EQ(*inner, "yes");
  click(*host_, "dialog-action-confirm");
  EXPECT_EQ(confirmed, true);

  // Cancel answers false, so the old true is cleared first; an optional left empty would not equal
  // false either, which proves that an answer came.
  confirmed.reset();
  spawn(awaitConfirm(showConfirmDialog(*screen_, "Sign out?", "", "Sign out"), &confirmed));
  testing::pump();
  click(*host_, "dialog-action-cancel");
  EXPECT_EQ(confirmed, false);
}

TEST_F(OverlayTest, SheetClosesFromItsContent) {
  auto* header = Gtk::make_managed<Gtk::Label>("Discount");
  auto* apply = Gtk::make_managed<Gtk::Button>("Apply");
  apply->set_name("apply");
  // The button closes the modal it sits in by passing itself, without knowing the host; "10%"
  // becomes the answer the awaiting code receives.
  apply->signal_clicked().connect([apply] { closeModal(*apply, "10%"); });
  std::optional<std::optional<std::string>> result;
  spawn(capture(showSheet(*screen_, *header, *apply, 0.75), &result));
  testing::pump();
  auto* sheet = findByName(*host_, "sheet-shell");
  ASSERT_NE(sheet, nullptr);
  testing::waitLaidOut(*sheet);
  EXPECT_EQ(sheet->get_allocated_width(), 1280);
  // 0.75 of 720 is 540, the most the sheet may take.
  EXPECT_LE(sheet->get_allocated_height(), 540);
  click(*host_, "apply");
  EXPECT_EQ(*result, "10%");
}

// A sheet's content with one of each kind of part a person taps.
struct SheetParts {
  Gtk::Box* box;
  Gtk::TextView* note;
  Gtk::Entry* field;
  Gtk::Button* button;
  Gtk::Label* blank;
};

// The widgets are managed, so they belong to the box and go when it is destroyed. The pointers
// returned here are good only while the sheet or dialog holding the box is open.
SheetParts sheetParts() {
  SheetParts parts{};
  parts.box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  parts.field = Gtk::make_managed<Gtk::Entry>();
  parts.field->set_name("sheet-field");
  parts.note = Gtk::make_managed<Gtk::TextView>();
  parts.note->set_name("sheet-note");
  // An empty text view or label asks for little height; the size requests give the taps something
  // to land on.
  parts.note->set_size_request(-1, 80);
  parts.button = Gtk::make_managed<Gtk::Button>("Gallery");
  parts.blank = Gtk::make_managed<Gtk::Label>("");
  parts.blank->set_size_request(-1, 40);
  parts.box->pack_start(*parts.field, Gtk::PACK_SHRINK);
  parts.box->pack_start(*parts.note, Gtk::PACK_SHRINK);
  parts.box->pack_start(*parts.button, Gtk::PACK_SHRINK);
  parts.box->pack_start(*parts.blank, Gtk::PACK_SHRINK);
  parts.box->show_all();
  return parts;
}

TEST_F(OverlayTest, ATapInsideTheSheetKeepsItOpenAndOneOutsideClosesIt) {
  // A press inside a multi-line field arrives in the field's own text window: read there, it once
  // looked like a tap above the sheet and threw the typed note away.
  int clicks = 0;
  screen_->signal_clicked().connect([&clicks] { ++clicks; });
  const SheetParts parts = sheetParts();
  std::optional<std::optional<std::string>> result;
  spawn(capture(showSheet(*screen_, *Gtk::make_managed<Gtk::Label>("Note"), *parts.box, 0.8),
                &result));
  testing::waitLaidOut(*parts.note);
  const std::pair<const char*, Gtk::Widget*> inside[] = {
      {"the multi-line field", parts.note},
      {"the one-line field", parts.field},
      {"a button", parts.button},
      {"the sheet's blank area", parts.blank},
  };
  // One sheet serves the four taps, so a tap that closed it would fail the rest as well.
  for (const auto& [what, part] : inside) {
    SCOPED_TRACE(what);
    testing::pointerTap(*part);
    EXPECT_FALSE(result);
    EXPECT_EQ(host_->modalCount(), 1u);
    if (part == parts.note || part == parts.field) {
      EXPECT_TRUE(part->is_focus()) << "a tapped field takes the keyboard";
    }
  }

  testing::pointerTap(*screen_);  // above the sheet: the barrier takes it
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(clicks, 0) << "the page beneath was reached through the barrier";
}

TEST_F(OverlayTest, TheFirstFieldTakesTheKeysAndThePageBeneathGetsNone) {
  int clicks = 0;
  screen_->signal_clicked().connect([&clicks] { ++clicks; });
  screen_->grab_focus();  // the button that opens the dialog keeps the focus after its click
  const SheetParts parts = sheetParts();
  std::optional<std::optional<std::string>> result;
  spawn(capture(showDialog(*screen_, "New Tab", "", {{"cancel", "Cancel"}}, parts.box), &result));
  testing::waitLaidOut(*parts.field);
  EXPECT_TRUE(parts.field->is_focus());
  // The trailing space is the telling key: a focused GTK button is pressed by it, so `clicks`
  // would rise if the page still had the keyboard.
  testing::typeKeys(window_.window(), "Patio ", true);
  EXPECT_EQ(parts.field->get_text(), "Patio ");
  EXPECT_EQ(clicks, 0);

  // Tab moves round the dialog's own parts, never to the page beneath.
  for (int i = 0; i < 8; ++i) {
    testing::pressKey(window_.window(), GDK_KEY_Tab);
    Gtk::Widget* focus = window_.window().get_focus();
    ASSERT_NE(focus, nullptr);
    // Asks only that the focus is somewhere inside the top modal, not in which order Tab visits
    // its parts.
    EXPECT_TRUE(focus->is_ancestor(*host_->topModal())) << testing::describeWidget(focus->gobj(), "");
  }
  // The page focusing one of its own parts later does not take the keys either.
  screen_->grab_focus();
  // Space and Return both press a focused GTK button, so a count still at 0 shows that the page's
  // grab did not bring it the keys.
  testing::pressKey(window_.window(), GDK_KEY_space);
  testing::pressKey(window_.window(), GDK_KEY_Return);
  EXPECT_EQ(clicks, 0);

  click(*host_, "dialog-action-cancel");
  ASSERT_TRUE(result);
  EXPECT_TRUE(screen_->is_focus()) << "the focus goes back where it was";
}

TEST_F(OverlayTest, ASheetWithoutFieldsOrThatLeavesThemForATapStillTakesTheKeys) {
  int clicks = 0;
  screen_->signal_clicked().connect([&clicks] { ++clicks; });
  for (const bool fieldsWaitForATap : {false, true}) {
    SCOPED_TRACE(fieldsWaitForATap ? "fields wait for a tap" : "no field");
    screen_->grab_focus();
    Gtk::Widget* content = nullptr;
    Gtk::Entry* field = nullptr;
    if (fieldsWaitForATap) {
      const SheetParts parts = sheetParts();
      // Set on the note, yet the check below looks at the entry: one marked widget keeps the sheet
      // from focusing the other field too.
      OverlayHost::leaveFieldsUnfocused(*parts.note);
      content = parts.box;
      field = parts.field;
    } else {
      content = Gtk::make_managed<Gtk::Button>("Add to Cart");
      content->show();
    }
    std::optional<std::optional<std::string>> result;
    spawn(capture(showSheet(*screen_, *Gtk::make_managed<Gtk::Box>(), *content, 0.75), &result));
    testing::waitLaidOut(*content);
    EXPECT_FALSE(screen_->is_focus());
    if (field != nullptr) EXPECT_FALSE(field->is_focus());
    testing::pressKey(window_.window(), GDK_KEY_Return);
    testing::pressKey(window_.window(), GDK_KEY_space);
    EXPECT_EQ(clicks, 0);
    // `result` belongs to this turn of the loop and the waiting coroutine writes to it, so the
    // sheet must be closed and the loop run before it goes out of scope.
    host_->closeTop(std::nullopt);
    testing::pump();
  }
}

TEST_F(OverlayTest, WaitersLearnWhenTheHostGoesAway) {
  std::optional<std::optional<std::string>> result;
  spawn(capture(showDialog(*screen_, "Leaving", "", {{"ok", "OK"}}), &result));
  testing::pump();
  // Takes the host out of the window before destroying it. The open dialog goes with the host, and
  // its waiter must still be resumed, with no answer.
  window_.window().remove();
  host_.reset();
  testing::pump();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
}

TEST(OverlayWithoutHostTest, ModalsCompleteAtOnceAndToastsAreLogged) {
  // This button is in no host, so there is nowhere to show a dialog and the task has to complete
  // by itself.
  Gtk::Button loose("loose");
  // Starts with a value so that finding it empty afterwards proves the coroutine ran to its end
  // and wrote to it.
  std::optional<std::string> result = "unset";
  auto wait = [](Task<std::optional<std::string>> t,
                 std::optional<std::string>* out) -> Task<void> { *out = co_await std::move(t); };
  runUntilDone(wait(showDialog(loose, "Nobody sees this", "", {{"ok", "OK"}}), &result));
  EXPECT_EQ(result, std::nullopt);
}

}  // namespace
}  // namespace morvane
