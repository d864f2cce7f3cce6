// Route "/chat/:channelId": the messages of one channel from the local rows, oldest first, with an
// input bar to write a message or record a voice note. It reads and follows only the messages it
// shows, and a change to them changes only their bubbles: a new message adds one, an edit or a
// deletion replaces one. Opening the screen by its address selects
// its channel, and every send goes to this screen's own channel.
//
// A text that the server did not take comes back into the field with a red message; a voice note
// that fails says "Failed to send voice note: " and why. A recording is deleted once uploaded.
//
// Names: "channel-messages-screen", "back-button", "chat-messages-spinner", "chat-messages-error",
// "chat-messages-empty", "chat-messages", "chat-input", "chat-send", "chat-send-spinner", the
// recorder's names (VoiceNoteRecorder) and the bubbles' (MessageBubble).
#ifndef MORVANE_APP_UI_SCREENS_CHAT_CHANNEL_MESSAGES_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_CHAT_CHANNEL_MESSAGES_SCREEN_H_

#include <gtkmm.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/chat/chat_provider.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/chat/chat_list_area.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/hinted_text_view.h"

namespace morvane {

class AudioPlayerFactory;
class MessageBubble;
class VoiceNoteRecorder;

class ChannelMessagesScreen : public Gtk::Box {
 public:
  static constexpr const char* kNotSent = "Message not sent. Your text is back in the field.";
  static constexpr const char* kMaybeSent =
      "No answer from the server: the message may have been sent. It shows here once it arrives; "
      "write it again only if it does not.";
  static constexpr const char* kVoiceFailed = "Failed to send voice note: ";
  // A channel opens with its newest messages; older ones are read and get bubbles, this many at a
  // time, as the list is scrolled up to them (a busy channel holds thousands, each a set of
  // widgets).
  static constexpr std::size_t kBubblesAtOnce = 60;

  ChannelMessagesScreen(ScreenContext context, std::string channelId, std::string channelName);
  ~ChannelMessagesScreen() override;

  bool sending() const { return sending_; }
  // The bubbles in the order shown.
  const std::vector<MessageBubble*>& bubbles() const { return bubbles_; }

 private:
  void buildInputBar();
  void showState();
  void showMessages(const std::vector<ChatMessagesTableData>& messages);
  void showOlder(const std::vector<ChatMessagesTableData>& older);
  // A bubble for the message, packed at the end of the list and shown.
  MessageBubble* addBubble(const ChatMessagesTableData& message, bool showSender);
  void setSending(bool on);
  void sendText();
  void onVoiceRecorded(const std::string& path);
  void scrollToBottom();
  static Task<void> loadOlder(ChannelMessagesScreen* self, AliveGuard guard,
                              std::shared_ptr<ChatMessagePages> pages);
  static Task<void> runSendText(ChannelMessagesScreen* self, AliveGuard guard,
                                std::shared_ptr<ChatNotifier> chat, std::string text,
                                std::string channelId);
  static Task<void> runSendVoice(ChannelMessagesScreen* self, AliveGuard guard,
                                 std::shared_ptr<ChatNotifier> chat, std::string path,
                                 std::string channelId);

  ScreenContext context_;
  std::string channelId_;
  std::shared_ptr<ChatNotifier> chat_;
  std::shared_ptr<ChatMessagePages> pages_;
  std::shared_ptr<AudioPlayerFactory> players_;
  Subscription changes_;
  bool sending_ = false;
  bool scrolledOnce_ = false;
  bool atBottomOnce_ = false;  // the first scroll to the newest message has happened
  bool readingOlder_ = false;
  bool noOlder_ = false;  // the last read of older messages found none (until the next change)
  sigc::connection keepPlace_;
  AliveGuard guard_{*this};

  ChatListArea area_{"chat-messages", "chat-messages", "No messages yet. Say hello!"};
  std::vector<MessageBubble*> bubbles_;
  Gtk::Box inputBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  VoiceNoteRecorder* recorder_ = nullptr;
  HintedTextView input_;
  Gtk::Button send_;
  Gtk::Stack sendFace_;
  Gtk::Spinner sendSpinner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_CHAT_CHANNEL_MESSAGES_SCREEN_H_
