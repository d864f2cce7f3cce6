#include "app/ui/screens/chat/channel_messages_screen.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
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
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Once the server has the bytes, the recording is no longer needed on the terminal.
Task<void> removeRecording(std::string path) {
  auto job = background([path] {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return 0;
  });
  const int done = co_await std::move(job);
  (void)done;
}

}  // namespace

ChannelMessagesScreen::ChannelMessagesScreen(ScreenContext context, std::string channelId,
                                             std::string channelName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      channelId_(std::move(channelId)),
      chat_(context.container.read(chatProvider)),
      messages_(context.container.read(chatMessagesProvider(channelId_))),
      players_(context.container.read(audioPlayerFactoryProvider)),
      input_("chat-input", "Message #" + channelName, 1) {
  set_name("channel-messages-screen");
  get_style_context()->add_class("screen");
  get_style_context()->add_class("chat-screen");
  installChatStyle(*this);
  pack_start(*Gtk::make_managed<TopBar>("#" + channelName, [this] { context_.router.back(); }),
             Gtk::PACK_SHRINK);

  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);

  inputBar_.get_style_context()->add_class("chat-input-bar");
  recorder_ = Gtk::make_managed<VoiceNoteRecorder>(
      context.container.read(audioRecorderProvider), *context.container.read(clockProvider),
      [this](const std::string& path) { onVoiceRecorded(path); });
  inputBar_.pack_start(*recorder_, Gtk::PACK_SHRINK);
  input_.set_valign(Gtk::ALIGN_CENTER);
  input_.view().set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Enter sends; Shift+Enter starts a new line.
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
  pack_start(inputBar_, Gtk::PACK_SHRINK);
  show_all_children();
  sendFace_.set_visible_child("idle");

  signal_map().connect([this] {
    if (changes_.active()) return;
    changes_ = messages_->listen([this](const auto&) { showState(); });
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
    if (!atBottomOnce_ || !nearTop || older_.connected() || keepPlace_.connected()) return;
    if (!firstShown_ || *firstShown_ == 0) return;
    // After the frame that moved the list: building inside its layout would lay it out twice.
    older_ = Glib::signal_idle().connect([this] {
      showOlder();
      return false;
    });
  });
  showState();
}

ChannelMessagesScreen::~ChannelMessagesScreen() {
  *alive_ = false;
  older_.disconnect();
  keepPlace_.disconnect();
}

void ChannelMessagesScreen::showState() {
  const AsyncValue<std::vector<ChatMessagesTableData>>& rows = messages_->state();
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

// Bubbles are kept while their message and its place in a run stay the same: a new message adds
// one bubble, it does not redraw the channel.
void ChannelMessagesScreen::showMessages(const std::vector<ChatMessagesTableData>& messages) {
  if (!firstShown_) {
    firstShown_ = messages.size() > kBubblesAtOnce ? messages.size() - kBubblesAtOnce : 0;
  }
  const std::size_t first = std::min(*firstShown_, messages.size());
  firstShown_ = first;
  std::size_t same = 0;
  while (same < bubbles_.size() && first + same < messages.size() &&
         bubbles_[same]->message() == messages[first + same] &&
         bubbles_[same]->showsSender() == MessageBubble::showSenderAt(messages, first + same)) {
    ++same;
  }
  for (std::size_t i = same; i < bubbles_.size(); ++i) delete bubbles_[i];
  bubbles_.resize(same);
  for (std::size_t i = first + same; i < messages.size(); ++i) {
    bubbles_.push_back(addBubble(messages, i));
  }
}

MessageBubble* ChannelMessagesScreen::addBubble(const std::vector<ChatMessagesTableData>& messages,
                                                std::size_t i) {
  auto* bubble = Gtk::make_managed<MessageBubble>(
      messages[i], MessageBubble::showSenderAt(messages, i), *players_);
  area_.list().pack_start(*bubble, Gtk::PACK_SHRINK);
  bubble->show();
  return bubble;
}

void ChannelMessagesScreen::showOlder() {
  const AsyncValue<std::vector<ChatMessagesTableData>>& rows = messages_->state();
  if (!rows.hasValue() || !firstShown_ || *firstShown_ == 0) return;
  const std::vector<ChatMessagesTableData>& messages = *rows.value;
  const std::size_t until = std::min(*firstShown_, messages.size());
  const std::size_t from = until > kBubblesAtOnce ? until - kBubblesAtOnce : 0;
  std::vector<MessageBubble*> older;
  for (std::size_t i = from; i < until; ++i) {
    MessageBubble* bubble = addBubble(messages, i);
    area_.list().reorder_child(*bubble, static_cast<int>(i - from));
    older.push_back(bubble);
  }
  bubbles_.insert(bubbles_.begin(), older.begin(), older.end());
  firstShown_ = from;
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
  spawn(runSendText(this, alive_, chat_, text, channelId_), "chat send");
}

Task<void> ChannelMessagesScreen::runSendText(ChannelMessagesScreen* self,
                                              std::shared_ptr<bool> alive,
                                              std::shared_ptr<ChatNotifier> chat, std::string text,
                                              std::string channelId) {
  bool sent = false;
  try {
    const ChatSendOutcome outcome = co_await chat->sendTextMessage(text, std::move(channelId));
    sent = outcome == ChatSendOutcome::sent;
  } catch (const std::exception& e) {
    // The server took the message but its reply could not be stored: it arrives with the
    // channel's broadcast or the next load, so the text is not offered again.
    logf("CHAT", "sent message not stored: {}", e.what());
    sent = true;
  }
  if (!*alive) co_return;
  if (!sent) {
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
  spawn(runSendVoice(this, alive_, chat_, path, channelId_), "chat voice note");
}

Task<void> ChannelMessagesScreen::runSendVoice(ChannelMessagesScreen* self,
                                               std::shared_ptr<bool> alive,
                                               std::shared_ptr<ChatNotifier> chat, std::string path,
                                               std::string channelId) {
  std::optional<std::string> failure;
  try {
    const std::string blobId = co_await chat->api().uploadAudioFile(path);
    co_await removeRecording(path);
    const ChatSendOutcome outcome = co_await chat->sendAudioMessage(blobId, std::move(channelId));
    if (outcome == ChatSendOutcome::refused) failure = "the server did not take it";
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!*alive) co_return;
  if (failure) {
    showToast(*self, kVoiceFailed + *failure, ToastKind::error);
  } else {
    self->scrollToBottom();
  }
  self->setSending(false);
}

void ChannelMessagesScreen::scrollToBottom() {
  // After the list has its new size: the end is known only once it is laid out.
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    if (alive.expired() || !*alive.lock()) return;
    auto adjustment = area_.scroll().get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    atBottomOnce_ = true;
  });
}

}  // namespace morvane
