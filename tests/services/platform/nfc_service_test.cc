/*
 * Runs the polling NFC service against a simulated reader and checks how a read ends: by cancel,
 * deadline, tag or lack of a reader. The factory given to the service opens a BenchSession on
 * request, and the sessions write to counters in one shared BenchReader. A test therefore sees
 * from outside how many sessions were opened, whether they overlapped and how often they polled,
 * and steers a read by changing the reader's state.
 */
#include "app/services/platform/nfc_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/core/event_loop.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using testing::StartedTask;

// A reader on the test's bench: polls take 20 ms; a tag lies on it once `tagPresent` is set.
struct BenchReader {
  std::atomic<int> opened{0};
  std::atomic<int> openNow{0};
  std::atomic<int> mostOpenAtOnce{0};
  std::atomic<int> polls{0};
  std::atomic<bool> tagPresent{false};
  // Not atomic, unlike the rest, so change it only while no read or availability check is running.
  bool plugged = true;
};

class BenchSession : public NfcReaderSession {
 public:
  explicit BenchSession(std::shared_ptr<BenchReader> reader) : reader_(std::move(reader)) {
    ++reader_->opened;
    const int now = ++reader_->openNow;
    int most = reader_->mostOpenAtOnce;
    // Raises the maximum without a lock. A failed exchange reloads `most`, so if now is 2 and
    // another session has just stored 3, the loop stops and 3 stays.
    while (now > most && !reader_->mostOpenAtOnce.compare_exchange_weak(most, now)) {
    }
  }
  ~BenchSession() override { --reader_->openNow; }
  NfcPoll poll() override {
    ++reader_->polls;
    std::this_thread::sleep_for(20ms);
    // Checked after the sleep, so a tag laid down during the 20 ms is found by the same poll.
    if (reader_->tagPresent)
      return {NfcPoll::Kind::tag, NfcResult{"04A224B2C35E80", "ISO14443A"}, ""};
    return {};
  }

 private:
  std::shared_ptr<BenchReader> reader_;
};

std::shared_ptr<NfcService> serviceOn(std::shared_ptr<BenchReader> reader) {
  return makePollingNfcService([reader]() -> std::unique_ptr<NfcReaderSession> {
    // A null session is how the factory reports that no reader is there.
    if (!reader->plugged) return nullptr;
    return std::make_unique<BenchSession>(reader);
  });
}

TEST(NfcServiceTest, AReadStartedRightAfterACancelLeavesTheCancelledOneCancelled) {
  auto reader = std::make_shared<BenchReader>();
  auto service = serviceOn(reader);
  StartedTask<NfcReadOutcome> first(service->readTag(30s));
  // Waits for a poll so that the cancel meets a read already under way.
  ASSERT_TRUE(pumpUntil([&] { return reader->polls > 0; }));
  service->cancel();
  StartedTask<NfcReadOutcome> second(service->readTag(30s));  // within one poll of the cancel

  ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
  EXPECT_EQ(first.get().status, NfcReadStatus::cancelled);
  // Only once the second read has its own session does its not being done show that the cancel
  // passed it by.
  ASSERT_TRUE(pumpUntil([&] { return reader->opened == 2; }));
  EXPECT_FALSE(second.done());  // still reading: the cancel was not its own
  reader->tagPresent = true;
  ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
  const NfcReadOutcome read = second.get();
  EXPECT_EQ(read.status, NfcReadStatus::read);
  ASSERT_TRUE(read.result);
  EXPECT_EQ(read.result->toString(), "04A224B2C35E80");
  EXPECT_EQ(reader->mostOpenAtOnce, 1);  // the second waited for the first to let go
}

TEST(NfcServiceTest, ReadsEndAtATagTheDeadlineOrWithoutAReader) {
  auto reader = std::make_shared<BenchReader>();
  auto service = serviceOn(reader);

  const NfcReadOutcome timedOut = runUntilDone(service->readTag(60ms));
  EXPECT_EQ(timedOut.status, NfcReadStatus::timedOut);

  reader->tagPresent = true;
  const int pollsBefore = reader->polls;
  const NfcReadOutcome read = runUntilDone(service->readTag(30s));
  EXPECT_EQ(read.status, NfcReadStatus::read);
  EXPECT_EQ(reader->polls, pollsBefore + 1);  // ended by the tag, not by the 30 s

  reader->plugged = false;
  EXPECT_EQ(runUntilDone(service->readTag(30s)).status, NfcReadStatus::noReader);
  EXPECT_FALSE(runUntilDone(service->isAvailable()));
  reader->plugged = true;
  EXPECT_TRUE(runUntilDone(service->isAvailable()));
}

}  // namespace
}  // namespace morvane
