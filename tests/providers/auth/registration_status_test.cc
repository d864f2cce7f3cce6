#include "app/providers/auth/registration_status.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

using std::chrono::seconds;

// A registration source whose reads finish when the fake clock says so.
struct Source {
  testing::FakeClock clock;
  std::optional<int> row;
  bool fail = false;
  static Task<std::optional<int>> read(Source* s) {
    const auto row = s->row;
    const bool fail = s->fail;
    co_await s->clock.sleep(seconds(1));
    if (fail) throw std::runtime_error("more than one registration row");
    co_return row;
  }
  std::unique_ptr<AsyncNotifier<std::optional<int>>> open() {
    return std::make_unique<AsyncNotifier<std::optional<int>>>([this] { return read(this); });
  }
};

TEST(RegistrationStatusTest, RegisteredOnlyWhileTheValueIsARow) {
  Source source;
  RegistrationStatus status;
  int notified = 0;
  auto sub = status.listen([&](const AsyncValue<bool>&) { ++notified; });
  EXPECT_FALSE(status.registered());  // nothing followed yet

  source.row = 1;
  auto first = source.open();
  status.follow(*first);
  EXPECT_FALSE(status.registered());  // first read under way
  source.clock.advance(seconds(1));
  EXPECT_TRUE(status.registered());

  // A re-read after invalidation: a new source, still loading, keeps the answer known so far.
  source.row.reset();
  auto second = source.open();
  status.follow(*second);
  first.reset();
  EXPECT_TRUE(status.registered());
  EXPECT_TRUE(status.state().isLoading);
  source.clock.advance(seconds(1));
  EXPECT_FALSE(status.registered());  // an empty table: absent, not an error
  EXPECT_FALSE(status.state().hasError());

  source.row = 2;
  second->reload();
  source.clock.advance(seconds(1));
  EXPECT_TRUE(status.registered());
  source.fail = true;
  second->reload();
  source.clock.advance(seconds(1));
  EXPECT_FALSE(status.registered());  // a failed read counts as not registered
  EXPECT_TRUE(status.state().hasError());
  EXPECT_GE(notified, 7);  // every new value of the source is passed on
}

}  // namespace
}  // namespace morvane
