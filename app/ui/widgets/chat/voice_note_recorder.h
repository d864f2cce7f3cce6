// The microphone button of the chat's input bar: a press asks for the microphone and records a
// voice note; while recording, a red pill shows a pulsing dot, the elapsed time, "Send" and
// "Cancel". "Send" hands the finished file to the owner; "Cancel" discards it.
//
// Names: "voice-record" (the microphone button), "voice-recording" (the pill), "voice-dot",
// "voice-elapsed", "voice-send", "voice-cancel".
#ifndef MORVANE_APP_UI_WIDGETS_CHAT_VOICE_NOTE_RECORDER_H_
#define MORVANE_APP_UI_WIDGETS_CHAT_VOICE_NOTE_RECORDER_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "app/services/platform/audio_recorder.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

class VoiceNoteRecorder : public Gtk::Stack {
 public:
  static constexpr const char* kPermissionDenied = "Microphone permission denied";

  using OnRecorded = std::function<void(const std::string& path)>;

  VoiceNoteRecorder(std::shared_ptr<AudioRecorder> recorder, Clock& clock, OnRecorded onRecorded,
                    bool disabled = false);
  ~VoiceNoteRecorder() override;

  // Only the idle button heeds it: a recording under way goes on.
  void setDisabled(bool disabled);
  bool recording() const { return recording_; }
  int elapsedSeconds() const { return elapsed_; }

  // "0:00", "0:05", "1:23", "12:00".
  static std::string elapsedLabel(int seconds);

 private:
  void startRecording();
  void stopRecording();
  void cancelRecording();
  void showRecording(bool on);
  void pulse();
  static Task<void> start(VoiceNoteRecorder* self, AliveGuard guard,
                          std::shared_ptr<AudioRecorder> recorder, std::string path);
  static Task<void> stop(VoiceNoteRecorder* self, AliveGuard guard,
                         std::shared_ptr<AudioRecorder> recorder);

  std::shared_ptr<AudioRecorder> recorder_;
  Clock& clock_;
  OnRecorded onRecorded_;
  bool disabled_ = false;
  bool busy_ = false;  // a start or a stop is under way
  bool recording_ = false;
  int elapsed_ = 0;
  int pulseStep_ = 0;
  Timer ticks_;
  Timer pulse_;
  AliveGuard guard_{*this};

  Gtk::Button idle_;
  Gtk::Box pill_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box dot_;
  Gtk::Label elapsedText_;
  Gtk::Button send_{"Send"};
  Gtk::Button cancel_{"Cancel"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CHAT_VOICE_NOTE_RECORDER_H_
