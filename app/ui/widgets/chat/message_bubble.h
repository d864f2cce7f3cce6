// One chat message as the channel screen lists it, left-aligned whoever sent it: a 36-pixel avatar
// column, then (when the sender is shown) the sender's name, an "AI" tag for a bot and the time,
// and the content: the body, a voice-note player, or "This message was deleted".
//
// Names: "chat-message-<id>" (the bubble), "chat-avatar-<id>", "chat-sender-<id>",
// "chat-time-<id>", "chat-bot-<id>", "chat-body-<id>", "chat-deleted-<id>", and the player's.
#ifndef MORVANE_APP_UI_WIDGETS_CHAT_MESSAGE_BUBBLE_H_
#define MORVANE_APP_UI_WIDGETS_CHAT_MESSAGE_BUBBLE_H_

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "database/tables/chat_messages_table.h"

namespace morvane {

class AudioPlayerFactory;

class MessageBubble : public Gtk::Box {
 public:
  static constexpr const char* kDeletedText = "This message was deleted";

  MessageBubble(const ChatMessagesTableData& message, bool showSender, AudioPlayerFactory& players);

  const ChatMessagesTableData& message() const { return message_; }
  bool showsSender() const { return showSender_; }

  // The first letters of the first two words in upper case; one word: its first character; an
  // empty name: "?". Runs of blanks count as one.
  static std::string initials(const std::string& name);
  // "9:05 AM", "12:30 PM", in local time.
  static std::string formatTime(const DateTime& at);
  // Whether the message at `index` starts a run: the first, another sender than the one before,
  // or sent 5 or more whole minutes after it.
  static bool showSenderAt(const std::vector<ChatMessagesTableData>& messages, std::size_t index);
  // The same for `now` after `before` (none: it is the first).
  static bool startsRun(const ChatMessagesTableData* before, const ChatMessagesTableData& now);

 private:
  ChatMessagesTableData message_;
  bool showSender_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CHAT_MESSAGE_BUBBLE_H_
