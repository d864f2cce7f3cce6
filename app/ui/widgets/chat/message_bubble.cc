/*
 * Draws one chat message as a row with an avatar column on the left and the content on the right.
 * Whether the row carries an avatar and header is passed in as showSender; showSenderAt and
 * startsRun work that out from the message before it. The content is a deletion line, a voice
 * player or selectable text. Widget names end in the message id, so each row's parts can be told
 * apart.
 */
#include "app/ui/widgets/chat/message_bubble.h"

#include <fmt/format.h>

#include "app/ui/widgets/chat/chat_style.h"
#include "app/ui/widgets/chat/voice_note_player.h"
#include "app/ui/widgets/common/press_settle.h"

namespace morvane {
namespace {

// Glib::ustring counts characters and not bytes, so an accented first letter is taken whole.
Glib::ustring firstUpper(const Glib::ustring& word) {
  return word.empty() ? Glib::ustring() : word.substr(0, 1).uppercase();
}

Gtk::Label* styledLabel(const std::string& text, const std::string& name,
                        const std::string& cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);  // as typed: never read as markup
  label->set_name(name);
  label->set_xalign(0);
  label->get_style_context()->add_class(cssClass);
  return label;
}

}  // namespace

// Splits on Unicode white space and uses the first two words at most: "front desk team" gives
// "FD", "kitchen" gives "K", and an empty or blank name gives "?". The emptiness checks keep
// repeated spaces from producing empty words.
std::string MessageBubble::initials(const std::string& name) {
  std::vector<Glib::ustring> words;
  const Glib::ustring text(name);
  Glib::ustring word;
  for (gunichar c : text) {
    if (g_unichar_isspace(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty()) return "?";
  if (words.size() == 1) return firstUpper(words[0]);
  return firstUpper(words[0]) + firstUpper(words[1]);
}

std::string MessageBubble::formatTime(const DateTime& at) {
  const DateTime::Fields f = at.toLocal().fields();
  // Hours 0 and 12 both leave remainder 0 and are shown as 12, so 00:05 reads "12:05 AM" and 13:07
  // reads "1:07 PM".
  const int hour = f.hour % 12 == 0 ? 12 : f.hour % 12;
  return fmt::format("{}:{:02} {}", hour, f.minute, f.hour < 12 ? "AM" : "PM");
}

// The index has to be within the list, as it is not checked. The first message has no predecessor
// and starts a run.
bool MessageBubble::showSenderAt(const std::vector<ChatMessagesTableData>& messages,
                                 std::size_t index) {
  return startsRun(index == 0 ? nullptr : &messages[index - 1], messages[index]);
}

// A run breaks on a new sender or a gap of five minutes: 4 min 59 s counts as 4 and continues it,
// 5 min 0 s breaks it. A message dated before its predecessor gives a negative gap and stays in
// the run.
bool MessageBubble::startsRun(const ChatMessagesTableData* before,
                              const ChatMessagesTableData& now) {
  if (before == nullptr || now.senderId != before->senderId) return true;
  const std::int64_t micros =
      now.createdAt.microsecondsSinceEpoch() - before->createdAt.microsecondsSinceEpoch();
  return micros / 60'000'000 >= 5;  // whole minutes, cut toward zero
}

MessageBubble::MessageBubble(const ChatMessagesTableData& message, bool showSender,
                             AudioPlayerFactory& players)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), message_(message), showSender_(showSender) {
  installChatStyle(*this);
  set_name("chat-message-" + message.id);
  PressSettle::subject(*this, "message " + message.id);
  // A wider gap sets runs apart, while messages within one sit close together.
  set_margin_top(showSender ? 10 : 2);
  set_margin_start(16);
  set_margin_end(16);

  auto* avatarColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // The width is reserved even without an avatar, so later messages of a run line up under the
  // first.
  avatarColumn->set_size_request(36, -1);
  if (showSender) {
    auto* avatar = styledLabel(initials(message.senderName), "chat-avatar-" + message.id,
                               "chat-avatar");
    avatar->set_xalign(0.5);
    // Start alignment keeps the avatar at its own size; stretched to the row, it would lose its
    // round shape.
    avatar->set_halign(Gtk::ALIGN_START);
    avatar->set_valign(Gtk::ALIGN_START);
    if (message.senderIsBot) avatar->get_style_context()->add_class("bot");
    avatarColumn->pack_start(*avatar, Gtk::PACK_SHRINK);
  }
  pack_start(*avatarColumn, Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  if (showSender) {
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* sender = styledLabel(message.senderName, "chat-sender-" + message.id, "chat-sender");
    sender->set_line_wrap(true);
    sender->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    header->pack_start(*sender, Gtk::PACK_SHRINK);
    if (message.senderIsBot) {
      auto* tag = styledLabel("AI", "chat-bot-" + message.id, "chat-bot-tag");
      tag->set_valign(Gtk::ALIGN_CENTER);
      header->pack_start(*tag, Gtk::PACK_SHRINK);
    }
    auto* time = styledLabel(formatTime(message.createdAt), "chat-time-" + message.id, "chat-time");
    header->pack_start(*time, Gtk::PACK_SHRINK);
    column->pack_start(*header, Gtk::PACK_SHRINK);
  }
  // Checked first, so a deleted message shows neither its text nor its recording, whatever its
  // type.
  if (message.isDeleted) {
    column->pack_start(*styledLabel(kDeletedText, "chat-deleted-" + message.id, "chat-deleted"),
                       Gtk::PACK_SHRINK);
  } else if (message.messageType == "audio" && message.audioUrl) {
    column->pack_start(*Gtk::make_managed<VoiceNotePlayer>(players, *message.audioUrl),
                       Gtk::PACK_SHRINK);
  } else {
    // Also reached by an audio message without a URL; a missing body becomes an empty label.
    auto* body = styledLabel(message.body.value_or(""), "chat-body-" + message.id, "chat-body");
    body->set_line_wrap(true);
    body->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    body->set_selectable(true);
    column->pack_start(*body, Gtk::PACK_SHRINK);
  }
  pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

}  // namespace morvane
