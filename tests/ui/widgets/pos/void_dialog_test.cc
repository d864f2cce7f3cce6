// The void dialog shown in the running app: its steps by role, the manager's PIN and its lock,
// the reason it hands over and how it reports the void action's outcome.
#include "app/ui/widgets/pos/void_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/providers/auth/sign_in_providers.h"
#include "tests/support/started_task.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;
using testing::StartedTask;
using testing::waitNextFrame;

// One run of the void action as the dialog made it. An absent pin means that no PIN step was
// passed, which is not the same as an empty string.
struct Call {
  std::string reason;
  std::optional<std::string> pin;
};

// Signs in and adds three users with different PINs, so a test can pick who approves by the digits
// it types: boss is an active manager, gone a manager no longer active, till an active cashier.
class VoidDialogTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    signIn();
    addUser("boss", "manager", "4321", true);
    addUser("gone", "manager", "5555", false);
    addUser("till", "cashier", "1111", true);
  }
  // Shows the dialog; the void action records its call and answers with `answer`.
  std::unique_ptr<StartedTask<bool>> show(std::optional<std::string> role,
                                          std::function<bool()> answer = [] { return true; }) {
    // The action captures the fixture and its own copy of answer. The fixture outlives each task,
    // since the tasks are locals of the test bodies.
    VoidDialog::VoidAction action = [this, answer](std::string reason,
                                                   std::optional<std::string> pin) {
      // Recorded before answer runs, so a void that fails or throws still counts as a call.
      calls.push_back({reason, pin});
      return respond(answer);
    };
    auto task = std::make_unique<StartedTask<bool>>(VoidDialog::show(
        screen(), std::move(role), std::move(action),
        container_.read(managerAuthorizerProvider)));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function returning the task.
    EXPECT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    return task;
  }
  // Takes answer by value so that the coroutine frame owns it and does not lean on the captures of
  // the calling lambda. An exception from answer is raised inside the coroutine, as it would be in
  // a real void action.
  static Task<bool> respond(std::function<bool()> answer) { co_return answer(); }
  VoidDialog* dialog() { return findAs<VoidDialog>(*app_, "void-dialog"); }
  std::string title() { return labelText("void-title"); }
  bool sensitive(const char* name) { return findByName(*app_, name)->get_sensitive(); }
  void typePin(const std::string& pin) {
    // Each digit picks a key by its name: '4' clicks pin-key-4.
    for (char digit : pin) clickOn(std::string("pin-key-") + digit);
  }
  std::string pinError() { return labelText("manager-pin-error"); }
  // Counts the digits the PIN entry holds, not anything drawn. It dereferences the entry, so call
  // it only while the PIN step exists.
  std::size_t dots() {
    return findAs<ManagerPinEntry>(*app_, "manager-pin-entry")->digits().size();
  }
  // Needs a dialog shown for a role that must ask for a PIN. The assertion leaves only this
  // helper, so the calling test runs on after a failure here.
  void toPinStep() {
    clickOn("void-reason-1");
    clickOn("void-next");
    ASSERT_EQ(title(), "Manager Authorization Required");
  }

  std::vector<Call> calls;
};

// An unknown role, an empty one and a missing one are all treated like a cashier: the PIN is asked
// unless the role is one of the three named ones.
TEST_F(VoidDialogTest, OnlyTheApprovingRolesSkipTheManagersPin) {
  const struct {
    std::optional<std::string> role;
    bool asksPin;
  } cases[] = {{"manager", false}, {"admin", false}, {"owner", false},  {"cashier", true},
               {"waiter", true},   {"staff", true},  {"", true},         {std::nullopt, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role.value_or("(no role)"));
    auto task = show(c.role);
    EXPECT_EQ(title(), "Void Transaction");
    // Checked on each pass, so a reason chosen in the previous dialog must not carry over.
    EXPECT_FALSE(sensitive("void-next"));
    clickOn("void-reason-2");
    clickOn("void-next");
    EXPECT_EQ(title(), c.asksPin ? "Manager Authorization Required" : "Confirm Void");
    // The pass leaves by whichever way its step offers, the close button or the confirmation's
    // cancel. Both must end the task with false and without a call.
    clickOn(c.asksPin ? "void-close" : "void-confirm-cancel");
    ASSERT_TRUE(waitFor([&] { return task->done(); }));
    EXPECT_FALSE(task->get());
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(VoidDialogTest, AManagerVoidsWithoutAPinAndTheReasonIsHandedOver) {
  auto task = show("manager");
  clickOn("void-reason-0");
  clickOn("void-next");
  EXPECT_EQ(labelText("void-confirm-reason"), "Reason: Wrong order");
  clickOn("void-confirm");
  ASSERT_TRUE(waitFor([&] { return task->done(); }));
  EXPECT_TRUE(task->get());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].reason, "Wrong order");
  // Handed over as absent, so the action can tell that the role alone approved the void.
  EXPECT_EQ(calls[0].pin, std::nullopt);
}

// Blankness decides only whether Next is enabled. The text itself is not trimmed: "  x  " reaches
// the action with its two spaces on either side.
TEST_F(VoidDialogTest, OtherTakesTheTypedTextAsTypedAndBlankTextKeepsNextDisabled) {
  auto task = show("cashier");
  clickOn("void-reason-4");
  auto* other = findAs<Gtk::Entry>(*app_, "void-other-text");
  ASSERT_NE(other, nullptr);
  other->set_text("   ");
  EXPECT_FALSE(sensitive("void-next"));
  other->set_text("  x  ");
  EXPECT_TRUE(sensitive("void-next"));
  // Another reason empties the text; Other again starts blank.
  clickOn("void-reason-3");
  clickOn("void-reason-4");
  // Read through the pointer found earlier, so the entry must stay the same widget while the
  // reasons change.
  EXPECT_EQ(other->get_text(), "");
  other->set_text("  x  ");
  clickOn("void-next");
  typePin("4321");
  clickOn("void-authorize");
  ASSERT_TRUE(waitFor([&] { return title() == "Confirm Void"; }));
  clickOn("void-confirm");
  ASSERT_TRUE(waitFor([&] { return task->done(); }));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].reason, "  x  ");
  // The PIN that was authorized travels on to the action through the confirmation step.
  EXPECT_EQ(calls[0].pin, "4321");
}

// The reason field of Other has its room from the first frame: choosing Other, or another reason
// after it, moves no reason, button or field of the centred dialog.
TEST_F(VoidDialogTest, ChoosingOtherMovesNothingOfTheDialog) {
  auto task = show("cashier");
  Gtk::Widget& other = *findByName(*app_, "void-reason-4");
  Gtk::Widget& wrongOrder = *findByName(*app_, "void-reason-0");
  expectLaidOut("void reasons, nothing chosen");
  testing::expectStillAround(other, "Other chosen", [&] { clickOn("void-reason-4"); });
  EXPECT_TRUE(findByName(*app_, "void-other-text")->get_mapped());
  expectLaidOut("Other chosen, its reason field shown");
  testing::expectStillAround(wrongOrder, "another reason after Other",
                             [&] { clickOn("void-reason-0"); });
  // The entry is still found by name while hidden. Only its mapped state tells whether it is
  // shown.
  EXPECT_FALSE(findByName(*app_, "void-other-text")->get_mapped());
}

// Digits traced: 432, then 1 makes 4321 and the 9 is dropped; backspace leaves 432 and the next 9
// makes 4329, the first wrong PIN of the loop. Had the fifth digit replaced the fourth, the count
// of four alone would not show it.
TEST_F(VoidDialogTest, OnlyAnActiveManagersPinApprovesAndAFifthDigitIsIgnored) {
  auto task = show(std::nullopt);
  toPinStep();
  typePin("432");
  EXPECT_FALSE(sensitive("void-authorize"));
  typePin("19");  // the fifth digit changes nothing
  EXPECT_EQ(dots(), 4u);
  clickOn("pin-key-backspace");
  typePin("9");
  EXPECT_EQ(dots(), 4u);
  EXPECT_TRUE(sensitive("void-authorize"));
  for (const char* pin : {"4329", "1111", "5555"}) {  // nobody, a cashier, a manager gone
    // On the first pass 4329 is already entered. Later passes start from zero digits because a
    // refusal empties the entry. The three refusals stay below the five that bring the lock.
    if (dots() == 0) typePin(pin);
    clickOn("void-authorize");
    ASSERT_TRUE(waitFor([&] { return pinError() == "Invalid PIN"; })) << pin;
    EXPECT_EQ(dots(), 0u) << pin;
    EXPECT_EQ(title(), "Manager Authorization Required");
    // Back keeps the reason and clears the PIN step.
    clickOn("void-back");
    EXPECT_EQ(title(), "Void Transaction");
    EXPECT_TRUE(sensitive("void-next"));
    clickOn("void-next");
    EXPECT_EQ(labelText("manager-pin-error"), "");
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(VoidDialogTest, TheSixthWrongPinWithinThirtySecondsIsRefusedWithoutACheck) {
  auto task = show("cashier");
  toPinStep();
  for (int i = 0; i < 5; ++i) {
    typePin("9999");
    clickOn("void-authorize");
    // An error may still stand from the attempt before, so it is the emptied entry that shows this
    // attempt was answered. Submitting again earlier would mix two attempts.
    ASSERT_TRUE(waitFor([&] { return dots() == 0 && !pinError().empty(); }));
  }
  // Locked: the right PIN is refused too, until the lock has run.
  typePin("4321");
  clickOn("void-authorize");
  ASSERT_TRUE(waitFor([&] { return pinError() == "Too many wrong PINs. Try again in 30 seconds."; }));
  EXPECT_EQ(title(), "Manager Authorization Required");
  // Moving the clock by exactly the 30 seconds the message names must be enough to end the lock.
  clock_->advance(std::chrono::seconds(30));
  typePin("4321");
  clickOn("void-authorize");
  EXPECT_TRUE(waitFor([&] { return title() == "Confirm Void"; }));
}

// A small dialog at every step, whatever its title; a refusal beneath the keypad leaves the keys
// where the finger typing the next PIN expects them.
TEST_F(VoidDialogTest, EveryStepKeepsWithinItsWidthAndARefusalMovesNoKey) {
  auto task = show("cashier");
  auto width = [&] { return dialog()->get_allocated_width(); };
  auto keyAt = [&] { return spotOf("pin-key-5", *app_->get_toplevel()); };
  // GTK hands out sizes during a frame, so a width read before the next one could belong to the
  // previous step.
  waitNextFrame(*app_);
  EXPECT_LE(width(), 400) << "reasons";
  clickOn("void-reason-4");
  ASSERT_TRUE(shows("void-other-text"));
  waitNextFrame(*app_);
  EXPECT_LE(width(), 400) << "another reason";
  clickOn("void-reason-1");
  clickOn("void-next");
  ASSERT_TRUE(shows("pin-key-5"));
  waitNextFrame(*app_);
  EXPECT_LE(width(), 400) << "manager's PIN";
  const Gdk::Rectangle before = keyAt();
  // Five wrong PINs and then the locked answer: the sixth pass brings the longer message, which
  // must wrap within the width and still leave the keys at the same height.
  for (int i = 0; i < 6; ++i) {
    typePin("9999");
    clickOn("void-authorize");
    ASSERT_TRUE(waitFor([&] { return dots() == 0 && !pinError().empty(); }));
    waitNextFrame(*app_);
    EXPECT_EQ(keyAt().get_y(), before.get_y()) << pinError();
    EXPECT_LE(width(), 400) << pinError();
  }
  EXPECT_EQ(pinError(), "Too many wrong PINs. Try again in 30 seconds.");
  expectLaidOut("locked after wrong PINs");
  clock_->advance(std::chrono::seconds(30));
  typePin("4321");
  clickOn("void-authorize");
  ASSERT_TRUE(waitFor([&] { return title() == "Confirm Void"; }));
  waitNextFrame(*app_);
  EXPECT_LE(width(), 400) << "confirmation";
}

// A void can fail in two ways: an answer of false gives the fixed sentence, an exception gives its
// own text after "Error: ".
TEST_F(VoidDialogTest, AFailedVoidStaysOnTheConfirmationWithItsReason) {
  const struct {
    std::function<bool()> answer;
    const char* error;
  } cases[] = {
      {[] { return false; }, "Failed to void transaction. Please try again."},
      {[]() -> bool { throw std::runtime_error("database is locked"); },
       "Error: database is locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto task = show("owner", c.answer);
    clickOn("void-reason-0");
    clickOn("void-next");
    // The failure shows under the buttons and moves none of them from under the next tap.
    Gtk::Widget& confirm = *findByName(*app_, "void-confirm");
    // The assertion inside the lambda returns only from the lambda, so the error text is asserted
    // again after it to stop the test itself.
    testing::expectStillAround(*findByName(*app_, "void-title"), "the void failed", [&] {
      testing::pointerTap(confirm);
      ASSERT_TRUE(waitFor([&] { return labelText("void-error") == c.error; }));
    });
    ASSERT_EQ(labelText("void-error"), c.error);
    EXPECT_EQ(title(), "Confirm Void");
    // Confirm is enabled again so the void can be retried. The task stays open until the dialog is
    // closed, and then answers false.
    EXPECT_TRUE(sensitive("void-confirm"));
    expectLaidOut(std::string("a failed void: ") + c.error);
    EXPECT_FALSE(task->done());
    clickOn("void-close");
    ASSERT_TRUE(waitFor([&] { return task->done(); }));
    EXPECT_FALSE(task->get());
  }
}

}  // namespace
}  // namespace morvane
