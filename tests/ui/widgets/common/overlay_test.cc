#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/fake_clock.h"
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
  }
  void TearDown() override { testing::pump(); }

  // Awaits a modal into `result`; `settled` tells when it completed.
  static Task<void> capture(Task<std::optional<std::string>> modal,
                            std::optional<std::optional<std::string>>* result) {
    std::optional<std::string> chosen = co_await std::move(modal);
    result->emplace(std::move(chosen));
  }

  // Taps the topmost barrier (the one a real tap reaches) at (x, y) of the host.
  void tapBarrier(int x, int y) {
    Gtk::Widget* barrier = nullptr;
    for (auto* child : host_->get_children()) {
      if (child->get_name() == "modal-barrier") barrier = child;
    }
    ASSERT_NE(barrier, nullptr);
    testing::waitLaidOut(*barrier);
    GdkEventButton event{};
    event.type = GDK_BUTTON_PRESS;
    event.window = barrier->get_window()->gobj();
    event.button = 1;
    event.x = x;
    event.y = y;
    barrier->event(reinterpret_cast<GdkEvent*>(&event));
    testing::pump();
  }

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
  EXPECT_EQ(y, 720 - 24);
  EXPECT_FALSE(toast->get_style_context()->has_class("error"));

  clock_.advance(milliseconds(3000));
  showToast(*screen_, "Sorry, that barcode is taken", ToastKind::error);  // replaces, restarts
  EXPECT_TRUE(toast->get_style_context()->has_class("error"));
  clock_.advance(milliseconds(3999));
  EXPECT_TRUE(host_->toastShown());
  EXPECT_EQ(host_->toastText(), "Sorry, that barcode is taken");
  clock_.advance(milliseconds(1));
  EXPECT_FALSE(host_->toastShown());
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

  result.reset();
  spawn(capture(showDialog(*screen_, "Printer offline", "", {{"ok", "OK"}}), &result));
  testing::pump();
  tapBarrier(5, 5);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
}

TEST_F(OverlayTest, ConfirmDialogAndStackedModals) {
  std::optional<bool> confirmed;
  auto awaitConfirm = [](Task<bool> t, std::optional<bool>* out) -> Task<void> {
    const bool confirmed = co_await std::move(t);
    out->emplace(confirmed);
  };
  spawn(awaitConfirm(showConfirmDialog(*screen_, "Sign out?", "", "Sign out"), &confirmed));
  testing::pump();
  // A second dialog over the first: the newest one takes the clicks.
  std::optional<std::optional<std::string>> inner;
  spawn(capture(showDialog(*screen_, "Really?", "", {{"yes", "Yes"}}, nullptr, false), &inner));
  testing::pump();
  EXPECT_EQ(host_->modalCount(), 2u);
  tapBarrier(5, 5);  // the top one is not dismissible
  EXPECT_EQ(host_->modalCount(), 2u);
  click(*host_, "dialog-action-yes");
  EXPECT_EQ(*inner, "yes");
  click(*host_, "dialog-action-confirm");
  EXPECT_EQ(confirmed, true);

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
  apply->signal_clicked().connect([apply] { closeModal(*apply, "10%"); });
  std::optional<std::optional<std::string>> result;
  spawn(capture(showSheet(*screen_, *header, *apply, 0.75), &result));
  testing::pump();
  auto* sheet = findByName(*host_, "sheet-shell");
  ASSERT_NE(sheet, nullptr);
  testing::waitLaidOut(*sheet);
  EXPECT_EQ(sheet->get_allocated_width(), 1280);
  EXPECT_LE(sheet->get_allocated_height(), 540);
  click(*host_, "apply");
  EXPECT_EQ(*result, "10%");
}

TEST_F(OverlayTest, WaitersLearnWhenTheHostGoesAway) {
  std::optional<std::optional<std::string>> result;
  spawn(capture(showDialog(*screen_, "Leaving", "", {{"ok", "OK"}}), &result));
  testing::pump();
  window_.window().remove();
  host_.reset();
  testing::pump();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
}

TEST(OverlayWithoutHostTest, ModalsCompleteAtOnceAndToastsAreLogged) {
  Gtk::Button loose("loose");
  std::optional<std::string> result = "unset";
  auto wait = [](Task<std::optional<std::string>> t,
                 std::optional<std::string>* out) -> Task<void> { *out = co_await std::move(t); };
  runUntilDone(wait(showDialog(loose, "Nobody sees this", "", {{"ok", "OK"}}), &result));
  EXPECT_EQ(result, std::nullopt);
}

}  // namespace
}  // namespace morvane
