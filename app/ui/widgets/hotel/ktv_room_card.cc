#include "app/ui/widgets/hotel/ktv_room_card.h"

#include <cmath>
#include <utility>

#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/ktv_style.h"

namespace morvane {
namespace {

constexpr double kKtvPulseLow = 0.7;
constexpr double kKtvPulseHigh = 1.0;

// `child` in its own place among the tile's parts: hidden, the part still keeps its gap to the
// others, as the tile has always been laid out.
void ktvOptionalPart(Gtk::Box& area, Gtk::Widget& child) {
  area.pack_start(child, Gtk::PACK_SHRINK);
}

void ktvStyled(Gtk::Widget& widget, const char* cssClass) {
  widget.get_style_context()->add_class(cssClass);
}

std::chrono::seconds ktvElapsedSince(Clock& clock, const KtvRoomView& room) {
  if (!room.sessionStartedAt) return std::chrono::seconds(0);
  return std::chrono::duration_cast<std::chrono::seconds>(clock.now() -
                                                          room.sessionStartedAt->toTimePoint());
}

}  // namespace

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
  ktvStyled(*this, "ktv-card");
  set_relief(Gtk::RELIEF_NONE);
  signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  buildTop();
  tier_.set_name("ktv-tier-" + room_.id);
  ktvStyled(tier_, "ktv-tier");
  tier_.set_halign(Gtk::ALIGN_START);
  ktvOptionalPart(tierArea_, tier_);
  content_.pack_start(tierArea_, Gtk::PACK_SHRINK);
  buildSession();
  ktvOptionalPart(sessionArea_, session_);
  content_.pack_start(sessionArea_, Gtk::PACK_SHRINK);
  rate_.set_name("ktv-rate-" + room_.id);
  ktvStyled(rate_, "ktv-rate");
  rate_.set_xalign(0);
  ktvOptionalPart(rateArea_, rate_);
  content_.pack_start(rateArea_, Gtk::PACK_SHRINK);
  add(content_);
  show_all_children();
  fill(fbTotal);
  startClock();
}

// The name and the status chip.
void KtvRoomCard::buildTop() {
  name_.set_name("ktv-name-" + room_.id);
  ktvStyled(name_, "ktv-name");
  name_.set_xalign(0);
  mayBeCut(name_);
  chip_.set_name("ktv-status-" + room_.id);
  ktvStyled(chip_, "ktv-chip");
  chip_.set_valign(Gtk::ALIGN_CENTER);
  chipIcon_.set_pixel_size(14);
  chip_.pack_start(chipIcon_, Gtk::PACK_SHRINK);
  chip_.pack_start(chipLabel_, Gtk::PACK_SHRINK);
  top_.pack_start(name_, Gtk::PACK_EXPAND_WIDGET);
  top_.pack_end(chip_, Gtk::PACK_SHRINK);
  content_.pack_start(top_, Gtk::PACK_SHRINK);
}

// A running session's parts: the clock in its glow, the projection, food and drink, the guests.
void KtvRoomCard::buildSession() {
  clockIcon_.set_from_icon_name("alarm-symbolic", Gtk::ICON_SIZE_BUTTON);
  ktvStyled(clockIcon_, "ktv-clock-icon");
  clockText_.set_name("ktv-clock-" + room_.id);
  ktvStyled(clockText_, "ktv-clock");
  ktvStyled(glow_, "ktv-glow");
  glow_.set_halign(Gtk::ALIGN_START);
  glow_.pack_start(clockIcon_, Gtk::PACK_SHRINK);
  glow_.pack_start(clockText_, Gtk::PACK_SHRINK);
  session_.pack_start(glow_, Gtk::PACK_SHRINK);
  projected_.set_name("ktv-projected-" + room_.id);
  ktvStyled(projected_, "ktv-projected");
  ktvOptionalPart(projectedArea_, projected_);
  session_.pack_start(projectedArea_, Gtk::PACK_SHRINK);
  fb_.set_name("ktv-fb-" + room_.id);
  ktvStyled(fb_, "ktv-fb");
  fb_.set_xalign(0);
  ktvOptionalPart(fbArea_, fb_);
  session_.pack_start(fbArea_, Gtk::PACK_SHRINK);
  guestsIcon_.set_from_icon_name("system-users-symbolic", Gtk::ICON_SIZE_MENU);
  ktvStyled(guestsIcon_, "ktv-muted");
  guestsText_.set_name("ktv-guests-" + room_.id);
  ktvStyled(guestsText_, "ktv-muted");
  guestsText_.set_xalign(0);
  mayBeCut(guestsText_);
  guests_.pack_start(guestsIcon_, Gtk::PACK_SHRINK);
  guests_.pack_start(guestsText_, Gtk::PACK_EXPAND_WIDGET);
  ktvOptionalPart(guestsArea_, guests_);
  session_.pack_start(guestsArea_, Gtk::PACK_SHRINK);
}

void KtvRoomCard::update(KtvRoomView room, double fbTotal) {
  const bool restart =
      room.status != room_.status || room.sessionStartedAt != room_.sessionStartedAt;
  room_ = std::move(room);
  get_accessible()->set_name(room_.name);
  fill(fbTotal);
  if (restart) startClock();
}

void KtvRoomCard::fill(double fbTotal) {
  ++fills_;
  const KtvRoomLook look = ktvRoomLook(room_.status);
  const bool occupied = room_.status == "occupied";
  setKtvStatusClass(*this, room_.status);
  setKtvStatusClass(chip_, room_.status);
  name_.set_text(room_.name);
  chipIcon_.set_from_icon_name(look.icon, Gtk::ICON_SIZE_MENU);
  chipLabel_.set_text(look.label);
  const bool hasTier = room_.tier && !room_.tier->empty();
  tier_.set_text(hasTier ? *room_.tier : "");
  tier_.set_visible(hasTier);

  session_.set_visible(occupied);
  projected_.set_visible(occupied && room_.ratePerHour.has_value());
  fb_.set_visible(occupied && fbTotal > 0);
  fb_.set_text(ktvWholeNumber(fbTotal) + " K F&B");
  const bool hasGuests = room_.guestCount || room_.packageName;
  guests_.set_visible(occupied && hasGuests);
  std::string guests = room_.guestCount ? std::to_string(*room_.guestCount) : "";
  if (room_.packageName) guests += (guests.empty() ? "" : "  ·  ") + *room_.packageName;
  guestsText_.set_text(guests);

  rate_.set_visible(!occupied && room_.status != "cleaning" && room_.ratePerHour);
  rate_.set_text(ktvWholeNumber(room_.ratePerHour.value_or(0)) + " K/hr");
  tick();
}

void KtvRoomCard::show_all_vfunc() { show(); }

void KtvRoomCard::startClock() {
  timer_.stop();
  if (pulseCallback_ != 0) {
    remove_tick_callback(pulseCallback_);
    pulseCallback_ = 0;
  }
  glow_.set_opacity(1.0);
  tick();
  if (room_.status != "occupied" || !room_.sessionStartedAt) return;
  timer_ = Timer::periodic(clock_, std::chrono::seconds(1), [this] { tick(); });
  // A desk set to reduce motion (the display's "enable animations" turned off) sees a steady glow.
  if (!get_settings()->property_gtk_enable_animations()) return;
  pulseStartedUs_ = 0;
  pulseCallback_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& frames) {
    const gint64 now = frames->get_frame_time();
    if (pulseStartedUs_ == 0) pulseStartedUs_ = now;
    pulseAt(std::chrono::milliseconds((now - pulseStartedUs_) / 1000));
    return true;
  });
}

void KtvRoomCard::pulseAt(std::chrono::milliseconds sinceStart) {
  glow_.set_opacity(pulseStrength(sinceStart));
}

void KtvRoomCard::tick() {
  const std::chrono::seconds elapsed = ktvElapsedSince(clock_, room_);
  clockText_.setText(ktvClockText(elapsed));
  projected_.setText(ktvWholeNumber(ktvProjectedCharge(room_, elapsed)) + " K projected");
}

}  // namespace morvane
