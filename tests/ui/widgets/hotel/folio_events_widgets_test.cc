// The folio card and the events section and sheet as staff read them, over folios and events
// given directly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/providers/hospitality/event_providers.h"
#include "app/ui/widgets/hotel/event_detail_sheet.h"
#include "app/ui/widgets/hotel/events_section.h"
#include "app/ui/widgets/hotel/folio_summary_card.h"
#include "app/utils/formatters.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using nlohmann::json;
using testing::click;
using testing::findAs;
using testing::findByName;
using testing::pump;

// A label that isn't found comes back as text carrying its name, so a failed comparison says which
// label was missing and a null pointer is never read.
std::string textOf(Gtk::Widget& root, const std::string& name) {
  auto* label = findAs<Gtk::Label>(root, name);
  return label != nullptr ? label->get_text().raw() : "(no label " + name + ")";
}

// The colour a label is drawn in, once shown.
Color colourOf(Gtk::Widget& root, const std::string& name) {
  // The named widget has to exist: unlike textOf, this reads the result without a null check.
  const Gdk::RGBA c = findByName(root, name)->get_style_context()->get_color();
  // GDK gives each channel as a double from 0 to 1. The cast truncates, so the added 0.5 rounds to
  // the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
  auto byte = [](double v) { return static_cast<std::uint32_t>(v * 255 + 0.5); };
  // Alpha is set to full whatever the style says, so only red, green and blue decide a comparison
  // with an opaque colour.
  return Color{0xFF000000u | byte(c.get_red()) << 16 | byte(c.get_green()) << 8 | byte(c.get_blue())};
}

TEST(FolioSummaryCardTest, WhatTheCardReads) {
  // `state` only labels a layout failure; `absent` names a widget that must not exist in the card
  // for that folio.
  struct Case {
    const char* state;
    const char* folio;
    std::vector<std::pair<std::string, std::string>> shown;  // name, text
    const char* absent;
  };
  const std::vector<Case> cases = {
      {"no charges", R"({"guest_name": "Su Su", "room_name": "120"})",
       {{"folio-guest", "Su Su"}, {"folio-room", "Room 120"},
        {"folio-empty", "No charges on this folio"}},
       "folio-total"},
      {"paid more than charged", R"({"charges": [{"amount": 5}], "total_amount": 100, "amount_paid": 120})",
       {{"folio-outlet-label-pos", "POS"}, {"folio-line-desc-1", "Charge"},
        {"folio-line-qty-1", "\u00d71.0"}, {"folio-balance-label", "Settled"},
        {"folio-balance", Formatters::currency(20)}, {"folio-paid", Formatters::currency(120)}},
       "folio-guest"},
      {"outlets grouped, a balance due", R"({"charges": [{"outlet_type": "gift_shop", "name": "Scarf", "quantity": 2.5, "amount": 9},
                       {"outlet_type": "spa", "description": "Sauna", "amount": 30},
                       {"outlet_type": "gift_shop", "description": "Mug", "amount": 6}]})",
       {{"folio-outlet-label-gift_shop", "gift shop"}, {"folio-subtotal-gift_shop", Formatters::currency(15)},
        {"folio-line-desc-1", "Scarf"}, {"folio-line-qty-1", "\u00d72.5"},
        {"folio-line-desc-2", "Mug"}, {"folio-line-desc-3", "Sauna"},
        {"folio-total", Formatters::currency(45)}, {"folio-balance-label", "Balance due"}},
       "folio-empty"},
  };
  for (const Case& c : cases) {
    FolioSummaryCard card(FolioData::fromJson(json::parse(c.folio)));
    // The texts are read before the card is in a window, so the constructor alone must have built
    // them.
    for (const auto& [name, text] : c.shown) EXPECT_EQ(textOf(card, name), text) << c.folio;
    EXPECT_EQ(findByName(card, c.absent), nullptr) << c.folio;
    // As the hotel page holds it: the page's width, at its top.
    testing::TestWindow window;
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    page->set_border_width(16);
    page->pack_start(card, Gtk::PACK_SHRINK);
    window.show(*page);
    testing::expectLaidOut(*page, std::string("folio, ") + c.state);
    // The card is a local, not a managed widget, and the window declared after it is destroyed
    // first. Taking the card out leaves its end to its own scope.
    page->remove(card);
  }

  // The two sides of the boundary: 5 charged with nothing paid is due, while 5 paid of 5, a
  // balance of exactly zero, already counts as settled.
  FolioSummaryCard due(FolioData::fromJson(json::parse(R"({"charges": [{"amount": 5}]})")));
  FolioSummaryCard settled(FolioData::fromJson(json::parse(R"({"charges": [{"amount": 5}],
                                                              "amount_paid": 5})")));
  testing::TestWindow window(800, 600);
  auto* both = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  both->pack_start(due);
  both->pack_start(settled);
  window.show(*both);
  // Read only after the window is shown, since the colour comes from the style context.
  EXPECT_EQ(colourOf(due, "folio-balance-label"), FolioSummaryCard::kDue);
  EXPECT_EQ(colourOf(settled, "folio-balance-label"), FolioSummaryCard::kSettled);
  both->remove(due);
  both->remove(settled);
}

// Fields left out of the body are allowed, even all of them; malformed JSON throws and fails the
// test that called this.
EventBooking eventOf(const char* body) { return EventBooking::fromJson(json::parse(body)); }

TEST(EventDetailSheetTest, RowsChipsAndTheChargeButton) {
  ProviderContainer container;
  // The two deposit fields disagree on purpose: the "paid" status wins over the false flag. No
  // event status is sent, so the chip falls back to "Inquiry".
  EventDetailSheet gala(container, eventOf(R"({"name": "Charity Gala", "event_type": "gala",
      "deposit_amount": 5000, "deposit_paid": false, "deposit_status": "paid",
      "venue_name": "Ballroom"})"));
  EXPECT_EQ(textOf(gala, "event-sheet-type"), "Gala");
  EXPECT_EQ(textOf(gala, "event-sheet-status"), "Inquiry");
  EXPECT_EQ(textOf(gala, "event-deposit-status"), "Paid");
  EXPECT_EQ(textOf(gala, "event-venue"), "Ballroom");
  // A deposit amount alone brings no charge button; this event has no reservation to charge. The
  // other rows are left out because their fields were not sent.
  for (const char* absent : {"event-charge", "event-guest", "event-when", "event-guests",
                             "event-services", "event-notes"}) {
    EXPECT_EQ(findByName(gala, absent), nullptr) << absent;
  }

  // With a reservation the button appears, though no deposit amount is sent, and a deposit without
  // a status reads "Pending". A guest count of 0 gets no row, just like a missing one.
  EventDetailSheet stay(container, eventOf(R"({"reservation_id": "res-1", "guest_count": 0,
      "notes": "Side door", "services": ["Band"]})"));
  EXPECT_NE(findByName(stay, "event-charge"), nullptr);
  EXPECT_EQ(textOf(stay, "event-deposit-status"), "Pending");
  EXPECT_EQ(textOf(stay, "event-notes"), "Side door");
  EXPECT_EQ(textOf(stay, "event-service-1"), "Band");
  EXPECT_EQ(findByName(stay, "event-guests"), nullptr);
  EventDetailSheet blank(container, eventOf(R"({"reservation_id": ""})"));
  EXPECT_EQ(findByName(blank, "event-charge"), nullptr);
}

TEST(EventsSectionTest, TodaysCardsAndTheFoldedUpcomingList) {
  ProviderContainer container;
  // The test keeps its own pointers to both lists so that it can emit into them while the section
  // listens.
  auto today = std::make_shared<EventList>();
  auto upcoming = std::make_shared<EventList>();
  // Both overrides come before the section is built on this container, so it starts out on these
  // lists.
  container.overrideWithValue(eventsTodayProvider, today);
  container.overrideWithValue(eventsUpcomingProvider, upcoming);
  testing::TestWindow window;
  EventsSection section(container);
  window.present(section);
  // Neither list has emitted yet, which is what the section shows as loading.
  EXPECT_NE(findByName(section, "events-spinner"), nullptr);
  testing::expectLaidOut(section, "events loading");

  today->emit({eventOf(R"({"name": "Gala night", "event_type": "gala", "guest_count": 40})")});
  // Events without any field still count towards the header's 3. Only the last is named, so
  // finding "Dinner" at card 3 shows that the order is kept.
  upcoming->emit({eventOf("{}"), eventOf("{}"), eventOf(R"({"name": "Dinner"})")});
  pump();
  // The card shows the type as sent, "gala", where the detail sheet capitalises it.
  EXPECT_EQ(textOf(section, "event-card-today-1-type"), "gala");
  EXPECT_EQ(textOf(section, "event-card-today-1-guests"), "40");
  EXPECT_EQ(textOf(section, "events-upcoming-label"), "Upcoming (3)");
  // While folded, the upcoming cards are absent from the widget tree search, though the header
  // already counts them.
  EXPECT_EQ(findByName(section, "event-card-upcoming-1"), nullptr);
  testing::expectLaidOut(section, "today's events, upcoming folded");
  click(section, "events-upcoming-header");
  EXPECT_EQ(textOf(section, "event-card-upcoming-3-name"), "Dinner");
  EXPECT_EQ(findByName(section, "event-card-upcoming-3-type"), nullptr);  // compact: no chip
  testing::expectLaidOut(section, "upcoming unfolded");
  // The same header folds the list again, and the cards opened by the first click must be gone.
  click(section, "events-upcoming-header");
  EXPECT_EQ(findByName(section, "event-card-upcoming-1"), nullptr);

  // An empty list is an answer, not a failure: today gets its own message, while the upcoming part
  // fails independently beside it.
  today->emit({});
  upcoming->emitError(std::make_exception_ptr(std::runtime_error("bad list")));
  pump();
  EXPECT_EQ(textOf(section, "events-empty"), "No events today");
  EXPECT_EQ(findByName(section, "events-upcoming-header"), nullptr);  // failed: nothing shown
  testing::expectLaidOut(section, "no events today");

  // An error after earlier data replaces what was shown. Today's failure is told to staff, unlike
  // that of the upcoming list, which just disappears.
  today->emitError(std::make_exception_ptr(std::runtime_error("server down")));
  pump();
  EXPECT_NE(findByName(section, "events-error"), nullptr);
  testing::expectLaidOut(section, "events unavailable");
}

}  // namespace
}  // namespace morvane
