/*
 * Turns a watched count of failed sales into a pill that swells and shrinks while the count is
 * above zero. The listener feeds states to update(), which shows or hides the widget and starts or
 * stops a frame-clock tick. The tick only works out scale_ and asks for a redraw; on_draw then
 * applies that scale to the Cairo context. The pulse never touches the layout, so on_size_allocate
 * widens the clip to give the enlarged pill room to paint.
 */
#include "app/ui/widgets/sync/failed_count_badge.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/providers/sync/sync_providers.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {

namespace {

// The standard ease-in-out curve: the cubic Bezier through (0.42, 0) and (0.58, 1).
double easeInOut(double x) {
  // One coordinate of a cubic Bezier that runs from 0 to 1: the start point is 0, so its u * u * u
  // term drops out.
  auto bezier = [](double p1, double p2, double t) {
    const double u = 1.0 - t;
    return 3.0 * p1 * u * u * t + 3.0 * p2 * u * t * t + t * t * t;
  };
  // The curve gives x and y as functions of t, so t has to be found from x first. x only rises
  // with t, which lets bisection work; 40 halvings leave an error of about 1e-12.
  double lo = 0.0, hi = 1.0, t = x;
  for (int i = 0; i < 40; ++i) {
    t = (lo + hi) / 2.0;
    if (bezier(0.42, 0.58, t) < x) {
      lo = t;
    } else {
      hi = t;
    }
  }
  return bezier(0.0, 1.0, t);
}
}  // namespace

std::string FailedCountBadge::textFor(std::int64_t count) {
  return fmt::format("{} failed sale{}", count, count == 1 ? "" : "s");
}

double FailedCountBadge::pulseScaleAt(std::int64_t elapsedMicros) {
  // Forwards for one pulse, backwards for the next, and so on.
  const std::int64_t phase = std::max<std::int64_t>(0, elapsedMicros) % (2 * kPulseMicros);
  // At 1,000,000 microseconds this is 0.5 on the way up, and at 3,000,000 it is (4,000,000 -
  // 3,000,000) / 2,000,000 = 0.5 on the way down; both give a scale of 1.075.
  const double forward = phase < kPulseMicros
                             ? static_cast<double>(phase) / kPulseMicros
                             : static_cast<double>(2 * kPulseMicros - phase) / kPulseMicros;
  return 1.0 + (kPulseScale - 1.0) * easeInOut(forward);
}

FailedCountBadge::FailedCountBadge(ProviderContainer& container, std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      onTap_(std::move(onTap)),
      count_(container.read(failedSyncCountProvider)),
      pillContent_(Gtk::ORIENTATION_HORIZONTAL, 6),
      colors_(Gtk::CssProvider::create()) {
  set_name("failed-count-badge");
  set_halign(Gtk::ALIGN_START);
  nameWidget(pill_, "failed-count-badge-button", "Failed sales");
  pill_.set_relief(Gtk::RELIEF_NONE);
  colors_->load_from_data(fmt::format(
      "button {{ background-image: none; box-shadow: none; background-color: {}; "
      "border: 1px solid {}; border-radius: 20px; padding: 6px 14px; min-height: 0; }}\n"
      "label, image {{ color: {}; }}\n"
      "label {{ font-size: 13px; font-weight: 600; }}\n",
      AppColors::warning.withOpacity(0.15).css(), AppColors::warning.withOpacity(0.4).css(),
      AppColors::warning.css()));
  // A provider added to a style context styles that one widget and not its children, so each
  // styled widget needs it.
  for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&pill_), static_cast<Gtk::Widget*>(&icon_),
                         static_cast<Gtk::Widget*>(&label_)}) {
    w->get_style_context()->add_provider(colors_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  icon_.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_MENU);
  icon_.set_pixel_size(16);
  label_.set_name("failed-count-badge-text");
  pillContent_.pack_start(icon_, Gtk::PACK_SHRINK);
  pillContent_.pack_start(label_, Gtk::PACK_SHRINK);
  pill_.add(pillContent_);
  pack_start(pill_, Gtk::PACK_SHRINK);
  pill_.show_all();
  pill_.signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  // Drawn by the count alone, and laid out all the time: a count arriving moves nothing beside
  // or below it.
  show();
  set_child_visible(false);

  subscription_ = count_->listen([this](const AsyncValue<std::int64_t>& count) { update(count); });
  update(count_->state());
}

FailedCountBadge::~FailedCountBadge() {
  // A badge freed with its page is gone from GTK already, which dropped its tick then.
  if (tick_ != 0 && gobj() != nullptr) remove_tick_callback(tick_);
}

// Only a real count of zero or less stops the pulse. An error or a missing value just hides the
// badge and leaves the tick alone, so the pulse keeps its phase.
void FailedCountBadge::update(const AsyncValue<std::int64_t>& count) {
  if (count.hasError() || !count.hasValue()) {
    set_child_visible(false);
    return;
  }
  const std::int64_t n = *count.value;
  if (n <= 0) {
    stopPulse();
    set_child_visible(false);
    return;
  }
  // A second tick would overwrite tick_ and leave the first with no id to remove it by. It also
  // means that a count going from 2 to 3 does not restart the pulse.
  if (!pulseRunning()) startPulse();
  label_.set_text(textFor(n));
  if (auto accessible = pill_.get_accessible()) accessible->set_description(textFor(n));
  set_child_visible(true);
}

void FailedCountBadge::startPulse() {
  // -1 stands for "no frame yet": onTick puts the first frame's time here, so the pulse starts
  // from elapsed 0.
  pulseStart_ = -1;
  scale_ = 1.0;
  tick_ = add_tick_callback(sigc::mem_fun(*this, &FailedCountBadge::onTick));
}

void FailedCountBadge::stopPulse() {
  if (tick_ != 0) remove_tick_callback(tick_);
  tick_ = 0;
  pulseStart_ = -1;
  scale_ = 1.0;
  queue_draw();
}

bool FailedCountBadge::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const std::int64_t now = clock->get_frame_time();
  if (pulseStart_ < 0) pulseStart_ = now;
  scale_ = pulseScaleAt(now - pulseStart_);
  queue_draw();
  // True keeps the callback registered, which tick_ relies on while it is nonzero.
  return true;
}

bool FailedCountBadge::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (scale_ != 1.0) {
    // Scaled about the pill's centre; the clip leaves room for the largest size.
    const Gtk::Allocation own = get_allocation();
    const Gtk::Allocation pill = pill_.get_allocation();
    const double cx = pill.get_x() - own.get_x() + pill.get_width() / 2.0;
    const double cy = pill.get_y() - own.get_y() + pill.get_height() / 2.0;
    cr->translate(cx, cy);
    cr->scale(scale_, scale_);
    cr->translate(-cx, -cy);
  }
  return Gtk::Box::on_draw(cr);
}

void FailedCountBadge::on_size_allocate(Gtk::Allocation& allocation) {
  // The base class sets a clip of its own, so the wider one has to come after it.
  Gtk::Box::on_size_allocate(allocation);
  // Half of the growth falls on each side: a width of 100 grows by 15, and 7.5 rounds up to 8
  // pixels.
  const int dx = static_cast<int>(std::ceil(allocation.get_width() * (kPulseScale - 1.0) / 2.0));
  const int dy = static_cast<int>(std::ceil(allocation.get_height() * (kPulseScale - 1.0) / 2.0));
  Gtk::Allocation clip(allocation.get_x() - dx, allocation.get_y() - dy,
                       allocation.get_width() + 2 * dx, allocation.get_height() + 2 * dy);
  set_clip(clip);
}

}  // namespace morvane
