/*
 * Types scripted key events into a ScannerInputService and checks which codes it reports and which
 * events it claims as handled. A step is a pause and an event; play lets the pause pass on a fake
 * clock, hands over the event and notes the index of a handled one. Codes arrive through one
 * callback, while a second tells the decoder whether it may listen. Its buffer outlives a call to
 * play, so a test can type in several parts, and unrelated bursts need an idle pause between them.
 */
#include "app/services/scanning/scanner_input_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

using testing::FakeClock;
using namespace std::chrono_literals;

// Tab, line feed and carriage return are sent this way too, as Key::other, so the decoder has to
// know them by their character.
KeyEvent down(std::string character) {
  return {KeyEvent::Kind::down, KeyEvent::Key::other, character};
}
KeyEvent enterKey() { return {KeyEvent::Kind::down, KeyEvent::Key::enter, "\r"}; }

// One step of a script: an event after a pause on the clock.
struct Step {
  std::chrono::milliseconds after;
  KeyEvent event;
};

// Characters typed `gap` apart.
std::vector<Step> burst(const std::string& text, std::chrono::milliseconds gap = 10ms) {
  std::vector<Step> steps;
  // The gap also stands before the first character: burst("567", 120ms) puts its 5 a full 120 ms
  // after whatever was typed before.
  for (char ch : text) steps.push_back({gap, down(std::string(1, ch))});
  return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ScannerInputServiceTest : public ::testing::Test {
 protected:
  // Plays the steps; the handled flags of all events that were handled, by index.
  std::vector<std::size_t> play(const std::vector<Step>& steps) {
    std::vector<std::size_t> handled;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // Time moves before the event arrives, so a buffer that runs out during the pause is already
      // empty when the key comes.
      clock.advance(steps[i].after);
      if (decoder.handleEvent(steps[i].event)) handled.push_back(i);
    }
    return handled;
  }

  FakeClock clock;
  bool textFieldFocused = false;
  std::vector<std::string> scans;
  // Declared last because its callbacks use scans and textFieldFocused, and it takes the clock:
  // all three exist before it and outlast it.
  ScannerInputService decoder{[this](const std::string& code) { scans.push_back(code); },
                              [this] { return !textFieldFocused; }, clock};
};

TEST_F(ScannerInputServiceTest, BurstsEndedByEnter) {
  const std::string s64(64, '7');
  // The X is the 65th character. It empties the buffer and is not kept itself, so ABCDE starts
  // afresh and is long enough to be reported.
  const std::string s70 = std::string(64, '1') + "X" + "ABCDE";
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> reported;
    bool enterHandled;
  };
  // Three characters are too few and four are enough. With pauses of 120 ms, "1234" is gone when
  // the 5 comes, the 5 when the 6 comes and the 6 when the 7 comes, so Enter finds a lone 7. At
  // 119 ms all eight digits survive.
  const std::vector<Case> cases = {
      {"eight digits",
       burst("40063813") + std::vector<Step>{{10ms, enterKey()}},
       {"40063813"},
       true},
      {"kept exactly as sent",
       burst(" aB3 ") + std::vector<Step>{{10ms, enterKey()}},
       {" aB3 "},
       true},
      {"three characters", burst("123") + std::vector<Step>{{10ms, enterKey()}}, {}, false},
      {"sixty-four", burst(s64) + std::vector<Step>{{10ms, enterKey()}}, {s64}, true},
      {"seventy: the 65th empties the buffer",
       burst(s70) + std::vector<Step>{{10ms, enterKey()}},
       {"ABCDE"},
       true},
      {"a pause of 120 ms between characters",
       burst("1234") + burst("567", 120ms) + std::vector<Step>{{10ms, enterKey()}},
       {},
       false},
      {"a pause just under 120 ms",
       burst("1234") + burst("5678", 119ms) + std::vector<Step>{{119ms, enterKey()}},
       {"12345678"},
       true},
      {"Enter 120 ms after the last character",
       burst("12345678") + std::vector<Step>{{120ms, enterKey()}},
       {},
       false},
      {"a Tab inside a burst",
       burst("1234") + std::vector<Step>{{10ms, down("\t")}} + burst("56") +
           std::vector<Step>{{10ms, enterKey()}},
       {"123456"},
       true},
      {"a line feed ends a burst",
       burst("ABCD") + std::vector<Step>{{10ms, down("\n")}},
       {"ABCD"},
       true},
      {"a carriage return ends a burst",
       burst("ABCD") + std::vector<Step>{{10ms, down("\r")}},
       {"ABCD"},
       true},
      {"numpad Enter",
       burst("ABCD") +
           std::vector<Step>{{10ms, {KeyEvent::Kind::down, KeyEvent::Key::numpadEnter, ""}}},
       {"ABCD"},
       true},
      {"key repeats are ignored",
       burst("12") +
           std::vector<Step>{{10ms, {KeyEvent::Kind::repeat, KeyEvent::Key::other, "2"}}} +
           burst("34") + std::vector<Step>{{10ms, enterKey()}},
       {"1234"},
       true},
      {"key-ups neither break nor extend",
       burst("12") + std::vector<Step>{{10ms, {KeyEvent::Kind::up, KeyEvent::Key::other, ""}}} +
           burst("34") + std::vector<Step>{{10ms, enterKey()}},
       {"1234"},
       true},
  };
  for (const auto& c : cases) {
    scans.clear();
    const auto handled = play(c.steps);
    EXPECT_EQ(scans, c.reported) << c.what;
    // Each script ends with the key that should close the burst, so its index is the last one. The
    // empty check must come first, as back() on an empty vector is undefined.
    const bool enterHandled = !handled.empty() && handled.back() == c.steps.size() - 1;
    EXPECT_EQ(enterHandled, c.enterHandled) << c.what;
    EXPECT_LE(handled.size(), 1u) << c.what << ": only an Enter is ever handled";
    clock.advance(1s);  // the next case starts idle
  }
}

TEST_F(ScannerInputServiceTest, ATextFieldWithTheFocusKeepsItsKeys) {
  // If these four were kept, the later "67" would make "123467", long enough to be reported.
  play(burst("1234"));
  textFieldFocused = true;
  EXPECT_FALSE(decoder.handleEvent(down("5")));  // empties the buffer
  textFieldFocused = false;
  const auto handled = play(burst("67") + std::vector<Step>{{10ms, enterKey()}});
  EXPECT_TRUE(scans.empty());  // "67" alone is too short: what came before is gone
  EXPECT_TRUE(handled.empty());

  textFieldFocused = true;
  EXPECT_TRUE(play(burst("40063813") + std::vector<Step>{{10ms, enterKey()}}).empty());
  EXPECT_TRUE(scans.empty());
}

TEST_F(ScannerInputServiceTest, NothingAfterDispose) {
  play(burst("4006"));
  // Four keys 10 ms apart leave one timer, not four: a new key replaces the wait begun by the one
  // before.
  EXPECT_EQ(clock.pendingTimers(), 1u);
  decoder.dispose();
  EXPECT_EQ(clock.pendingTimers(), 0u);  // the gap timer is gone
  EXPECT_TRUE(play(burst("40063813") + std::vector<Step>{{10ms, enterKey()}}).empty());
  EXPECT_TRUE(scans.empty());
}

}  // namespace
}  // namespace morvane
