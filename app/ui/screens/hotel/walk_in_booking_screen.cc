/*
 * Builds a form that books a room for a guest who arrives on the spot, and keeps its widgets in
 * step with the state held by booking_. Dates, head counts and the chosen room go to that notifier
 * at once; its listener runs showState, which redraws from the state. The typed guest texts stay
 * in their entries until submit copies them over. Room lists and the rate arrive through
 * coroutines, which check that the screen still exists before they touch a member again. loadRooms
 * runs on opening and after a change of dates, and only its newest run may fill the grid.
 */
#include "app/ui/screens/hotel/walk_in_booking_screen.h"

#include <exception>
#include <utility>

#include "app/core/clock.h"
#include "app/core/error_text.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/date_picker.h"
#include "app/ui/widgets/common/hinted_text_view.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/ui/widgets/hotel/walk_in_room_tile.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

constexpr int kWalkInMargin = 16;
constexpr int kWalkInColumns = 3;
// plusMicroseconds counts in microseconds, so the date steps below treat a day as this fixed
// length.
constexpr std::int64_t kDay = DateTime::kMicrosecondsPerDay;

// The plural ending starts at two: 1 gives "1 night" and 3 gives "3 nights".
std::string nightsText(std::int64_t nights) {
  return std::to_string(nights) + " night" + (nights >= 2 ? "s" : "");
}

}  // namespace

// Builds the whole widget tree first, then subscribes and draws the state, and last starts the
// first room load. showState uses the counter buttons that buildGuestPart stores, so it must not
// run before that call; this is why the listener is attached only near the end.
WalkInBookingScreen::WalkInBookingScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      booking_(context.container.read(walkInBookingProvider)) {
  set_name("walk-in-screen");
  get_style_context()->add_class("screen");
  installHotelStyle(*this);
  // Each visit books a new guest from now: nothing of the last visit is carried over.
  booking_->reset();
  pack_start(
      *Gtk::make_managed<TopBar>("Walk-In Booking", [this] { context_.router.go("/hotel"); }),
      Gtk::PACK_SHRINK);

  // One column, top to bottom: the dates, the rooms, the rate, the guest and the booking, so
  // that the room is chosen before the guest is typed and the button closes the form.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_name("walkin-column");
  column->set_margin_start(kWalkInMargin);
  column->set_margin_end(kWalkInMargin);
  column->set_margin_top(12);
  column->set_margin_bottom(kWalkInMargin);
  column->pack_start(buildDates(), Gtk::PACK_SHRINK);
  column->pack_start(hotelHeading("Available Rooms"), Gtk::PACK_SHRINK);
  roomSpinner_.set_name("walkin-rooms-spinner");
  roomSpinner_.set_size_request(32, 32);
  roomSpinner_.set_halign(Gtk::ALIGN_CENTER);
  auto* failed = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  roomError_.set_name("walkin-rooms-error");
  roomError_.get_style_context()->add_class("status-text-red");
  roomError_.set_line_wrap(true);
  failed->pack_start(roomError_, Gtk::PACK_SHRINK);
  auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
  nameWidget(*retry, "walkin-rooms-retry", "Retry");
  retry->set_halign(Gtk::ALIGN_START);
  // A retry takes nothing from the failed attempt: loadRooms gets a new generation number and
  // turns the area back to its loading page.
  retry->signal_clicked().connect([this] { spawn(loadRooms(), "walk-in rooms"); });
  failed->pack_start(*retry, Gtk::PACK_SHRINK);
  auto* empty = Gtk::make_managed<Gtk::Label>("No rooms available for these dates");
  empty->set_name("walkin-no-rooms");
  empty->get_style_context()->add_class("hotel-muted");
  auto* emptyBox = Gtk::make_managed<Gtk::EventBox>();
  emptyBox->get_style_context()->add_class("hotel-card");
  emptyBox->add(*empty);
  roomGrid_.set_row_spacing(8);
  roomGrid_.set_column_spacing(8);
  roomGrid_.set_column_homogeneous(true);
  // The stack takes the height of the page on view rather than of its tallest page, so the guest
  // fields follow directly under a short page such as the spinner.
  roomArea_.set_vhomogeneous(false);
  // loadRooms turns to these four pages by name, so a name changed here has to change there too.
  roomArea_.add(roomSpinner_, "loading");
  roomArea_.add(*failed, "status");
  roomArea_.add(*emptyBox, "empty");
  roomArea_.add(roomGrid_, "rooms");
  column->pack_start(roomArea_, Gtk::PACK_SHRINK);
  buildGuestPart(*column);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name("walkin-scroll");
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*column);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  // Comes before showState, which hides the rate and error parts while they have nothing to show,
  // and before loadRooms, because a Gtk::Stack turns only to a page whose widget is visible.
  show_all_children();
  bookingChanges_ = booking_->listen([this](const auto&) { showState(); });
  showState();
  spawn(loadRooms(), "walk-in rooms");
}

// Packs check-in, the nights badge and check-out from left to right, in the order of the calls.
// The two buttons only open a picker; the dates on them are written by showState.
Gtk::Widget& WalkInBookingScreen::buildDates() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // Wraps a member label in a button and returns the button, so that each caller can connect its
  // own picker. The label is named after the button: "walkin-check-in" gives
  // "walkin-check-in-date".
  auto field = [row](const char* name, const char* title, Gtk::Label& value) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    nameWidget(*button, name, title);
    button->get_style_context()->add_class("hotel-card");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->get_style_context()->add_class("hotel-muted");
    label->set_xalign(0);
    column->pack_start(*label, Gtk::PACK_SHRINK);
    value.set_name(std::string(name) + "-date");
    value.get_style_context()->add_class("hotel-heading");
    value.set_xalign(0);
    column->pack_start(value, Gtk::PACK_SHRINK);
    button->add(*column);
    row->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    return button;
  };
  field("walkin-check-in", "Check In", checkIn_)->signal_clicked().connect([this] {
    spawn(askCheckIn(), "check-in date");
  });
  nights_.set_name("walkin-nights");
  nights_.get_style_context()->add_class("status-badge");
  nights_.set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(nights_, Gtk::PACK_SHRINK);
  field("walkin-check-out", "Check Out", checkOut_)->signal_clicked().connect([this] {
    spawn(askCheckOut(), "check-out date");
  });
  return *row;
}

// Builds a minus, value and plus group for one of the two head counts. The adults flag decides
// which notifier setter the buttons call and which pair of member pointers receives them;
// showState later disables the buttons at the limits through those pointers.
Gtk::Widget& WalkInBookingScreen::counter(const char* title, const std::string& name,
                                          Gtk::Label& value, int minimum, bool adults) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->get_style_context()->add_class("hotel-muted");
  box->pack_start(*label, Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_CENTER);
  auto* less = Gtk::make_managed<Gtk::Button>();
  nameWidget(*less, name + "-less", std::string("Fewer ") + title);
  less->set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_BUTTON);
  auto* more = Gtk::make_managed<Gtk::Button>();
  nameWidget(*more, name + "-more", std::string("More ") + title);
  more->set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  value.set_name(name);
  value.set_width_chars(2);
  value.get_style_context()->add_class("hotel-heading");
  row->pack_start(*less, Gtk::PACK_SHRINK);
  row->pack_start(value, Gtk::PACK_SHRINK);
  row->pack_start(*more, Gtk::PACK_SHRINK);
  box->pack_start(*row, Gtk::PACK_SHRINK);
  // The count is read from the state at the click, not captured when the button is built, so that
  // each click goes on from the latest value: 3 children become 2, and the next click starts from
  // 2.
  less->signal_clicked().connect([this, adults] {
    const WalkInBookingState& s = booking_->state();
    adults ? booking_->updateAdults(s.adults - 1) : booking_->updateChildren(s.children - 1);
  });
  more->signal_clicked().connect([this, adults] {
    const WalkInBookingState& s = booking_->state();
    adults ? booking_->updateAdults(s.adults + 1) : booking_->updateChildren(s.children + 1);
  });
  (adults ? adultsLess_ : childrenLess_) = less;
  (adults ? adultsMore_ : childrenMore_) = more;
  (void)minimum;
  return *box;
}

// Adds the rate, the guest fields, the counters, the error and the button below the rooms, in this
// order. It also sets notes_ and the four counter button pointers, which submit and showState rely
// on.
void WalkInBookingScreen::buildGuestPart(Gtk::Box& column) {
  rateSummary_.set_name("walkin-rate-summary");
  rateSummary_.get_style_context()->add_class("hotel-total");
  // The title comes in as a label because one of the two rows has a fixed title, while the
  // other's, stayNights_, is rewritten when the dates change.
  auto line = [this](const char* name, Gtk::Label& title, Gtk::Label& value) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(title, Gtk::PACK_SHRINK);
    value.set_name(name);
    value.get_style_context()->add_class("hotel-heading");
    row->pack_end(value, Gtk::PACK_SHRINK);
    rateSummary_.pack_start(*row, Gtk::PACK_SHRINK);
  };
  line("walkin-nightly-rate", *Gtk::make_managed<Gtk::Label>("Nightly Rate"), nightlyRate_);
  stayNights_.set_name("walkin-stay-nights");
  line("walkin-stay-total", stayNights_, stayTotal_);
  holdSteadyPart(rateArea_, rateSummary_);
  column.pack_start(rateArea_, Gtk::PACK_SHRINK);

  column.pack_start(hotelHeading("Guest Details"), Gtk::PACK_SHRINK);
  // The asterisk marks the one entry that updateSubmit demands.
  const std::pair<Gtk::Entry*, std::pair<const char*, const char*>> entries[] = {
      {&guestName_, {"walkin-guest-name", "Guest Name *"}},
      {&phone_, {"walkin-phone", "Phone"}},
      {&email_, {"walkin-email", "Email"}}};
  for (const auto& [entry, texts] : entries) {
    nameWidget(*entry, texts.first, texts.second);
    entry->set_placeholder_text(texts.second);
    column.pack_start(*entry, Gtk::PACK_SHRINK);
  }
  // Typing is not sent to the notifier, so no state change would refresh the button. The name
  // helps decide whether it can be pressed and therefore calls updateSubmit itself; phone, email
  // and notes have no say in it.
  guestName_.signal_changed().connect([this] { updateSubmit(); });
  notes_ = Gtk::make_managed<HintedTextView>("walkin-notes", "Notes", 2);
  notes_->get_style_context()->add_class("hotel-notes");
  column.pack_start(*notes_, Gtk::PACK_SHRINK);
  auto* counters = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  counters->set_homogeneous(true);
  counters->pack_start(counter("Adults", "walkin-adults", adults_, 1, true));
  counters->pack_start(counter("Children", "walkin-children", children_, 0, false));
  column.pack_start(*counters, Gtk::PACK_SHRINK);

  errorBox_.set_name("walkin-error-box");
  errorBox_.get_style_context()->add_class("hotel-card");
  errorBox_.pack_start(
      *Gtk::make_managed<Gtk::Image>("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON),
      Gtk::PACK_SHRINK);
  error_.set_name("walkin-error");
  error_.get_style_context()->add_class("status-text-red");
  error_.set_line_wrap(true);
  error_.set_xalign(0);
  errorBox_.pack_start(error_, Gtk::PACK_EXPAND_WIDGET);
  errorArea_.set_name("walkin-error-area");
  holdSteadyPart(errorArea_, errorBox_);
  column.pack_start(errorArea_, Gtk::PACK_SHRINK);

  nameWidget(submit_, "walkin-submit", "Create Booking");
  PressSettle::kind(submit_, PressKind::Commits);
  submit_.get_style_context()->add_class("hotel-action");
  submit_.get_style_context()->add_class("teal");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(submitSpinner_, Gtk::PACK_SHRINK);
  submitLabel_.set_name("walkin-submit-label");
  content->pack_start(submitLabel_, Gtk::PACK_SHRINK);
  submit_.add(*content);
  submit_.signal_clicked().connect([this] { spawn(submit(), "walk-in booking"); });
  column.pack_start(submit_, Gtk::PACK_SHRINK);
}

// Draws all that depends on the state, both when the listener reports a change and when selectRoom
// has stored a new rate. It only reads the notifier, so it does not set off another change.
void WalkInBookingScreen::showState() {
  const WalkInBookingState& s = booking_->state();
  checkIn_.set_text(Formatters::date(s.checkInDate.toTimePoint()));
  checkOut_.set_text(Formatters::date(s.checkOutDate.toTimePoint()));
  nights_.set_text(nightsText(s.nights()));
  adults_.set_text(std::to_string(s.adults));
  children_.set_text(std::to_string(s.children));
  // The range of the counters is kept by disabling buttons: adults step between 1 and 10, children
  // between 0 and 10. At 9 adults the plus button still works, at 10 it is off.
  adultsLess_->set_sensitive(s.adults > 1);
  adultsMore_->set_sensitive(s.adults < 10);
  childrenLess_->set_sensitive(s.children > 0);
  childrenMore_->set_sensitive(s.children < 10);
  showSteadyPart(rateSummary_, s.selectedRoomId.has_value());
  nightlyRate_.set_text(Formatters::currency(keptRate_));
  stayNights_.set_text(nightsText(s.nights()));
  // The total is the rate times the nights: 120 a night for 3 nights gives 360. updateSubmit works
  // out the same product for the button, so the two have to change together.
  stayTotal_.set_text(Formatters::currency(keptRate_ * static_cast<double>(s.nights())));
  showSteadyPart(errorBox_, s.error.has_value());
  error_.set_text(s.error.value_or(""));
  // Tiles are rebuilt only when the selection differs from the one drawn, so a change of head
  // count or of the error leaves the grid alone.
  if (s.selectedRoomId != shownSelection_) showRooms();
  updateSubmit();
}

// Rebuilds the tiles from rooms_ and the current selection. shownSelection_ is set first, since
// the tiles are compared with it and showState uses it to tell whether the grid is up to date.
void WalkInBookingScreen::showRooms() {
  shownSelection_ = booking_->state().selectedRoomId;
  // A click on a tile can lead here through selectRoom and the listener, so the old tiles go to
  // removeChildrenLater: removing one directly could destroy it during its own signal.
  removeChildrenLater(roomGrid_);
  int i = 0;
  for (const AvailableRoom& entry : rooms_) {
    auto* tile = Gtk::make_managed<WalkInRoomTile>(entry, shownSelection_ == entry.room.id);
    if (!entry.hasMaintenance) {
      // The id is copied into the handler, because rooms_ is replaced by the next load.
      tile->signal_clicked().connect(
          [this, id = entry.room.id] { spawn(selectRoom(id), "walk-in room"); });
    }
    // Fills row by row: index 4 goes to column 1 of row 1, as 4 % 3 is 1 and 4 / 3 is 1.
    roomGrid_.attach(*tile, i % kWalkInColumns, i / kWalkInColumns);
    ++i;
  }
  // With fewer than three rooms, blank labels fill the rest of the first row, so that a tile keeps
  // a third of the width. Two rooms leave i at 2 and add one label; three or more add none.
  for (; i < kWalkInColumns; ++i) roomGrid_.attach(*Gtk::make_managed<Gtk::Label>(), i, 0);
  roomGrid_.show_all();
}

// Sets the button's text and whether it can be pressed. It stands apart from showState so that
// typing a name can run it alone.
void WalkInBookingScreen::updateSubmit() {
  const WalkInBookingState& s = booking_->state();
  // A stopped spinner draws nothing; the label empties while the booking is written.
  if (s.isSubmitting) {
    submitSpinner_.start();
  } else {
    submitSpinner_.stop();
  }
  // The order of the cases counts: a booking being written comes before a missing room, and the
  // price appears only when neither holds.
  submitLabel_.set_text(
      s.isSubmitting      ? std::string()
      : !s.selectedRoomId ? std::string("Select a Room")
                          : "Create Booking \u2014 " +
                                Formatters::currency(keptRate_ * static_cast<double>(s.nights())));
  // A name made of blanks counts as empty, because it is trimmed for this test. The button is off
  // while a booking is being written, so that a second click does not start another.
  submit_.set_sensitive(s.selectedRoomId.has_value() &&
                        !trimmedText(guestName_.get_text().raw()).empty() && !s.isSubmitting);
}

// Reads the rooms for the dates in the state and turns roomArea_ to the page that fits the result.
// Loads can overlap when the dates change quickly, so each takes the next generation number and
// its result counts only while that number is the latest.
Task<void> WalkInBookingScreen::loadRooms() {
  const AliveGuard alive(*this);
  const std::uint64_t generation = ++loadGeneration_;
  loading_ = true;
  roomSpinner_.start();
  roomArea_.set_visible_child("loading");
  // Stays without a value on failure, which keeps a failed read apart from a good one that found
  // no rooms.
  std::optional<std::vector<AvailableRoom>> rooms;
  std::string failure;
  try {
    auto reading = booking_->getAvailableRooms();
    rooms = co_await std::move(reading);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  // alive is tested first, because loadGeneration_ is a member and cannot be read once the screen
  // is gone. If load 1 ends after load 2 has begun, it leaves here without touching the spinner,
  // the page or rooms_, which are now load 2's to set.
  if (!alive.alive() || generation != loadGeneration_) co_return;
  loading_ = false;
  roomSpinner_.stop();
  if (!rooms) {
    roomError_.set_text("Rooms could not be loaded: " + failure);
    roomArea_.set_visible_child("status");
    co_return;
  }
  rooms_ = std::move(*rooms);
  // Called directly, since a new list need not change the selection, and showState would then
  // leave the old tiles standing.
  showRooms();
  roomArea_.set_visible_child(rooms_.empty() ? "empty" : "rooms");
}

// Keeps the check-out if it is still after the new check-in, and otherwise sets it one day later.
// With a stay from the 10th to the 12th, picking the 11th keeps the 12th, while picking the 14th
// moves the check-out to the 15th.
void WalkInBookingScreen::pickCheckIn(DateTime day) {
  const WalkInBookingState& s = booking_->state();
  const DateTime checkOut =
      day.isBefore(s.checkOutDate) ? s.checkOutDate : day.plusMicroseconds(kDay);
  booking_->setDates(day, checkOut);
  spawn(loadRooms(), "walk-in rooms");
}

// Passes the day on as it is and leaves the order of the dates to the caller; askCheckOut does its
// part by offering days from one day after check-in.
void WalkInBookingScreen::pickCheckOut(DateTime day) {
  booking_->setDates(booking_->state().checkInDate, day);
  spawn(loadRooms(), "walk-in rooms");
}

// Offers days from one day before now to 365 days after it, with the present check-in as the
// starting choice. Closing the picker without a day changes nothing.
Task<void> WalkInBookingScreen::askCheckIn() {
  const AliveGuard alive(*this);
  const DateTime now = DateTime::fromTimePoint(context_.container.read(clockProvider)->now());
  auto asking = pickDay(*this, "Check In", booking_->state().checkInDate,
                        now.plusMicroseconds(-kDay), now.plusMicroseconds(365 * kDay));
  const std::optional<DateTime> day = co_await std::move(asking);
  if (day && alive.alive()) pickCheckIn(*day);
}

// The range hangs on the check-in, not on today: a stay from the 10th can end on the 11th at the
// earliest, and 365 days after check-in at the latest.
Task<void> WalkInBookingScreen::askCheckOut() {
  const AliveGuard alive(*this);
  const WalkInBookingState s = booking_->state();
  auto asking = pickDay(*this, "Check Out", s.checkOutDate, s.checkInDate.plusMicroseconds(kDay),
                        s.checkInDate.plusMicroseconds(365 * kDay));
  const std::optional<DateTime> day = co_await std::move(asking);
  if (day && alive.alive()) pickCheckOut(*day);
}

// The choice is stored before the rate is asked for, because getSelectedRoomRate takes no id and
// goes by the selected room. roomId is a parameter by value, so the coroutine owns its text.
Task<void> WalkInBookingScreen::selectRoom(std::string roomId) {
  const AliveGuard alive(*this);
  booking_->selectRoom(std::move(roomId));
  auto reading = booking_->getSelectedRoomRate();
  const double rate = co_await std::move(reading);
  if (!alive.alive()) co_return;
  // The rate lives in the screen and not in the notifier's state, so storing it wakes no listener
  // and showState has to be called here.
  keptRate_ = rate;
  showState();
}

// Hands the typed texts to the notifier and then has the booking written from them. If
// createBooking returns false, the screen stays open with all its entries as typed.
Task<void> WalkInBookingScreen::submit() {
  const AliveGuard alive(*this);
  booking_->updateGuestName(guestName_.get_text());
  booking_->updateGuestPhone(phone_.get_text());
  booking_->updateGuestEmail(email_.get_text());
  booking_->updateNotes(notes_->text());
  // Looked up before the wait and the change of route, while this screen still has its place in
  // the window.
  OverlayHost* host = OverlayHost::of(*this);
  auto booking = booking_->createBooking();
  const bool booked = co_await std::move(booking);
  if (!booked || !alive.alive()) co_return;
  // Changing the route can destroy this screen, so the router and the host are held in locals and
  // no member is used after go. Without a host the toast is left out.
  AppRouter& router = context_.router;
  router.go("/hotel");
  if (host != nullptr) host->showToast("Walk-in booking created", ToastKind::success);
}

}  // namespace morvane
