// The pulsing amber pill of the dashboard while sales are refused: "N failed sale(s)". It follows
// the database's count of failed sales at once and draws nothing while that count is 0, still
// loading or failed, keeping its room. A tap runs the handler it was given.
#ifndef MORVANE_APP_UI_WIDGETS_SYNC_FAILED_COUNT_BADGE_H_
#define MORVANE_APP_UI_WIDGETS_SYNC_FAILED_COUNT_BADGE_H_

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"

namespace morvane {

class FailedCountBadge : public Gtk::Box {
 public:
  // One pulse goes from scale 1.0 to 1.15 in 2 seconds, eased in and out, then back again.
  static constexpr std::int64_t kPulseMicros = 2'000'000;
  static constexpr double kPulseScale = 1.15;

  // "1 failed sale", "2 failed sales".
  static std::string textFor(std::int64_t count);
  // The scale of the pulse `elapsedMicros` after it started.
  static double pulseScaleAt(std::int64_t elapsedMicros);

  FailedCountBadge(ProviderContainer& container, std::function<void()> onTap);
  ~FailedCountBadge() override;

  bool pulseRunning() const { return tick_ != 0; }
  double pulseScale() const { return scale_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void update(const AsyncValue<std::int64_t>& count);
  void startPulse();
  void stopPulse();
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  std::function<void()> onTap_;
  std::shared_ptr<AsyncNotifier<std::int64_t>> count_;
  Subscription subscription_;
  Gtk::Button pill_;
  Gtk::Box pillContent_;
  Gtk::Image icon_;
  Gtk::Label label_;
  Glib::RefPtr<Gtk::CssProvider> colors_;
  guint tick_ = 0;
  std::int64_t pulseStart_ = -1;  // frame time of the pulse's first frame
  double scale_ = 1.0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SYNC_FAILED_COUNT_BADGE_H_
