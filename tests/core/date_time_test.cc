/*
 * Checks DateTime's text forms, equality, range and ISO 8601 parsing against fixed values. The
 * fixture sets the process's time zone before each test and puts the former one back afterwards,
 * so the expected local times do not depend on the machine.
 */
#include "app/core/date_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace morvane {
namespace {

// Six and a half hours east of UTC, so that local and UTC fields differ.
class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    if (const char* old = getenv("TZ")) saved_ = old;
    setenv("TZ", "Asia/Yangon", 1);
    // Makes the C library take up the new TZ; localtime_r is not required to reread it.
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(DateTimeTest, TextFormsFollowTheKind) {
  const DateTime local = DateTime::local(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(local.toString(), "2024-03-05 14:07:09.000");
  EXPECT_EQ(local.toIso8601String(), "2024-03-05T14:07:09.000");
  // 14:07:09 less 6:30 is 07:37:09, and the Z marks the UTC kind.
  EXPECT_EQ(local.toUtc().toString(), "2024-03-05 07:37:09.000Z");
  // A fraction with microseconds prints six digits; whole milliseconds print three, as above.
  EXPECT_EQ(local.plusMicroseconds(250'123).toString(), "2024-03-05 14:07:09.250123");
  EXPECT_EQ(DateTime::utc(25, 1, 2).toIso8601String(), "0025-01-02T00:00:00.000Z");
}

TEST_F(DateTimeTest, EqualityNeedsTheSameInstantAndKind) {
  const DateTime utc = DateTime::utc(2024, 3, 5, 7, 37, 9);
  const DateTime local = DateTime::local(2024, 3, 5, 14, 7, 9);
  EXPECT_TRUE(utc.isAtSameMomentAs(local));
  EXPECT_NE(utc, local);
  EXPECT_EQ(utc.toLocal(), local);
  EXPECT_EQ(local.unixSeconds(), 1709624229);
  EXPECT_EQ(local.plusMicroseconds(999'999).unixSeconds(), 1709624229);      // the fraction dropped
  EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(-1500).unixSeconds(), -1);  // toward zero
  EXPECT_EQ(local.startOfDay(), DateTime::local(2024, 3, 5));
  EXPECT_EQ(DateTime::local(2024, 13, 1), DateTime::local(2025, 1, 1));  // normalised
}

TEST_F(DateTimeTest, ParsesIso8601) {
  struct Case {
    const char* text;
    std::optional<DateTime> expected;
  };
  // Text without a zone reads as local time; a Z or an offset gives a UTC value, the offset being
  // subtracted: 14:07:09+06:30 and 01:07:09-0630 are both 07:37:09Z. Digits after the point or
  // comma are a decimal fraction, so .5 is 500 ms. A separator with nothing after it is refused.
  const Case cases[] = {
      {"2024-03-05", DateTime::local(2024, 3, 5)},
      {"20240305", DateTime::local(2024, 3, 5)},
      {"2024-03-05T14:07", DateTime::local(2024, 3, 5, 14, 7)},
      {"2024-03-05 14:07:09.5", DateTime::local(2024, 3, 5, 14, 7, 9, 500)},
      {"20240305T140709,123456", DateTime::local(2024, 3, 5, 14, 7, 9, 123, 456)},
      {"2024-03-05T14", DateTime::local(2024, 3, 5, 14)},
      {"2024-03-05T07:37:09Z", DateTime::utc(2024, 3, 5, 7, 37, 9)},
      {"2024-03-05T14:07:09+06:30", DateTime::utc(2024, 3, 5, 7, 37, 9)},
      {"2024-03-05T01:07:09-0630", DateTime::utc(2024, 3, 5, 7, 37, 9)},
      {"2024-03-05T07:37:09 z", DateTime::utc(2024, 3, 5, 7, 37, 9)},
      {"05/03/2024", std::nullopt},
      {"2024-3-5", std::nullopt},
      {"2024-03-05T", std::nullopt},
      {"2024-03-05T14:07:09.", std::nullopt},
      {"2024-03-05 noon", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // Kind is part of equality, so a right instant of the wrong kind fails here too.
    EXPECT_EQ(DateTime::parseIso8601(c.text), c.expected) << c.text;
  }
}

TEST_F(DateTimeTest, RefusesMomentsOutsideTheRange) {
  // The limit itself is accepted, and one millisecond more throws. It equals 100,000,000 days of
  // 86,400,000 ms.
  EXPECT_NO_THROW(DateTime::checkedFromMillisecondsSinceEpoch(8'640'000'000'000'000));
  EXPECT_THROW(DateTime::checkedFromMillisecondsSinceEpoch(8'640'000'000'000'001),
               std::out_of_range);
}

}  // namespace
}  // namespace morvane
