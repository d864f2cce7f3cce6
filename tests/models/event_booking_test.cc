// Events read from the server: each field's keys and fallbacks, the tables they are shown with,
// and the date line in local time whatever zone the server wrote.
#include "app/models/event_booking.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace morvane {
namespace {

using nlohmann::json;

TEST(EventBookingTest, AnEmptyObjectTakesEveryFallback) {
  const EventBooking event = EventBooking::fromJson(json::object());
  EXPECT_EQ(event.name, "Untitled Event");
  EXPECT_EQ(event.eventType, "other");
  EXPECT_EQ(event.status, "inquiry");
  EXPECT_FALSE(event.venueName);
  EXPECT_FALSE(event.venueCapacity);
  EXPECT_FALSE(event.startDate);
  EXPECT_EQ(event.guestCount, 0);
  EXPECT_TRUE(event.services.empty());
  EXPECT_EQ(event.depositAmount, 0);
  EXPECT_FALSE(event.depositPaid);
  EXPECT_FALSE(event.reservationId);
  // Missing keys have fallbacks, but a body that is not an object is an error and throws.
  EXPECT_THROW(EventBooking::fromJson(json::array()), std::runtime_error);
}

TEST(EventBookingTest, FieldsComeFromTheirFirstPresentKey) {
  // Values of another type are converted: the number 42 becomes the name "42" and the text "120" a
  // count of 120. A deposit_status of "paid" is enough to mark the deposit paid, even beside
  // deposit_paid false.
  const EventBooking nested = EventBooking::fromJson(json::parse(R"({
      "name": 42, "venue": {"name": "Grand Ballroom", "capacity": 300},
      "expected_guests": "120", "client_name": "Golden Delta", "client_phone": "0942",
      "deposit_amount": "1500.5", "deposit_paid": false, "deposit_status": "paid",
      "hotel_reservation_id": "res-101",
      "services": [{"name": "Band"}, {"service_name": "Flowers"}, {"other": 1}, "Photos", 7]})"));
  EXPECT_EQ(nested.name, "42");
  EXPECT_EQ(nested.venueName, "Grand Ballroom");
  EXPECT_EQ(nested.venueCapacity, 300);
  EXPECT_EQ(nested.guestCount, 120);
  EXPECT_EQ(nested.guestName, "Golden Delta");
  EXPECT_EQ(nested.guestPhone, "0942");
  EXPECT_EQ(nested.depositAmount, 1500.5);
  EXPECT_TRUE(nested.depositPaid);
  EXPECT_EQ(nested.reservationId, "res-101");
  // An object gives its name or service_name; one with neither is kept as its JSON text, and plain
  // values become text. So no entry of the list is dropped.
  EXPECT_EQ(nested.services,
            (std::vector<std::string>{"Band", "Flowers", R"({"other":1})", "Photos", "7"}));

  // The flat venue keys win over the nested venue object. Unreadable values do not throw: the
  // deposit "x" becomes 0, services that are not a list become empty, and "not a time" leaves no
  // start date.
  const EventBooking direct = EventBooking::fromJson(json::parse(R"({
      "venue_name": "Terrace", "venue_capacity": "40", "venue": {"name": "x", "capacity": 1},
      "guest_count": "abc", "expected_guests": 9, "deposit_amount": "x", "deposit_paid": true,
      "services": "all of them", "start_time": "not a time"})"));
  EXPECT_EQ(direct.venueName, "Terrace");
  EXPECT_EQ(direct.venueCapacity, 40);
  EXPECT_EQ(direct.guestCount, 0);  // the first key present decides, even unreadable
  EXPECT_EQ(direct.depositAmount, 0);
  EXPECT_TRUE(direct.depositPaid);
  EXPECT_TRUE(direct.services.empty());
  EXPECT_FALSE(direct.startDate);
}

TEST(EventBookingTest, TypeAndStatusLooks) {
  EXPECT_EQ(eventTypeLook("wedding").label, "Wedding");
  EXPECT_EQ(eventTypeLook("wedding").color, Color{0xFFD4A017});
  // An unknown type keeps its raw text as label and borrows the color of "other". eventTypeTitle
  // differs in capitalising it, and turns empty text into "Other".
  EXPECT_EQ(eventTypeLook("gala").label, "gala");
  EXPECT_EQ(eventTypeLook("gala").color, eventTypeLook("other").color);
  EXPECT_EQ(eventTypeTitle("gala"), "Gala");
  EXPECT_EQ(eventTypeTitle("other"), "Other");
  EXPECT_EQ(eventTypeTitle(""), "Other");
  EXPECT_EQ(eventStatusLook("in_progress").label, "In Progress");
  EXPECT_EQ(eventStatusLook("on_hold").label, "on_hold");
  // Unknown statuses take the color of "inquiry", which is also the status given when the key is
  // missing.
  EXPECT_EQ(eventStatusLook("on_hold").color, eventStatusLook("inquiry").color);
}

// A venue seven hours ahead of UTC.
class EventTimesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Left empty when TZ was not set, so TearDown can tell unset from set. The value is copied
    // because setenv may invalidate the pointer getenv returned.
    if (const char* tz = std::getenv("TZ")) previous_ = tz;
    // POSIX zone strings count hours west of UTC, so "ICT-7" means UTC+7. It has no daylight
    // saving rule, so the offset is the same on every date.
    setenv("TZ", "ICT-7", 1);
    // Makes the C library take up the new TZ now, as localtime_r is not required to look at it
    // again.
    tzset();
  }
  // The zone belongs to the whole process, so without this the tests that run later would stay
  // seven hours ahead.
  void TearDown() override {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Goes through fromJson, so parsing and display are tested together. A null end leaves the key
  // out, giving an event with no end.
  static EventBooking at(const char* start, const char* end) {
    json body = {{"start_date", start}};
    if (end != nullptr) body["end_date"] = end;
    return EventBooking::fromJson(body);
  }
  std::optional<std::string> previous_;
};

TEST_F(EventTimesTest, TimesReadInLocalTimeAndDaysCompareLocally) {
  struct Case {
    const char* start;
    const char* end;
    const char* shown;
  };
  // 02:00Z is shown as 09:00, while a time without a zone is taken as local, so 17:00 stays 17:00.
  // Start and end on one local day show the date once with both times; on different days only the
  // two dates are shown. 20:00Z on the 5th falls on the 6th at 03:00.
  for (const Case& c : std::vector<Case>{
           {"2026-03-05T02:00:00Z", "2026-03-05T10:00:00Z",
            "Thu, 5 Mar 2026 \u00b7 09:00 \u2013 17:00"},
           {"2026-03-05T09:00:00+07:00", "2026-03-05T17:00:00", "Thu, 5 Mar 2026 \u00b7 09:00 \u2013 17:00"},
           // The 4th in UTC, the 5th here: one day.
           {"2026-03-04T23:30:00Z", "2026-03-05T10:00:00Z",
            "Thu, 5 Mar 2026 \u00b7 06:30 \u2013 17:00"},
           {"2026-03-05T09:00:00", "2026-03-06T01:00:00", "Thu, 5 Mar 2026 \u2013 Fri, 6 Mar 2026"},
           {"2026-03-05T20:00:00Z", nullptr, "Fri, 6 Mar 2026 \u00b7 03:00"},
       }) {
    const EventBooking event = at(c.start, c.end);
    EXPECT_EQ(eventWhenText(event.startDate, event.endDate), c.shown) << c.start;
  }
  // With neither date the text is a lone dash, not an empty string.
  EXPECT_EQ(eventWhenText(std::nullopt, std::nullopt), "\u2014");
}

}  // namespace
}  // namespace morvane
