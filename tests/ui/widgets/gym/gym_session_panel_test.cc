// The session panel's actions against each answer the server can give, pressed as a receptionist
// presses them, and what each sub-panel shows of its records.
#include "app/ui/widgets/gym/gym_session_panel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/gym/gym_data.h"
#include "app/providers/gym/gym_pending_action.h"
#include "app/providers/sales/cart_provider.h"
#include "tests/ui/screens/gym/gym_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findAs;
using testing::findByName;

// Runs the session panel in the whole app and checks it from both ends: what staff see, and what
// the server was sent. A test puts the panel in a state through the gym() notifier, queues the
// server's reply with server_.script, presses a button by its widget name, then reads the toast,
// the notifier's state, the location and the request count. The reply has to be queued before the
// press that uses it. One marked held() waits for answerDelayedNow, which lets a test act while a
// request is still open. Loops share one app, so they reset the notifier and let the last press
// pass before the next case.
class GymSessionPanelTest : public testing::GymFixture {
 protected:
  // Tests begin on the reception with a shift open, so they can call gym() straight away. A loop
  // has to call openReception again after a case that ended on another screen.
  void SetUp() override {
    GymFixture::SetUp();
    openShift("2026-03-01T08:00:00.000", "50000.0");
    openReception();
  }
  // Checks the words and the style class together, since staff tell a result by its colour too:
  // the right text shown as "success" where "warning" is due is a failure. The kinds used here are
  // success, error, warning and progress.
  bool toastIs(const Glib::ustring& text, const char* kind) {
    auto* toast = findByName(*app_, "toast");
    return toastReads(text) && toast != nullptr && toast->get_style_context()->has_class(kind);
  }
};

// One action of the panel with the texts it shows for each outcome. The path is the full one that
// the script is keyed by, and open brings up the panel that holds the button.
struct ActionCase {
  const char* name;
  const char* path;
  const char* panel;
  const char* button;
  std::function<void(GymReceptionUiNotifier&, testing::GymFixture&)> open;
  json named;  // the answer that names what was done
  const char* done;
  const char* failed;
  const char* notConfirmed;
  const char* lost;  // what staff read when the answer was lost
  const char* ifRecorded;  // the fee an unconfirmed action names, after its message
  // True where a done action goes on to the sale screen to collect a fee (registration, renewal);
  // false where staff stay at the reception and the panel goes back to its empty state (check-in,
  // enrolment).
  bool toSale;
};

// Crosses four actions with four answers, 16 runs in all. The line it holds is between a definite
// result and an uncertain one: a refusal may be retried at once, while an answer that is lost or
// names nothing keeps the button disabled, because a second press could record the action twice.
TEST_F(GymSessionPanelTest, OnlyAnAnswerThatNamesWhatWasDoneCountsAsDone) {
  const json m1 = demoMember("gym-m1");
  const json cls = demoSchedule("cls-3");
  const std::vector<ActionCase> actions = {
      {"check-in", "/api/v1/gym_check_ins", "check-in-panel", "check-in-action",
       [m1](GymReceptionUiNotifier& g, testing::GymFixture&) { g.selectMemberForCheckIn(m1); },
       {{"id", "chk-9"}, {"entity_id", "gym-m1"}}, "Thandar Aye checked in", "Check-in failed: ",
       "Check-in not confirmed: the answer did not name the member checked in. Check before "
       "trying again.",
       // The member's record, read again, shows no new visit: it may still have been recorded.
       "No answer from the server \u2014 the check-in may have been recorded. Check before "
       "trying again.",
       "", false},
      {"enrolment", "/api/v1/gym_reception/enroll_class", "enrollment-panel", "enroll-action",
       [cls](GymReceptionUiNotifier& g, testing::GymFixture&) { g.selectForEnrollment(cls); },
       {{"class_schedule_id", "cls-3"}}, "Enrolled successfully", "Enrollment failed: ",
       "Enrollment not confirmed: the answer did not name the class. Check before trying again.",
       "No answer from the server \u2014 the enrollment may have been recorded. Check before "
       "trying again.",
       "", false},
      {"registration", "/api/v1/gym_reception/register_member", "registration-panel",
       "register-action",
       [](GymReceptionUiNotifier& g, testing::GymFixture&) { g.startRegistration(); },
       {{"id", "gym-m9"}, {"name", "Hla Hla"}}, "Member registered \u2014 sending to POS",
       "Registration failed: ",
       "Registration not confirmed: the answer did not name the new member. Check before trying "
       "again.",
       "No answer from the server \u2014 the registration may have been recorded. Check before "
       "trying again.",
       " If it was, take the membership fee at POS.", true},
      {"renewal", "/api/v1/gym_reception/renew_membership", "renewal-panel", "renew-action",
       [m1](GymReceptionUiNotifier& g, testing::GymFixture&) { g.startRenewal(m1); },
       {{"id", "gym-m1"}, {"membership_status", "active"}},
       "Membership renewed \u2014 collect 300,000 K for Gold at POS", "Renewal failed: ",
       "Renewal not confirmed: the answer did not name the membership as active. Check before "
       "trying again.",
       "No answer from the server \u2014 the renewal may have been recorded. Check before trying "
       "again.",
       " If it was, collect 300,000 K for Gold at POS. The expiry shown is from before the "
       "renewal.",
       true},
  };
  // The outcome decides the toast's kind: done is success, failed is error, and both notConfirmed
  // and lost are warnings that differ in their words.
  enum class Told { done, failed, notConfirmed, lost };
  struct Answer {
    const char* label;
    std::optional<DevReply> reply;  // none: the action's named answer
    Told told;
    const char* reason;
  };
  // The portal's page comes with status 200, so a check of the status alone would count it as
  // done; its body names no member or class. The 422 is a clear no with a reason to show, and the
  // dropped answer leaves open whether the server did the work.
  const std::vector<Answer> answers = {
      {"taken", std::nullopt, Told::done, ""},
      {"a portal's page", DevReply::text(200, "<html>Sign in to the Wi-Fi</html>", "text/html"),
       Told::notConfirmed, ""},
      {"refused", DevReply::error(422, "Not today"), Told::failed, "Not today"},
      {"answer lost", DevReply::drop(), Told::lost, ""},
  };
  for (const ActionCase& action : actions) {
    for (const Answer& answer : answers) {
      SCOPED_TRACE(std::string(action.name) + " " + answer.label);
      // A registration or renewal that was done has left for the sale screen, so the next answer
      // has to start by coming back.
      if (location() != "/gym/reception") openReception();
      gym().reset();
      pressOver();
      action.open(gym(), *this);
      ASSERT_TRUE(shows(action.panel));
      // The register button stays disabled while the name is blank, so without this the click
      // would send nothing and the scripted reply would be left over.
      if (std::string(action.panel) == "registration-panel") typeInto("new-member-name", "Hla Hla");
      // Taken after the panel is open and filled, so the comparison below shows that an action not
      // done leaves the selection exactly as staff had it.
      const GymReceptionUiState before = gym().state();
      const std::size_t checkIns = demo().checkIns.size();
      // The row without a reply of its own gets the action's named answer as a 201; for check-in
      // that is {"id":"chk-9","entity_id":"gym-m1"}, where entity_id matches the member selected.
      server_.script("POST", action.path, {answer.reply.value_or(DevReply::json(201, action.named))});
      clickOn(action.button);
      if (answer.told == Told::done) {
        ASSERT_TRUE(toastIs(action.done, "success")) << toast();
        EXPECT_EQ(gym().state(), GymReceptionUiState{});
        if (action.toSale) {
          EXPECT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
        } else {
          // The notifier's state is cleared at once, but the empty panel is looked for after the
          // press is over: the panel under the finger is not swapped while a second tap may still
          // be coming.
          pressOver();
          EXPECT_TRUE(shows("gym-no-selection"));
        }
        continue;
      }
      if (answer.told == Told::failed) {
        ASSERT_TRUE(toastIs(std::string(action.failed) + answer.reason, "error")) << toast();
      } else {
        // ifRecorded is empty or starts with its own space, so the two join into one sentence run:
        // a lost renewal reads "... Check before trying again. If it was, collect 300,000 K for
        // Gold at POS. ...".
        const std::string told =
            std::string(answer.told == Told::lost ? action.lost : action.notConfirmed) +
            action.ifRecorded;
        ASSERT_TRUE(toastIs(told, "warning")) << toast();
        // Compared as a std::string because == between two const char* would compare addresses,
        // not text.
        if (action.button == std::string("check-in-action")) {
          expectLaidOut(std::string("check-in ") + answer.label);
        }
      }
      EXPECT_EQ(demo().checkIns.size(), checkIns);  // nothing reached the demo's records
      EXPECT_EQ(gym().state(), before);
      EXPECT_EQ(location(), "/gym/reception");
      EXPECT_TRUE(shows(action.panel));
      // A refusal can be tried again; what the server may have recorded is not sent blindly.
      EXPECT_EQ(sensitive(action.button), answer.told == Told::failed);
    }
  }
}

// Freezing twice ends in the same state as freezing once, so unlike the check-in it is not locked
// while a request is open, and it is offered even for a member already shown as frozen.
TEST_F(GymSessionPanelTest, FreezeShowsBlueKeepsTheProfileAndIsNeverHeldBack) {
  gym().viewCrm(demoMember("gym-m4"));
  ASSERT_TRUE(shows("profile-freeze"));
  EXPECT_EQ(labelText("profile-status"), "FROZEN");
  // The demo server freezes only a running membership; this server takes both presses.
  const DevReply frozen =
      DevReply::json({{"id", "gym-m4"}, {"membership_status", "frozen"}});
  // Two replies, one for each of the two presses below; with one, the second press would reach the
  // demo server and be refused.
  server_.script("POST", "/api/v1/gym_reception/freeze_membership", {frozen, frozen});
  const std::size_t before = requests("POST", "gym_reception/freeze_membership");
  clickOn("profile-freeze");
  clickOn("profile-freeze");
  ASSERT_TRUE(toastIs("Membership frozen", "progress")) << toast();
  // The toast may already stand after the first answer, so the second request is waited for by
  // count. The count is taken as a difference because requests() adds up over the whole test.
  EXPECT_TRUE(waitFor(
      [&] { return requests("POST", "gym_reception/freeze_membership") - before == 2; }));
  EXPECT_EQ(gym().state().activeContext, GymContext::crmView);
  expectLaidOut("frozen member profile");
  // Refused, and the server lists the membership frozen: the state asked for, in blue.
  server_.script("POST", "/api/v1/gym_reception/freeze_membership",
                 {DevReply::error(422, "The membership is already frozen")});
  pressOver();
  clickOn("profile-freeze");
  ASSERT_TRUE(toastIs("Membership is already frozen", "progress")) << toast();
  // Refused for a membership the server lists as running: a failure, in red.
  gym().viewCrm(demoMember("gym-m1"));
  ASSERT_TRUE(shows("profile-freeze"));
  server_.script("POST", "/api/v1/gym_reception/freeze_membership",
                 {DevReply::error(404, "Member not found")});
  pressOver();
  clickOn("profile-freeze");
  ASSERT_TRUE(toastIs("Freeze failed: Member not found", "error")) << toast();
  EXPECT_TRUE(shows("profile-panel"));
}

// The reply is held so that the second press falls while the first request is still open. An
// immediate reply could finish the check-in before the second click, and the test would then prove
// nothing about the lock.
TEST_F(GymSessionPanelTest, TwoQuickPressesSendOneRequest) {
  gym().selectMemberForCheckIn(demoMember("gym-m1"));
  ASSERT_TRUE(shows("check-in-action"));
  server_.script("POST", "/api/v1/gym_check_ins",
                 {DevReply::json(201, {{"id", "x"}, {"entity_id", "gym-m1"}}).held()});
  clickOn("check-in-action");
  EXPECT_FALSE(sensitive("check-in-action"));
  expectLaidOut("checking in");
  clickOn("check-in-action");
  ASSERT_TRUE(server_.answerDelayedNow());
  ASSERT_TRUE(toastReads("Thandar Aye checked in")) << toast();
  // Counted after the answer has been handled, so a second request that was queued rather than
  // dropped would show here as 2.
  EXPECT_EQ(requests("POST", "gym_check_ins"), 1u);
}

// Five cases at four gaps between taps. At 120, 450 and 800 ms the second tap belongs to the first
// and must do nothing, even if the first has already been answered or has changed the panel; at
// 1200 ms it is a press of its own.
TEST_F(GymSessionPanelTest, ATapTwiceRunsOneStepUnlessTheSecondCameDeliberately) {
  const json m1 = demoMember("gym-m1");
  const json m2 = demoMember("gym-m2");
  const DevReply frozen = DevReply::json({{"id", "gym-m2"}, {"membership_status", "frozen"}});
  struct Case {
    const char* name;
    std::function<void(GymReceptionUiNotifier&)> open;
    const char* button;
    std::vector<DevReply> replies;  // to the requests the taps send, if any
    const char* toastAfterFirst;    // the first tap's result, still shown after a hurried second
    const char* path;
    std::size_t requests;            // after a hurried second tap
    std::size_t deliberateRequests;  // after a second tap 1.2 s later
    const char* thenShown;           // the panel once the press is over
  };
  // The two counts are for a hurried and a deliberate second tap. A refused check-in goes from 1
  // to 2, a retry, while a successful one stays at 1 because its panel has gone. From the profile
  // to the renewal it is 0 and 1: the first tap just opens the renewal panel, and a deliberate
  // second one lands on its action and renews.
  const std::vector<Case> cases = {
      {"check in", [m1](auto& g) { g.selectMemberForCheckIn(m1); }, "check-in-action",
       {DevReply::json(201, {{"id", "x"}, {"entity_id", "gym-m1"}})}, "Thandar Aye checked in",
       "gym_check_ins", 1, 1, "gym-no-selection"},
      {"refused check in", [m1](auto& g) { g.selectMemberForCheckIn(m1); }, "check-in-action",
       {DevReply::error(422, "Not today"), DevReply::error(422, "Not today")},
       "Check-in failed: Not today", "gym_check_ins", 1, 2, "check-in-panel"},
      {"freeze", [m2](auto& g) { g.viewCrm(m2); }, "profile-freeze", {frozen, frozen},
       "Membership frozen", "gym_reception/freeze_membership", 1, 2, "profile-panel"},
      {"profile to check in", [m1](auto& g) { g.viewCrm(m1); }, "profile-check-in", {}, nullptr,
       "gym_check_ins", 0, 0, "check-in-panel"},
      {"profile to renewal", [m1](auto& g) { g.viewCrm(m1); }, "profile-renew", {}, nullptr,
       "gym_reception/renew_membership", 0, 1, "renewal-panel"},
  };
  for (const Case& c : cases) {
    for (const int gap : {120, 450, 800, 1200}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(gap) + " ms");
      if (location() != "/gym/reception") openReception();
      gym().reset();
      moveOn();
      c.open(gym());
      ASSERT_TRUE(shows(c.button));
      // The cases without replies expect no request from a hurried tap, so there is nothing to
      // script; a deliberate one is answered by the demo server.
      if (!c.replies.empty()) server_.script("POST", std::string("/api/v1/") + c.path, c.replies);
      const std::size_t before = requests("POST", c.path);
      tapTwice(c.button, std::chrono::milliseconds(gap));
      const bool deliberate = gap >= 1200;
      const std::size_t expected = deliberate ? c.deliberateRequests : c.requests;
      // The result is not checked here because the next line reports the real count. Where 0 is
      // expected this returns at once, so a request sent late is caught by the second count after
      // pressOver.
      waitFor([&] { return requests("POST", c.path) - before == expected; });
      EXPECT_EQ(requests("POST", c.path) - before, expected);
      // A deliberate second tap has had its own effect on the toast and the panel, so the checks
      // below, which describe the first tap's result, no longer apply.
      if (deliberate) continue;
      if (c.toastAfterFirst != nullptr) EXPECT_TRUE(toastReads(c.toastAfterFirst)) << toast();
      if (gap == 450) expectLaidOut(std::string(c.name) + ", the second tap dropped");
      pressOver();
      EXPECT_TRUE(shows(c.thenShown));
      // Counted again once the press is over: the hurried tap must be dropped, not put off and
      // sent later.
      EXPECT_EQ(requests("POST", c.path) - before, c.requests);
    }
  }
}

// A renewal the server takes after its panel was closed, or its screen left, is said where staff
// are now with the fee to collect; the reception no longer offers it, and no screen changes.
TEST_F(GymSessionPanelTest, ARenewalAnsweredAfterItsPanelIsGoneIsAnnouncedWithItsFee) {
  const char* renewed = "Membership renewed \u2014 collect 300,000 K for Gold at POS";
  // Held, so the panel can be closed or the screen left between the press and the answer. Both
  // halves of the test script this same reply.
  const DevReply named =
      DevReply::json(200, {{"id", "gym-m1"}, {"membership_status", "active"}}).held();
  gym().startRenewal(demoMember("gym-m1"));
  ASSERT_TRUE(shows("renew-action"));
  server_.script("POST", "/api/v1/gym_reception/renew_membership", {named});
  clickOn("renew-action");
  clickOn("renewal-panel-close");
  ASSERT_TRUE(server_.answerDelayedNow());
  ASSERT_TRUE(toastIs(renewed, "success")) << toast();
  EXPECT_EQ(location(), "/gym/reception");
  EXPECT_EQ(gym().state(), GymReceptionUiState{});

  // The screen left by its back arrow while the renewal waits.
  pressOver();
  gym().startRenewal(demoMember("gym-m1"));
  ASSERT_TRUE(shows("renew-action"));
  server_.script("POST", "/api/v1/gym_reception/renew_membership", {named});
  clickOn("renew-action");
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location() != "/gym/reception"; }));
  ASSERT_TRUE(server_.answerDelayedNow());
  ASSERT_TRUE(toastIs(renewed, "success")) << toast();
  expectLaidOut("renewal announced after the screen was left");
  // With its panel open a renewal goes on to the sale screen. Here staff have moved elsewhere, so
  // the toast carries the fee and they are not pulled away from what they are doing.
  EXPECT_NE(location(), "/pos");
  // Coming back offers no second renewal, once the answer has come.
  EXPECT_TRUE(waitFor([&] { return gym().state() == GymReceptionUiState{}; }));
  // One request for each half: neither closing the panel nor leaving the screen made the renewal
  // go out again.
  EXPECT_EQ(requests("POST", "gym_reception/renew_membership"), 2u);
}

// A renewal or registration is written down until its answer. One whose answer the terminal never
// heard, since it stopped meanwhile, is told at the next sign-in with its member and fee, wherever
// staff land, and speaks of no expiry: none is on screen then.
TEST_F(GymSessionPanelTest, AnActionLeftUnansweredByAStopIsToldAtTheNextSignInWithItsMember) {
  struct Case {
    const char* name;
    const char* path;
    const char* button;
    std::function<void()> open;
    json answer;
    const char* done;
    const char* told;
  };
  const std::vector<Case> cases = {
      {"renewal", "/api/v1/gym_reception/renew_membership", "renew-action",
       [&] { gym().startRenewal(demoMember("gym-m1")); },
       {{"id", "gym-m1"}, {"membership_status", "active"}},
       "Membership renewed \u2014 collect 300,000 K for Gold at POS",
       "No answer came for the renewal for Thandar Aye before the terminal stopped: it may have "
       "been recorded. If it was, collect 300,000 K for Gold at POS."},
      {"registration", "/api/v1/gym_reception/register_member", "register-action",
       [&] {
         gym().startRegistration();
         // An ASSERT inside a lambda leaves just the lambda, so the check for the button after
         // open() is what stops the test if the panel never came.
         ASSERT_TRUE(shows("new-member-name"));
         // Typed with spaces around it; the message at the next sign-in must give the name
         // trimmed, as "Hla Hla".
         typeInto("new-member-name", "  Hla Hla ");
       },
       {{"id", "gym-m9"}, {"name", "Hla Hla"}}, "Member registered \u2014 sending to POS",
       "No answer came for the registration of Hla Hla before the terminal stopped: it may have "
       "been recorded. If it was, take the membership fee at POS."},
  };
  // Records are found by key prefix, since each is stored under the prefix plus an ending of its
  // own. That lets several unanswered actions stand side by side without overwriting one another.
  auto written = [&] {
    std::vector<std::string> records;
    for (const auto& [key, value] : store_->values) {
      if (key.rfind(kPendingGymActionKey, 0) == 0) records.push_back(value);
    }
    return records;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gym().reset();
    c.open();
    ASSERT_TRUE(shows(c.button));
    // The answer is held because the record exists just between the press and the answer; it has
    // to be read and copied in that time.
    server_.script("POST", c.path, {DevReply::json(200, c.answer).held()});
    clickOn(c.button);
    ASSERT_TRUE(waitFor([&] { return written().size() == 1; }));
    // What a run stopped during the action would have left: the record as this one wrote it.
    store_->values[std::string(kPendingGymActionKey) + "left-" + c.name] = written().front();
    ASSERT_TRUE(server_.answerDelayedNow());
    ASSERT_TRUE(toastReads(c.done)) << toast();
    EXPECT_EQ(written().size(), 1u);  // this run's record struck off; the left one stays

    // Signing out and in again stands for the next start: the record left under the "left-" key is
    // found at sign-in, and its text must name the member and the fee from the record alone, as
    // the panel is no longer open.
    container_.read(authProvider)->logout();
    testing::pump();
    signIn(std::string("gym"));
    ASSERT_TRUE(toastIs(c.told, "warning")) << toast();
    expectLaidOut(std::string("an unanswered ") + c.name + " told at the next sign-in");
    // Told once and then struck off, or staff would be warned of the same action at every sign-in.
    EXPECT_TRUE(written().empty());
    openReception();
  }
}

// The fee is collected beside an order already in the cart: nothing staff entered is dropped.
TEST_F(GymSessionPanelTest, RenewAndSendToPosKeepsTheOrderInTheCart) {
  auto cart = container_.read(cartProvider);
  cart->addItem({"shake", "Protein Shake", 5000});
  gym().startRenewal(demoMember("gym-m1"));
  ASSERT_TRUE(shows("renew-action"));
  server_.script("POST", "/api/v1/gym_reception/renew_membership",
                 {DevReply::json(200, {{"id", "gym-m1"}, {"membership_status", "active"}})});
  clickOn("renew-action");
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  pressOver();
  // Still one line: the membership fee is not put in the cart by itself, it is named in the toast
  // for staff to collect.
  ASSERT_EQ(cart->state().items.size(), 1u);
  EXPECT_EQ(cart->state().items[0].product().name, "Protein Shake");
  ASSERT_TRUE(toastReads("Membership renewed \u2014 collect 300,000 K for Gold at POS"))
      << toast();
  expectLaidOut("sale screen with the order kept and the fee to collect");
}

TEST_F(GymSessionPanelTest, TheEnrolmentShowsFeeAndMemberOnlyWhenThere) {
  struct Case {
    json schedule;
    const char* fee;  // null: no Fee row
  };
  // A fee that is given wins over the price, even at 0: the first case has fee 0 and price 3000
  // and shows no row. The second has neither and shows none. The third has no fee, so its price is
  // used and reads "3,000 K"; its empty instructor name counts as absent.
  const std::vector<Case> cases = {
      {{{"id", "a"}, {"class_name", "Yoga"}, {"fee", 0}, {"price", 3000}}, nullptr},
      {{{"id", "b"}, {"gym_class_name", "Boxing"}}, nullptr},
      {{{"id", "c"}, {"price", 3000}, {"instructor_name", ""}}, "3,000 K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schedule.dump());
    gym().reset();
    gym().selectForEnrollment(c.schedule);
    ASSERT_TRUE(shows("enrollment-panel"));
    testing::pump();
    if (c.fee) {
      EXPECT_EQ(labelText("info-fee"), c.fee);
    } else {
      EXPECT_EQ(findByName(*app_, "info-fee"), nullptr);
    }
    EXPECT_EQ(findByName(*app_, "info-instructor"), nullptr);
    EXPECT_EQ(findByName(*app_, "enrolling-member"), nullptr);
    // None of the records gives a capacity or a number enrolled, so these are the panel's
    // defaults.
    EXPECT_EQ(labelText("info-capacity"), "0 / 20");
  }
  // The loop leaves the third class selected, which has no name under either key, so the heading
  // falls back to "Class".
  EXPECT_EQ(labelText("enrollment-class"), "Class");
  clickOn("enroll-action");
  // Nothing is scripted, so the demo server answers, and it knows no class with the id "c".
  ASSERT_TRUE(toastReads("Enrollment failed: Class not found")) << toast();
  // The this-> is needed because the new variable hides the fixture's method of the same name from
  // its own initializer.
  const auto sent = this->sent("POST", "gym_reception/enroll_class");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"class_schedule_id":"c"})");
}

TEST_F(GymSessionPanelTest, RegistrationNeedsANameAndSendsOnlyWhatWasGiven) {
  gym().startRegistration();
  ASSERT_TRUE(shows("register-action"));
  EXPECT_EQ(labelText("tier-box-text"), "Select a tier...");
  // Spaces alone count as no name. The click two lines down must send nothing, which the single
  // request counted later confirms.
  typeInto("new-member-name", "   ");
  EXPECT_FALSE(sensitive("register-action"));
  clickOn("register-action");
  typeInto("new-member-name", " Hla Hla ");
  EXPECT_TRUE(sensitive("register-action"));
  expectLaidOut("new member without a tier");
  server_.script("POST", "/api/v1/gym_reception/register_member",
                 {DevReply::error(422, "Phone is required")});
  clickOn("register-action");
  ASSERT_TRUE(toastReads("Registration failed: Phone is required")) << toast();
  const auto sent = this->sent("POST", "gym_reception/register_member");
  ASSERT_EQ(sent.size(), 1u);
  // The name goes out trimmed, phone and email go as empty strings, and the tier has no key at all
  // since none was picked.
  EXPECT_EQ(sent[0].body, R"({"name":"Hla Hla","phone":"","email":""})");
  // After a refusal the field keeps what was typed, spaces included: trimming applies to the
  // request, not to the entry, so staff can correct and send again.
  EXPECT_EQ(findAs<Gtk::Entry>(*app_, "new-member-name")->get_text(), " Hla Hla ");
}

// A receptionist taps a field and types, then taps the next at once: neither the focus coming
// into a field nor the typing moves the field below, so each text lands in its own field.
TEST_F(GymSessionPanelTest, NewMemberFieldsStayPutWhileFilledTapTypeTapType) {
  gym().startRegistration();
  ASSERT_TRUE(shows("register-action"));
  const std::vector<std::pair<std::string, std::string>> fields = {{"new-member-name", "Ko Aung"},
                                                                   {"new-member-phone", "09777"},
                                                                   {"new-member-email", "a@b.mm"}};
  for (const auto& field : fields) {
    Gtk::Widget& entry = *findByName(*app_, field.first);
    // A plain reference rather than a structured binding, because C++17 does not let a lambda
    // capture the latter.
    const std::string& text = field.second;
    testing::expectStillAround(entry, "tapped " + field.first,
                               [&entry] { testing::pointerTap(entry); });
    testing::expectStillAround(entry, "typed in " + field.first,
                               [this, &text] { testing::typeKeys(window_.window(), text); });
  }
  // Read after all three are filled, so text that strayed into a neighbour's field shows in both.
  for (const auto& [name, text] : fields) {
    EXPECT_EQ(findAs<Gtk::Entry>(*app_, name)->get_text(), text) << name;
  }
  expectLaidOut("new member filled in");
}

// A tier whose price cannot be read, or that has no id, is not offered; the others are.
TEST_F(GymSessionPanelTest, TheTierPickerLeavesOutATierItCannotPrice) {
  gym().startRegistration();
  server_.answerAlways(
      "GET", "/api/v1/membership_tiers",
      DevReply::json({{"data", json::array({{{"id", "gold"}, {"name", "Gold"}, {"price", 90000}},
                                            {{"id", "tier-bad"}, {"name", {{"x", 1}}}, {"price", "abc"}},
                                            {{"name", "No Id"}, {"price", 1000}},
                                            {{"id", "huge"}, {"name", "Huge"}, {"price", 1e15}},
                                            {{"id", "basic"}, {"name", "Basic"}, {"price", 30000}}})}}));
  // The tiers may have been loaded before the new reply was set, so they are asked for again
  // before the picker opens.
  container_.read(gymTiersProvider)->reload();
  clickWhenShown("tier-box");
  ASSERT_TRUE(shows("tier-gold"));
  ASSERT_TRUE(shows("tier-basic"));
  EXPECT_EQ(findByName(*app_, "tier-tier-bad"), nullptr);
  EXPECT_EQ(findByName(*app_, "tier-huge"), nullptr);
  // The tier without an id has no widget name to look for, so the row count is what shows that it
  // was left out: five tiers came, two are offered.
  EXPECT_EQ(findAs<Gtk::Box>(*app_, "tier-picker-rows")->get_children().size(), 2u);
  expectLaidOut("tiers it cannot price left out");
  tapOutside();
  ASSERT_TRUE(gone("tier-picker-sheet"));
}

TEST_F(GymSessionPanelTest, TheTierPickerSaysWhenThereIsNothingToPick) {
  gym().startRegistration();
  struct Case {
    DevReply reply;
    const char* status;
    bool red;
  };
  // An empty list and a server that is down both read as nothing to pick, in the plain colour.
  // Data that is not a list at all is an answer that cannot be read, and is shown as an error in
  // red.
  const std::vector<Case> cases = {
      {DevReply::json({{"data", json::array()}}), "No membership tiers available", false},
      {DevReply::error(503, "Down for upkeep"), "No membership tiers available", false},
      {DevReply::json({{"data", "Gold"}}), "Failed to load tiers", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    moveOn();
    server_.answerAlways("GET", "/api/v1/membership_tiers", c.reply);
    container_.read(gymTiersProvider)->reload();
    clickWhenShown("tier-box");
    ASSERT_TRUE(waitFor([&] { return labelText("tier-picker-status") == c.status; }))
        << labelText("tier-picker-status");
    EXPECT_EQ(hasClass("tier-picker-status", "gym-red"), c.red);
    expectLaidOut(c.status);
    tapOutside();
    ASSERT_TRUE(gone("tier-picker-sheet"));
  }
  // Opening and closing the picker three times with nothing in it must not leave a tier chosen for
  // the registration.
  EXPECT_FALSE(gym().state().selectedTier);
}

}  // namespace
}  // namespace morvane
