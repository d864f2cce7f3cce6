/*
 * Plays one voice note, switching between two pages: a spinner while the sound loads, and the
 * button, bar and times. A load runs as a coroutine, started by the constructor or by a press, and
 * its outcome decides whether the next press toggles playback or loads again. A press changes only
 * the player; icon, bar and times are redrawn from the state the player reports to its listener.
 */
#include "app/ui/widgets/chat/voice_note_player.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "app/core/log.h"
#include "app/services/chat/voice_note_source.h"
#include "app/ui/widgets/chat/chat_style.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

using std::chrono::milliseconds;

// Parts of a second are dropped and a negative length reads as zero. Minutes are not carried into
// hours: 3,725,000 ms is 3725 s, shown as "62:05".
std::string VoiceNotePlayer::format(std::optional<milliseconds> duration) {
  const long long seconds = duration ? std::max<long long>(0, duration->count() / 1000) : 0;
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

double VoiceNotePlayer::progress(std::optional<milliseconds> position,
                                 std::optional<milliseconds> duration) {
  // Also keeps the division below from dividing by zero.
  if (!duration || duration->count() < 1) return 0;
  // An unknown position counts as the start. 45,000 ms of 150,000 gives 0.3; a position reported
  // past the end stays at 1.
  const double p = position ? static_cast<double>(position->count()) : 0.0;
  return std::clamp(p / static_cast<double>(duration->count()), 0.0, 1.0);
}

VoiceNotePlayer::VoiceNotePlayer(AudioPlayerFactory& players, std::string audioUrl)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4),
      audioUrl_(std::move(audioUrl)),
      player_(players.create()) {
  installChatStyle(*this);
  set_name("voice-player");
  get_style_context()->add_class("voice-player");
  set_size_request(220, -1);
  set_halign(Gtk::ALIGN_START);

  loading_.set_name("voice-loading");
  loading_.pack_start(spinner_, Gtk::PACK_SHRINK);
  loadingText_.get_style_context()->add_class("voice-player-time");
  loading_.pack_start(loadingText_, Gtk::PACK_SHRINK);
  spinner_.start();

  nameWidget(play_, "voice-play", "Play voice note");
  play_.get_style_context()->add_class("voice-play");
  play_.set_valign(Gtk::ALIGN_CENTER);
  play_.set_image_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_BUTTON);
  play_.signal_clicked().connect([this] { onPlay(); });
  // Play and pause take turns on one button: a quick second tap stops what the first started.
  bar_.set_name("voice-progress");
  bar_.set_valign(Gtk::ALIGN_CENTER);
  position_.set_name("voice-position");
  duration_.set_name("voice-duration");
  for (Gtk::Label* label : {&position_, &duration_}) {
    label->get_style_context()->add_class("voice-player-time");
  }
  times_.pack_start(position_, Gtk::PACK_SHRINK);
  times_.pack_end(duration_, Gtk::PACK_SHRINK);
  track_.set_valign(Gtk::ALIGN_CENTER);
  track_.pack_start(bar_, Gtk::PACK_SHRINK);
  track_.pack_start(times_, Gtk::PACK_SHRINK);
  ready_box_.pack_start(play_, Gtk::PACK_SHRINK);
  ready_box_.pack_start(track_, Gtk::PACK_EXPAND_WIDGET);

  views_.add(loading_, "loading");
  views_.add(ready_box_, "ready");
  pack_start(views_, Gtk::PACK_EXPAND_WIDGET);
  notice_.set_name("voice-notice");
  notice_.get_style_context()->add_class("voice-player-time");
  notice_.set_line_wrap(true);
  notice_.set_max_width_chars(28);
  notice_.set_xalign(0);
  noticeShown_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_NONE);
  noticeShown_.add(notice_);
  pack_start(noticeShown_, Gtk::PACK_SHRINK);
  show_all_children();
  // Comes after show_all_children because a Gtk::Stack does not switch to a child that is still
  // hidden.
  views_.set_visible_child("ready");

  // Listening starts before the first drawing, so no change falls between the two; the drawing by
  // hand fills the times before anything is reported.
  changes_ = player_->listen([this](const AudioPlayerState& state) { showPlayback(state); });
  showPlayback(player_->state());
  // A note on the business's own servers loads at once, so its length reads before Play; any
  // other address is never contacted, and Play says why.
  if (!VoiceNoteSource::refusal(audioUrl_)) startLoad(false);
}

void VoiceNotePlayer::onPlay() {
  // A load under way already decides what happens at its end, so a press during it must not start
  // a second one.
  if (fetching_) return;
  if (ready_) {
    if (player_->state().playing) {
      player_->pause();
    } else {
      player_->play();
    }
    return;
  }
  // The constructor starts no load for a refused address, so ready_ is still false and each press
  // comes back here to show the reason.
  if (const auto refused = VoiceNoteSource::refusal(audioUrl_)) {
    logf("AUDIO", "voice note not fetched: {}", *refused);
    say(*refused);
    return;
  }
  startLoad(true);  // after a failed load
}

// Sets the flag and the page before the coroutine is spawned, since load() undoes both when it
// ends. The coroutine gets its own copies of the guard and the address, which stay valid if the
// widget goes first.
void VoiceNotePlayer::startLoad(bool play) {
  fetching_ = true;
  noticeShown_.set_reveal_child(false);
  spinner_.start();
  views_.set_visible_child("loading");
  spawn(load(this, guard_, audioUrl_, play), "voice note load");
}

void VoiceNotePlayer::say(const std::string& notice) {
  notice_.set_text(notice);
  noticeShown_.set_reveal_child(true);
}

// The listener captures this, so it must not be called once the members start to go.
VoiceNotePlayer::~VoiceNotePlayer() { changes_.cancel(); }

Task<void> VoiceNotePlayer::load(VoiceNotePlayer* self, AliveGuard guard, std::string url,
                                 bool play) {
  std::optional<std::string> failure;
  try {
    co_await self->player_->setUrl(std::move(url));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The widget may have been destroyed during the wait, so nothing may be read through self before
  // this check, whether the load worked or failed.
  if (!guard.alive()) co_return;
  self->fetching_ = false;
  self->spinner_.stop();
  self->views_.set_visible_child("ready");
  if (failure) {
    logf("AUDIO", "voice note not loaded: {}", *failure);
    self->say("The voice note could not be loaded. Tap play to try again.");
    co_return;
  }
  // Set only after a successful load: after a failure it stays false, which sends the next press
  // to startLoad(true).
  self->ready_ = true;
  if (play) self->player_->play();
}

void VoiceNotePlayer::showPlayback(const AudioPlayerState& state) {
  play_.set_image_from_icon_name(
      state.playing ? "media-playback-pause-symbolic" : "media-playback-start-symbolic",
      Gtk::ICON_SIZE_BUTTON);
  // Named for what a press does, as the icon shows it.
  if (auto accessible = play_.get_accessible()) {
    accessible->set_name(state.playing ? "Pause voice note" : "Play voice note");
  }
  bar_.set_fraction(progress(state.position, state.duration));
  position_.set_text(format(state.position));
  duration_.set_text(format(state.duration));
}

}  // namespace morvane
