/*
 * Turns one room's view into the texts its painted face shows, and keeps a running session's
 * clock, projected charge and glow moving. A new view refills the whole face, while the one-second
 * timer replaces just the clock and the projection. The glow runs apart from that timer, on the
 * widget's frame clock. Elapsed time is worked out afresh from the session's start at each tick,
 * so a late tick leaves no lasting error.
 */
#include "app/ui/widgets/hotel/ktv_room_card.h"

#include <cmath>
#include <utility>

#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/ktv_style.h"

namespace morvane {
namespace {

constexpr double kKtvPulseLow = 0.7;
constexpr double kKtvPulseHigh = 1.0;

std::chrono::seconds ktvElapsedSince(Clock& clock, const KtvRoomView& room) {
  // A room without a start reads as 0 seconds, so callers need no case of their own for it.
  if (!room.sessionStartedAt) return std::chrono::seconds(0);
  return std::chrono::duration_cast<std::chrono::seconds>(clock.now() -
                                                          room.sessionStartedAt->toTimePoint());
}

std::string ktvProjectedText(const KtvRoomView& room, std::chrono::seconds elapsed) {
  return ktvWholeNumber(ktvProjectedCharge(room, elapsed)) + " K projected";
}

}  // namespace

// The period is one way, low to high, so a full swing takes two. With 1500 ms: 0 gives 0.7, 750
// gives phase 0.5 and so 0.85, 1500 gives 1.0, and 2250 folds from phase 1.5 back to 0.5, again
// 0.85.
double KtvRoomCard::pulseStrength(std::chrono::milliseconds sinceStart) {
  const double period = static_cast<double>(kPulsePeriod.count());
  double phase = std::fmod(static_cast<double>(sinceStart.count()), 2 * period) / period;
  if (phase > 1) phase = 2 - phase;  // back again
  const double eased = 0.5 - 0.5 * std::cos(M_PI * phase);
  return kKtvPulseLow + (kKtvPulseHigh - kKtvPulseLow) * eased;
}

KtvRoomCard::KtvRoomCard(Clock& clock, KtvRoomView room, double fbTotal,
                         std::function<void()> onTap)
    : clock_(clock), room_(std::move(room)), onTap_(std::move(onTap)) {
  installKtvStyle(*this);
  nameWidget(*this, "ktv-card-" + room_.id, room_.name);
  PressSettle::subject(*this, "ktv room " + room_.id);
  get_style_context()->add_class("ktv-card");  // a bare button: the face paints the card
  set_relief(Gtk::RELIEF_NONE);
  signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  add(face_);
  show_all_children();
  fill(fbTotal);
  startClock();
}

// The widget name and press subject keep the id from construction while partText goes by the id in
// `room_`, so `room` must carry the same id. `fbTotal` is not kept: pass the current total each
// time.
void KtvRoomCard::update(KtvRoomView room, double fbTotal) {
  // Compared before `room_` is overwritten, while the old status and start can still be read.
  const bool restart =
      room.status != room_.status || room.sessionStartedAt != room_.sessionStartedAt;
  room_ = std::move(room);
  get_accessible()->set_name(room_.name);
  fill(fbTotal);
  if (restart) startClock();
}

void KtvRoomCard::fill(double fbTotal) {
  ++fills_;
  const bool occupied = room_.status == "occupied";
  const std::chrono::seconds elapsed = ktvElapsedSince(clock_, room_);
  KtvTileTexts texts{.name = room_.name, .status = room_.status, .session = occupied};
  if (room_.tier && !room_.tier->empty()) texts.tier = *room_.tier;
  texts.clock = ktvClockText(elapsed);
  if (occupied && room_.ratePerHour) texts.projected = ktvProjectedText(room_, elapsed);
  if (occupied && fbTotal > 0) texts.fb = ktvWholeNumber(fbTotal) + " K F&B";
  if (occupied && (room_.guestCount || room_.packageName)) {
    // 4 guests with package "Gold" read "4  ·  Gold"; either one alone stands without the
    // separator.
    std::string guests = room_.guestCount ? std::to_string(*room_.guestCount) : "";
    if (room_.packageName) guests += (guests.empty() ? "" : "  ·  ") + *room_.packageName;
    texts.guests = guests;
  }
  if (!occupied && room_.status != "cleaning" && room_.ratePerHour) {
    texts.rate = ktvWholeNumber(*room_.ratePerHour) + " K/hr";
  }
  face_.setTexts(std::move(texts));
  describe();
}

void KtvRoomCard::describe() {
  std::string spoken = face_.texts().spoken();
  // The spoken clock goes to the minute, so most ticks end here and screen readers are not told of
  // a change each second.
  if (spoken == description_) return;
  description_ = std::move(spoken);
  get_accessible()->set_description(description_);
}

std::optional<std::string> KtvRoomCard::partText(const std::string& name) const {
  const KtvTileTexts& t = face_.texts();
  const std::string suffix = "-" + room_.id;
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(),
                                                   suffix) != 0) {
    return std::nullopt;
  }
  // What is left must match a part exactly: for room "1", "ktv-clock-2-1" ends in "-1" but leaves
  // "ktv-clock-2", which is no part.
  const std::string part = name.substr(0, name.size() - suffix.size());
  if (part == "ktv-name") return t.name;
  if (part == "ktv-status") return std::string(ktvRoomLook(t.status).label);
  if (part == "ktv-tier") return t.tier;
  if (part == "ktv-rate") return t.rate;
  if (!t.session) return std::nullopt;
  if (part == "ktv-clock") return t.clock;
  if (part == "ktv-projected") return t.projected;
  if (part == "ktv-fb") return t.fb;
  if (part == "ktv-guests") return t.guests;
  return std::nullopt;
}

void KtvRoomCard::startClock() {
  timer_.stop();
  // The old callback goes first: its id is about to be replaced, and without it the callback could
  // not be removed.
  if (pulseCallback_ != 0) {
    remove_tick_callback(pulseCallback_);
    pulseCallback_ = 0;
  }
  face_.setGlow(1.0);
  tick();
  if (room_.status != "occupied" || !room_.sessionStartedAt) return;
  timer_ = Timer::periodic(clock_, std::chrono::seconds(1), [this] { tick(); });
  // A desk set to reduce motion (the display's "enable animations" turned off) sees a steady glow.
  if (!get_settings()->property_gtk_enable_animations()) return;
  pulseStartedUs_ = 0;
  pulseCallback_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& frames) {
    const gint64 now = frames->get_frame_time();
    // 0 stands for "no frame seen yet", so the pulse counts from its first frame; frame times are
    // in microseconds.
    if (pulseStartedUs_ == 0) pulseStartedUs_ = now;
    pulseAt(std::chrono::milliseconds((now - pulseStartedUs_) / 1000));
    return true;
  });
}

void KtvRoomCard::pulseAt(std::chrono::milliseconds sinceStart) {
  face_.setGlow(pulseStrength(sinceStart));
}

void KtvRoomCard::tick() {
  const std::chrono::seconds elapsed = ktvElapsedSince(clock_, room_);
  face_.setClock(ktvClockText(elapsed));
  face_.setProjected(ktvProjectedText(room_, elapsed));
  describe();
}

}  // namespace morvane
