/*
 * Records a voice note through an AudioRecorder, swapping a microphone button for a pill while it
 * runs. A press leads to start(), which asks for permission and then shows the pill; from there
 * either stop() passes the file's path to the owner or discard() drops the recording. busy_ covers
 * the waits and recording_ the time the pill is up, and together they decide which presses count.
 * The coroutines share ownership of the recorder, so they can finish after the widget has gone.
 */
#include "app/ui/widgets/chat/voice_note_recorder.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <exception>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/ui/widgets/chat/chat_style.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {
namespace {

// One tick is one second of elapsed_, which counts ticks; another length here would make the label
// wrong.
constexpr std::chrono::milliseconds kTick{1000};
// The dot fades out and in over 700 ms each way, in steps.
constexpr std::chrono::milliseconds kPulseStep{100};
// Seven steps of 100 ms make the 700 ms of one fade; a full cycle is 14 steps.
constexpr int kPulseSteps = 7;

// The recorder goes on without the widget: the file is discarded.
Task<void> discard(std::shared_ptr<AudioRecorder> recorder) {
  // The shared pointer held by this coroutine keeps the recorder alive until the cancel ends. A
  // failure is only logged, as there may be no widget left to show it.
  try {
    co_await recorder->cancel();
  } catch (const std::exception& e) {
    logf("AUDIO", "recording not cancelled: {}", e.what());
  }
}

}  // namespace

// 83 gives 83 / 60 = 1 and 83 % 60 = 23, so "1:23"; an hour reads "60:00".
std::string VoiceNoteRecorder::elapsedLabel(int seconds) {
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

VoiceNoteRecorder::VoiceNoteRecorder(std::shared_ptr<AudioRecorder> recorder, Clock& clock,
                                     OnRecorded onRecorded, bool disabled)
    : recorder_(std::move(recorder)), clock_(clock), onRecorded_(std::move(onRecorded)) {
  installChatStyle(*this);
  set_homogeneous(false);
  set_valign(Gtk::ALIGN_END);
  nameWidget(idle_, "voice-record", "Record voice note");
  idle_.set_tooltip_text("Record voice note");
  idle_.set_image_from_icon_name("audio-input-microphone-symbolic", Gtk::ICON_SIZE_BUTTON);
  idle_.set_relief(Gtk::RELIEF_NONE);
  idle_.get_style_context()->add_class("voice-record");
  idle_.set_valign(Gtk::ALIGN_CENTER);
  idle_.signal_clicked().connect([this] { startRecording(); });

  pill_.set_name("voice-recording");
  pill_.get_style_context()->add_class("voice-recording");
  pill_.set_valign(Gtk::ALIGN_CENTER);
  dot_.set_name("voice-dot");
  dot_.get_style_context()->add_class("voice-dot");
  dot_.set_size_request(8, 8);
  dot_.set_valign(Gtk::ALIGN_CENTER);
  elapsedText_.set_name("voice-elapsed");
  elapsedText_.get_style_context()->add_class("voice-elapsed");
  nameWidget(send_, "voice-send", "Send voice note");
  PressSettle::kind(send_, PressKind::Commits);
  send_.set_relief(Gtk::RELIEF_NONE);
  send_.get_style_context()->add_class("voice-send");
  send_.signal_clicked().connect([this] { stopRecording(); });
  nameWidget(cancel_, "voice-cancel", "Cancel voice note");
  cancel_.set_relief(Gtk::RELIEF_NONE);
  cancel_.get_style_context()->add_class("voice-cancel");
  cancel_.signal_clicked().connect([this] { cancelRecording(); });
  pill_.pack_start(dot_, Gtk::PACK_SHRINK);
  pill_.pack_start(elapsedText_, Gtk::PACK_SHRINK);
  pill_.pack_start(send_, Gtk::PACK_SHRINK);
  pill_.pack_start(cancel_, Gtk::PACK_SHRINK);

  add(idle_, "idle");
  add(pill_, "recording");
  show_all_children();
  set_visible_child("idle");
  setDisabled(disabled);
}

// The timers call into this object, so they stop first. A start still waiting has not set
// recording_ yet; start() sees through its guard that the widget is gone and discards the
// recording itself.
VoiceNoteRecorder::~VoiceNoteRecorder() {
  ticks_.stop();
  pulse_.stop();
  if (recording_) spawn(discard(recorder_), "voice note discard");
}

void VoiceNoteRecorder::setDisabled(bool disabled) {
  disabled_ = disabled;
  idle_.set_sensitive(!disabled);
}

void VoiceNoteRecorder::startRecording() {
  if (disabled_ || busy_ || recording_) return;
  // Set before the permission is asked, so a second press during the question starts nothing.
  busy_ = true;
  // The clock's milliseconds go into the file name, which tells apart notes begun at different
  // moments.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      clock_.now().time_since_epoch())
                      .count();
  const std::string path = recorder_->temporaryDirectory() + "/voice_" + std::to_string(ms) + ".m4a";
  spawn(start(this, guard_, recorder_, path), "voice note start");
}

Task<void> VoiceNoteRecorder::start(VoiceNoteRecorder* self, AliveGuard guard,
                                    std::shared_ptr<AudioRecorder> recorder, std::string path) {
  std::optional<std::string> failure;
  // Kept outside the try so three outcomes can be told apart below: refused (no grant, no
  // failure), failed, and recording.
  bool granted = false;
  try {
    const bool allowed = co_await recorder->hasPermission();
    granted = allowed;
    if (allowed) {
      const AudioRecordConfig settings;
      co_await recorder->start(path, settings);
    }
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  // With the widget gone no one could press "Send" or "Cancel", so a recording that did start is
  // discarded here, using only the coroutine's own copies.
  if (!guard.alive()) {
    if (granted && !failure) co_await discard(recorder);
    co_return;
  }
  self->busy_ = false;
  if (!granted && !failure) {
    showToast(*self, kPermissionDenied, ToastKind::error, std::chrono::seconds(4));
    co_return;
  }
  if (failure) {
    showToast(*self, *failure, ToastKind::error);
    co_return;
  }
  // Reset before showRecording, which writes the label from it; otherwise the pill would open with
  // the previous note's time.
  self->elapsed_ = 0;
  self->showRecording(true);
  self->ticks_ = Timer::periodic(self->clock_, kTick, [self] {
    ++self->elapsed_;
    self->elapsedText_.set_text(elapsedLabel(self->elapsed_));
  });
}

void VoiceNoteRecorder::stopRecording() {
  if (!recording_ || busy_) return;
  // From here until stop() ends, further presses on "Send" and "Cancel" are ignored. The pill
  // stays up with its time frozen, as recording_ is still true.
  busy_ = true;
  ticks_.stop();
  spawn(stop(this, guard_, recorder_), "voice note stop");
}

Task<void> VoiceNoteRecorder::stop(VoiceNoteRecorder* self, AliveGuard guard,
                                   std::shared_ptr<AudioRecorder> recorder) {
  std::optional<std::string> path;
  std::optional<std::string> failure;
  try {
    path = co_await recorder->stop();
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!guard.alive()) co_return;
  self->busy_ = false;
  // The button returns before the owner is called, so recording() already reads false inside the
  // callback. A failed stop returns to it as well.
  self->showRecording(false);
  if (failure) {
    showToast(*self, *failure, ToastKind::error);
    co_return;
  }
  if (path && self->onRecorded_) self->onRecorded_(*path);
}

void VoiceNoteRecorder::cancelRecording() {
  if (!recording_ || busy_) return;
  ticks_.stop();
  spawn(discard(recorder_), "voice note cancel");
  // Does not wait for the discard. Clearing recording_ also keeps the destructor from discarding
  // the same recording again.
  showRecording(false);
}

// The one place that sets recording_, so flag, page and pulse change together. The dot goes back
// to full, ready for the next recording.
void VoiceNoteRecorder::showRecording(bool on) {
  recording_ = on;
  elapsedText_.set_text(elapsedLabel(elapsed_));
  set_visible_child(on ? "recording" : "idle");
  pulseStep_ = 0;
  dot_.set_opacity(1.0);
  if (on) {
    pulse_ = Timer::periodic(clock_, kPulseStep, [this] { pulse(); });
  } else {
    pulse_.stop();
  }
}

void VoiceNoteRecorder::pulse() {
  pulseStep_ = (pulseStep_ + 1) % (2 * kPulseSteps);
  // Counts up to 7 and back down: step 3 gives opacity 1 - 3/7, about 0.57; step 7 gives 0; step
  // 10 gives 14 - 10 = 4, about 0.43; after step 13 it wraps to 0, full again.
  const int fromFull = pulseStep_ <= kPulseSteps ? pulseStep_ : 2 * kPulseSteps - pulseStep_;
  dot_.set_opacity(1.0 - static_cast<double>(fromFull) / kPulseSteps);
}

}  // namespace morvane
