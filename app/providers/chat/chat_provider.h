// Staff chat: the state holder over the server's channels and messages, and the watched local rows
// the chat screens show. Everything the server says, by REST or over "ChatRoomChannel", is written
// into the chat tables first; the screens only follow those tables.
//
// The realtime subscription is the notifier's one RealtimeSubscription: opening the chat screen
// again keeps a live socket, so each frame is handled once. Nothing reconnects a closed socket;
// the state says so (`liveUpdatesStopped`) until the next `init`.
#ifndef MORVANE_APP_PROVIDERS_CHAT_CHAT_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_CHAT_CHAT_PROVIDER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/api/realtime_subscription.h"
#include "app/services/api/send_once.h"
#include "app/services/chat/chat_api_service.h"
#include "database/tables/chat_channels_table.h"
#include "database/tables/chat_messages_table.h"

namespace morvane {

class AppDatabase;
struct ChatMessageWindow;

// The messages one channel screen shows (see ChatDao::watchMessageWindow): the newest page, then
// older pages on demand. Each screen has its own, so that how far one was scrolled back does not
// widen what another reads.
class ChatMessagePages {
 public:
  ChatMessagePages(std::shared_ptr<AppDatabase> db, std::string channelId, std::size_t pageSize);

  // Oldest first; delivered again after every change to the stored messages.
  AsyncNotifier<std::vector<ChatMessagesTableData>>& messages() { return *messages_; }
  // The page before the oldest message read, oldest first; empty when there is none. Later
  // deliveries of `messages` include it.
  Task<std::vector<ChatMessagesTableData>> older();

 private:
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<ChatMessageWindow> window_;
  std::shared_ptr<AsyncNotifier<std::vector<ChatMessagesTableData>>> messages_;
};

struct ChatChanges {
  std::optional<bool> loading;
  std::optional<std::string> activeChannelId;
  std::optional<std::string> error;
  std::optional<bool> liveUpdatesStopped;
};

struct ChatState {
  bool loading = false;                       // a channel load is under way
  std::optional<std::string> activeChannelId;  // the channel last selected
  std::optional<std::string> error;            // the text of the last failed channel load
  bool liveUpdatesStopped = false;             // the realtime socket closed after it was live

  // A member left out keeps its value.
  ChatState copyWith(ChatChanges changes) const;
};

// unanswered: the post went out and no answer came, so the server may hold the message; it is
// not to be sent again blindly. alreadyOut: the same message to the same channel is being sent
// now; nothing more went, and the first send tells the outcome.
enum class ChatSendOutcome { sent, refused, unanswered, alreadyOut };

class ChatNotifier : public StateNotifier<ChatState> {
 public:
  static constexpr const char* kChannel = "ChatRoomChannel";

  struct Dependencies {
    std::shared_ptr<ChatApiService> api;
    std::shared_ptr<AppDatabase> db;
    std::string businessId;  // of the user signed in when the notifier was built; may be empty
    std::function<std::string()> wsUrl;
  };

  explicit ChatNotifier(Dependencies deps);
  ~ChatNotifier() override;

  const std::string& businessId() const { return deps_.businessId; }
  ChatApiService& api() { return *deps_.api; }

  // Loads the channels, then follows the channel (a live subscription is kept).
  Task<void> init();
  Task<void> loadChannels();
  // Makes the channel active, then loads its messages, posts the read mark and sets its unread
  // count to 0, in that order. Throws when a message of the answer is malformed.
  Task<void> selectChannel(std::string channelId);
  Task<void> loadMessages(std::string channelId);
  // What a channel screen shows of the stored messages, `pageSize` at a time.
  std::shared_ptr<ChatMessagePages> messagePages(std::string channelId, std::size_t pageSize) const;
  // Sends to `channelId` (the channel screen's own) and stores the message of the reply. A reply
  // that is not 2xx, or no reply at all, is `refused`: nothing is stored. Throws when the reply
  // of an accepted message is malformed.
  Task<ChatSendOutcome> sendTextMessage(std::string text, std::string channelId);
  Task<ChatSendOutcome> sendAudioMessage(std::string audioBlobId, std::string channelId);
  void dispose();

  // The subscription is confirmed.
  bool connected() const { return channel_.isConnected(); }
  // One "message" object of the channel. A frame of the wrong shape is dropped (logged).
  void handleMessage(const nlohmann::json& message);

 private:
  Task<ChatSendOutcome> storeReply(std::optional<nlohmann::json> reply);
  void onStatus(bool confirmed);

  Dependencies deps_;
  SendOnce sends_;  // the messages out now
  RealtimeSubscription channel_;
  bool wasLive_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Provider<ChatApiService> chatApiServiceProvider;
// Built anew whenever the sign-in changes (the old one is disposed with its connection).
extern const Provider<ChatNotifier> chatProvider;
// The signed-in business's channels by name; with no business it stays loading.
extern const Provider<AsyncNotifier<std::vector<ChatChannelsTableData>>> chatChannelsProvider;
// A channel's messages, oldest first.
extern const ProviderFamily<AsyncNotifier<std::vector<ChatMessagesTableData>>, std::string>
    chatMessagesProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CHAT_CHAT_PROVIDER_H_
