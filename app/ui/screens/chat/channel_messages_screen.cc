#include "app/ui/screens/chat/channel_messages_screen.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/providers/platform/audio_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/widgets/chat/chat_style.h"
#include "app/ui/widgets/chat/message_bubble.h"
#include "app/ui/widgets/chat/voice_note_recorder.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// The order of the list, as the store reads it: time sent (stored in whole seconds), then id.
bool shownBefore(const ChatMessagesTableData& a, const ChatMessagesTableData& b) {
  return std::pair(a.createdAt.unixSeconds(), std::string_view(a.id)) <
         std::pair(b.createdAt.unixSeconds(), std::string_view(b.id));
}

}  // namespace

ChannelMessagesScreen::ChannelMessagesScreen(ScreenContext context, std::string channelId,
                                             std::string channelName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      channelId_(std::move(channelId)),
      chat_(context.container.read(chatProvider)),
      pages_(chat_->messagePages(channelId_, kBubblesAtOnce)),
      players_(context.container.read(audioPlayerFactoryProvider)),
      input_("chat-input", "Message #" + channelName, 1) {
  set_name("channel-messages-screen");
  get_style_context()->add_class("screen");
  get_style_context()->add_class("chat-screen");
  installChatStyle(*this);
  pack_start(*Gtk::make_managed<TopBar>("#" + channelName, [this] { context_.router.back(); }),
             Gtk::PACK_SHRINK);

  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);

  buildInputBar();
  pack_start(inputBar_, Gtk::PACK_SHRINK);
  show_all_children();
  sendFace_.set_visible_child("idle");

  signal_map().connect([this] {
    if (changes_.active()) return;
    changes_ = pages_->messages().listen([this](const auto&) { showState(); });
    showState();
    // Reached by its address rather than from the list: this is the channel now selected.
    if (chat_->state().activeChannelId != channelId_) {
      spawn(chat_->selectChannel(channelId_), "chat select");
    }
  });
  signal_unmap().connect([this] { changes_.cancel(); });
  area_.scroll().get_vadjustment()->signal_value_changed().connect([this] {
    auto adjustment = area_.scroll().get_vadjustment();
    const bool nearTop = adjustment->get_value() < adjustment->get_page_size() / 2;
    if (!atBottomOnce_ || !nearTop || readingOlder_ || noOlder_ || keepPlace_.connected()) return;
    if (bubbles_.empty()) return;
    // The bubbles are built when the rows arrive, after the frame that moved the list.
    readingOlder_ = true;
    spawn(loadOlder(this, guard_, pages_), "chat older messages");
  });
  showState();
}

// Voice note, the text to send (Enter sends, Shift+Enter starts a new line) and Send.
void ChannelMessagesScreen::buildInputBar() {
  inputBar_.get_style_context()->add_class("chat-input-bar");
  recorder_ = Gtk::make_managed<VoiceNoteRecorder>(
      context_.container.read(audioRecorderProvider), *context_.container.read(clockProvider),
      [this](const std::string& path) { onVoiceRecorded(path); });
  inputBar_.pack_start(*recorder_, Gtk::PACK_SHRINK);
  input_.set_valign(Gtk::ALIGN_CENTER);
  input_.view().set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  input_.view().signal_key_press_event().connect(
      [this](GdkEventKey* key) {
        const bool enter = key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter;
        if (!enter || (key->state & GDK_SHIFT_MASK) != 0) return false;
        sendText();
        return true;
      },
      false);
  inputBar_.pack_start(input_, Gtk::PACK_EXPAND_WIDGET);
  nameWidget(send_, "chat-send", "Send message");
  PressSettle::kind(send_, PressKind::Commits);
  send_.get_style_context()->add_class("chat-send");
  send_.set_valign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  sendSpinner_.set_name("chat-send-spinner");
  sendFace_.add(*icon, "idle");
  sendFace_.add(sendSpinner_, "sending");
  send_.add(sendFace_);
  send_.signal_clicked().connect([this] { sendText(); });
  inputBar_.pack_start(send_, Gtk::PACK_SHRINK);
}

ChannelMessagesScreen::~ChannelMessagesScreen() { keepPlace_.disconnect(); }

void ChannelMessagesScreen::showState() {
  const AsyncValue<std::vector<ChatMessagesTableData>>& rows = pages_->messages().state();
  if (rows.hasError()) {
    area_.showError(rows.errorText());
    return;
  }
  if (!rows.hasValue()) {
    area_.showLoading();
    return;
  }
  if (rows.value->empty()) {
    area_.showEmpty();
    return;
  }
  showMessages(*rows.value);
  area_.showList();
  if (!scrolledOnce_) {
    scrolledOnce_ = true;
    scrollToBottom();
  }
}

// The rows are the newest messages from the oldest one read (older pages read on scroll-up stay
// as they are). A bubble is kept while its message and its place in a run stay the same: a new
// message adds one bubble, an edited or deleted one replaces its own, the channel is not redrawn.
void ChannelMessagesScreen::showMessages(const std::vector<ChatMessagesTableData>& messages) {
  noOlder_ = false;
  const auto from = std::lower_bound(bubbles_.begin(), bubbles_.end(), messages.front(),
                                     [](const MessageBubble* bubble, const auto& message) {
                                       return shownBefore(bubble->message(), message);
                                     });
  std::unordered_map<std::string_view, MessageBubble*> shown;
  for (auto it = from; it != bubbles_.end(); ++it) shown.emplace((*it)->message().id, *it);
  // A message of the rows whose bubble sits among the older ones was re-timed (the server dated
  // it anew): its old bubble goes, or it would show twice.
  std::unordered_set<std::string_view> current;
  for (const auto& message : messages) current.insert(message.id);
  std::vector<MessageBubble*> next;
  for (auto it = bubbles_.begin(); it != from; ++it) {
    if (current.count((*it)->message().id) != 0) {
      if (!shown.emplace((*it)->message().id, *it).second) delete *it;
    } else {
      next.push_back(*it);
    }
  }
  const std::size_t start = next.size();
  next.reserve(start + messages.size());
  std::vector<bool> added(messages.size(), false);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const ChatMessagesTableData* before =
        i > 0 ? &messages[i - 1] : (start > 0 ? &next[start - 1]->message() : nullptr);
    const bool header = MessageBubble::startsRun(before, messages[i]);
    const auto same = shown.find(messages[i].id);
    if (same != shown.end() && same->second->showsSender() == header &&
        same->second->message() == messages[i]) {
      next.push_back(same->second);
      shown.erase(same);
      ++kept;
    } else {
      next.push_back(addBubble(messages[i], header));
      added[i] = true;
    }
  }
  // Bubbles whose message changed or left the rows.
  for (const auto& [id, bubble] : shown) delete bubble;
  // The kept bubbles are in order and the new ones follow them: move each new one that belongs
  // before a kept one to its place.
  for (std::size_t i = 0; i < messages.size() && kept > 0; ++i) {
    if (!added[i]) {
      --kept;
    } else {
      area_.list().reorder_child(*next[start + i], static_cast<int>(start + i));
    }
  }
  bubbles_ = std::move(next);
}

MessageBubble* ChannelMessagesScreen::addBubble(const ChatMessagesTableData& message,
                                                bool showSender) {
  auto* bubble = Gtk::make_managed<MessageBubble>(message, showSender, *players_);
  area_.list().pack_start(*bubble, Gtk::PACK_SHRINK);
  bubble->show();
  return bubble;
}

Task<void> ChannelMessagesScreen::loadOlder(ChannelMessagesScreen* self, AliveGuard guard,
                                            std::shared_ptr<ChatMessagePages> pages) {
  std::vector<ChatMessagesTableData> older;
  try {
    older = co_await pages->older();
  } catch (const std::exception& e) {
    logf("CHAT", "older messages not read: {}", e.what());
  }
  if (!guard.alive()) co_return;
  self->readingOlder_ = false;
  self->noOlder_ = older.empty();
  self->showOlder(older);
}

void ChannelMessagesScreen::showOlder(const std::vector<ChatMessagesTableData>& rows) {
  // Only what is older than the first bubble: the watched rows may have brought some already.
  std::size_t until = rows.size();
  if (!bubbles_.empty()) {
    until = static_cast<std::size_t>(
        std::lower_bound(rows.begin(), rows.end(), bubbles_.front()->message(), shownBefore) -
        rows.begin());
  }
  if (until == 0) return;
  std::vector<MessageBubble*> older;
  for (std::size_t i = 0; i < until; ++i) {
    MessageBubble* bubble =
        addBubble(rows[i], MessageBubble::startsRun(i > 0 ? &rows[i - 1] : nullptr, rows[i]));
    area_.list().reorder_child(*bubble, static_cast<int>(i));
    older.push_back(bubble);
  }
  // The bubble that was first may now continue the run of the one before it.
  if (!bubbles_.empty()) {
    MessageBubble* first = bubbles_.front();
    const bool header = MessageBubble::startsRun(&rows[until - 1], first->message());
    if (header != first->showsSender()) {
      MessageBubble* bubble = addBubble(first->message(), header);
      area_.list().reorder_child(*bubble, static_cast<int>(until));
      delete first;
      bubbles_.front() = bubble;
    }
  }
  bubbles_.insert(bubbles_.begin(), older.begin(), older.end());
  // The list grows above what the reader looks at: keep that where it was.
  auto adjustment = area_.scroll().get_vadjustment();
  const double upper = adjustment->get_upper();
  const double value = adjustment->get_value();
  keepPlace_ = adjustment->signal_changed().connect([this, upper, value] {
    auto moved = area_.scroll().get_vadjustment();
    if (moved->get_upper() == upper) return;
    keepPlace_.disconnect();
    moved->set_value(value + moved->get_upper() - upper);
  });
}

void ChannelMessagesScreen::setSending(bool on) {
  sending_ = on;
  recorder_->setDisabled(on);
  sendFace_.set_visible_child(on ? "sending" : "idle");
  if (on) {
    sendSpinner_.start();
  } else {
    sendSpinner_.stop();
  }
  send_.get_style_context()->remove_class("sending");
  if (on) send_.get_style_context()->add_class("sending");
}

void ChannelMessagesScreen::sendText() {
  const std::string text = trimmedText(input_.text());
  if (text.empty() || sending_) return;
  setSending(true);
  input_.setText("");
  spawn(runSendText(this, guard_, chat_, text, channelId_), "chat send");
}

Task<void> ChannelMessagesScreen::runSendText(ChannelMessagesScreen* self, AliveGuard guard,
                                              std::shared_ptr<ChatNotifier> chat, std::string text,
                                              std::string channelId) {
  bool sent = false;
  bool unanswered = false;
  try {
    auto sending = chat->sendTextMessage(text, std::move(channelId));
    const ChatSendOutcome outcome = co_await std::move(sending);
    // Already out: the first send puts the text back itself should it fail.
    sent = outcome == ChatSendOutcome::sent || outcome == ChatSendOutcome::alreadyOut;
    // The server may hold it: the text is not put back for a second press to post it again.
    unanswered = outcome == ChatSendOutcome::unanswered;
  } catch (const std::exception& e) {
    // The server took the message but its reply could not be stored: it arrives with the
    // channel's broadcast or the next load, so the text is not offered again.
    logf("CHAT", "sent message not stored: {}", e.what());
    sent = true;
  }
  if (!guard.alive()) co_return;
  if (unanswered) {
    showToast(*self, kMaybeSent, ToastKind::warning);
  } else if (!sent) {
    // Nothing typed meanwhile is lost: the unsent text goes before it.
    const std::string typed = self->input_.text();
    self->input_.setText(typed.empty() ? text : text + "\n" + typed);
    showToast(*self, kNotSent, ToastKind::error);
  }
  self->scrollToBottom();
  self->setSending(false);
}

void ChannelMessagesScreen::onVoiceRecorded(const std::string& path) {
  if (sending_) return;
  setSending(true);
  spawn(runSendVoice(this, guard_, chat_, path, channelId_), "chat voice note");
}

Task<void> ChannelMessagesScreen::runSendVoice(ChannelMessagesScreen* self, AliveGuard guard,
                                               std::shared_ptr<ChatNotifier> chat, std::string path,
                                               std::string channelId) {
  std::optional<std::string> failure;
  try {
    // The recording stays where it was made (the user's temporary folder) after it is sent.
    const std::string blobId = co_await chat->api().uploadAudioFile(path);
    const ChatSendOutcome outcome = co_await chat->sendAudioMessage(blobId, std::move(channelId));
    if (outcome == ChatSendOutcome::refused) failure = "the server did not take it";
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!guard.alive()) co_return;
  if (failure) {
    showToast(*self, kVoiceFailed + *failure, ToastKind::error);
  } else {
    self->scrollToBottom();
  }
  self->setSending(false);
}

void ChannelMessagesScreen::scrollToBottom() {
  // After the list has its new size: the end is known only once it is laid out.
  Glib::signal_idle().connect_once([this, guard = guard_] {
    if (!guard.alive()) return;
    auto adjustment = area_.scroll().get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    atBottomOnce_ = true;
  });
}

}  // namespace morvane
