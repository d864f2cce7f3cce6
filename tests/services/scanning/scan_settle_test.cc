/*
 * Plays timed camera reads into a ScanSettle and checks which value it delivers and at what
 * moment. A script gives each read or close its time from the start; runScript moves a fake clock
 * from one to the next and stamps deliveries with the time elapsed. No real waiting is involved,
 * so the 500 ms can be checked exactly.
 */
#include "app/services/scanning/scan_settle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

using testing::FakeClock;
using namespace std::chrono_literals;

// A scripted detection source: at each moment (ms from the first read), one read or a close.
struct Read {
  int atMs;
  std::optional<std::string> value;  // none: a code without a text value
  bool close = false;
};

struct Delivery {
  std::string value;
  int atMs;
  friend bool operator==(const Delivery&, const Delivery&) = default;
};

std::vector<Delivery> runScript(const std::vector<Read>& reads, int untilMs = 3000) {
  FakeClock clock;
  const auto start = clock.now();
  auto elapsed = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
  };
  std::vector<Delivery> delivered;
  ScanSettle settle([&](const std::string& v) { delivered.push_back({v, elapsed()}); }, clock);
  for (const Read& r : reads) {
    // Script times count from the start, so the step is the difference: reads at 0 and 200 advance
    // by 0, then 200. Reads must therefore be listed in time order.
    clock.advance(std::chrono::milliseconds(r.atMs - elapsed()));
    if (r.close) {
      settle.cancel();
    } else {
      settle.onDetect(CameraDetection{{r.value}});
    }
  }
  // Runs on past the last read, so that a value still settling is delivered and a second delivery
  // would show.
  clock.advance(std::chrono::milliseconds(untilMs - elapsed()));
  return delivered;
}

std::vector<Read> every(int fromMs, int toMs, int stepMs, const std::string& value) {
  std::vector<Read> reads;
  for (int t = fromMs; t <= toMs; t += stepMs) reads.push_back({t, value});
  return reads;
}

TEST(ScanSettleTest, DeliversTheFirstValueThatStandsFor500Ms) {
  std::vector<Read> alternating;
  // Gives A, B, A, B, A at 0 to 800 ms. The lone B at 1000 then stands until 1500.
  for (int t = 0; t < 1000; t += 200) alternating.push_back({t, t % 400 == 0 ? "A" : "B"});
  alternating.push_back({1000, "B"});  // then B alone

  std::vector<Read> afterDelivery = every(0, 400, 100, "A");
  // B stands from 600 to 1300, long enough to be delivered had A not been at 500.
  afterDelivery.push_back({600, "B"});
  afterDelivery.push_back({1300, "C"});

  struct Case {
    const char* what;
    std::vector<Read> reads;
    std::vector<Delivery> expected;
  };
  const std::vector<Case> cases = {
      {"held still: once, 500 ms after its first read",
       every(0, 2000, 33, "4006381333931"),
       {{"4006381333931", 500}}},
      {"read once and gone", {{0, "A"}}, {{"A", 500}}},
      {"two values alternating until one stands alone", alternating, {{"B", 1500}}},
      {"later reads are ignored after delivery", afterDelivery, {{"A", 500}}},
      {"reads without a value are ignored", {{0, "A"}, {300, std::nullopt}}, {{"A", 500}}},
      {"closed within 500 ms of a read", {{0, "A"}, {499, {}, true}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(runScript(c.reads), c.expected) << c.what;
}

TEST(ScanSettleTest, AnEmptyDetectionIsIgnored) {
  FakeClock clock;
  int calls = 0;
  ScanSettle settle([&](const std::string&) { ++calls; }, clock);
  settle.onDetect(CameraDetection{});
  clock.advance(1s);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(settle.delivered());
}

}  // namespace
}  // namespace morvane
