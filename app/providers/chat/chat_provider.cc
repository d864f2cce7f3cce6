/*
 * Keeps the chat in the local database in step with the server, and reports loading, errors and
 * stopped live updates as state. Channels and messages do not pass through that state: fetched
 * lists, replies to sends and realtime frames are written to the database, and screens read them
 * there through watched queries. The notifier's init loads the channels before it opens the
 * realtime connection. Tasks that may outlast the notifier hold the service and database
 * themselves and check a shared flag before touching it again. Another user or business gets a new
 * notifier.
 */
#include "app/providers/chat/chat_provider.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/chat_dao.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/services/api/api_response.h"
#include "app/services/api/app_constants.h"
#include "app/utils/record_list.h"

namespace morvane {
namespace {

using Json = nlohmann::json;

// A required text member of a frame; throws std::invalid_argument when it is not one.
std::string frameText(const Json& frame, const char* key) {
  // On a frame that is no object, find gives end(), so that case ends in the same exception;
  // handleMessage catches it and drops the frame.
  const auto found = frame.find(key);
  if (found == frame.end() || !found->is_string()) {
    throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
  }
  return found->get<std::string>();
}

// Started, not awaited: the realtime handler does not wait for the database.
Task<void> storeMessage(std::shared_ptr<AppDatabase> db, ChatMessagesTableCompanion row) {
  std::vector<ChatMessagesTableCompanion> rows;
  rows.push_back(std::move(row));
  co_await db->chatDao().upsertMessages(std::move(rows));
}

// The ids are taken by value, because the task may still run after handleMessage and its frame are
// gone.
Task<void> addUnread(std::shared_ptr<AppDatabase> db, std::string channelId,
                     std::string businessId) {
  const std::int64_t changed =
      co_await db->chatDao().incrementUnread(std::move(channelId), std::move(businessId));
  (void)changed;
}

// Not a member, so that it can finish after the notifier is gone: everything it needs lives in its
// own parameters. The row reader's reference to businessId stays valid for the same reason.
Task<void> loadMessagesWith(std::shared_ptr<ChatApiService> api, std::shared_ptr<AppDatabase> db,
                            std::string businessId, std::string channelId) {
  const std::vector<Json> messages = co_await api->getMessages(std::move(channelId));
  std::vector<ChatMessagesTableCompanion> rows =
      readEachRecord(messages, "CHAT", "chat message", [&businessId](const Json& message) {
        return ChatDao::messageFromServer(message, businessId);
      });
  co_await db->chatDao().upsertMessages(std::move(rows));
}

Task<void> markDeleted(std::shared_ptr<AppDatabase> db, std::string messageId) {
  const std::int64_t changed = co_await db->chatDao().markMessageDeleted(std::move(messageId));
  (void)changed;
}

// Owns the database and the window for as long as the read takes, even if the ChatMessagePages
// that started it is destroyed meanwhile.
Task<std::vector<ChatMessagesTableData>> readOlder(std::shared_ptr<AppDatabase> db,
                                                   std::shared_ptr<ChatMessageWindow> window) {
  co_return co_await db->chatDao().readOlderMessages(std::move(window));
}

}  // namespace

// The watched query is built from db_ and window_, so both must be declared before messages_ in
// the class. The query and older() share one window object, which is how a read of older messages
// and the watched list refer to the same range.
ChatMessagePages::ChatMessagePages(std::shared_ptr<AppDatabase> db, std::string channelId,
                                   std::size_t pageSize)
    : db_(std::move(db)),
      window_(std::make_shared<ChatMessageWindow>(std::move(channelId), pageSize)),
      messages_(db_->chatDao().watchMessageWindow(window_)) {}

Task<std::vector<ChatMessagesTableData>> ChatMessagePages::older() {
  return readOlder(db_, window_);
}

// An absent change keeps the old value: copyWith({.loading = true}) leaves the active channel and
// the error as they were. Absence therefore cannot be used to clear a field.
ChatState ChatState::copyWith(ChatChanges changes) const {
  ChatState next = *this;
  if (changes.loading) next.loading = *changes.loading;
  if (changes.activeChannelId) next.activeChannelId = std::move(changes.activeChannelId);
  if (changes.error) next.error = std::move(changes.error);
  if (changes.liveUpdatesStopped) next.liveUpdatesStopped = *changes.liveUpdatesStopped;
  return next;
}

ChatNotifier::ChatNotifier(Dependencies deps)
    : StateNotifier(ChatState{}), deps_(std::move(deps)) {}

// Running coroutines hold their own copy of this pointer, so they can still read the flag after
// the notifier's memory is gone.
ChatNotifier::~ChatNotifier() { *alive_ = false; }

// The flag is checked after each co_await, before any member is used, since a sign-out may destroy
// the notifier during either wait. A failed channel load does not stop the rest: loadChannels
// turns it into an error in the state.
Task<void> ChatNotifier::init() {
  const std::shared_ptr<bool> alive = alive_;
  // The service is held here: its client's calls may outlive the notifier (a sign-out).
  std::shared_ptr<ChatApiService> api = deps_.api;
  co_await loadChannels();
  if (!*alive) co_return;
  const std::optional<std::string> token = co_await api->client().bearerToken();
  if (!*alive) co_return;
  RealtimeSubscription::Request request{.url = deps_.wsUrl(), .token = token, .channel = kChannel};
  try {
    // The handlers use a bare `this`, so they may run only while the notifier lives; chatProvider
    // has the channel disposed when it is torn down.
    const bool opened = channel_.open(
        std::move(request), [this](const Json& message) { handleMessage(message); },
        [this](bool confirmed) { onStatus(confirmed); });
    if (opened) {
      // The new connection is not confirmed yet. With the flag left from an earlier one, a first
      // unconfirmed status would be taken for a lost connection.
      wasLive_ = false;
      setState(state().copyWith({.liveUpdatesStopped = false}));
    }
  } catch (const std::exception& e) {
    logf("CHAT", "realtime connection not opened: {}", e.what());
    setState(state().copyWith({.liveUpdatesStopped = true}));
  }
}

// Only a connection that was confirmed once can be reported as stopped. The sequence false, true,
// false raises the notice at the last step, not at the first, when the connection is still being
// set up.
void ChatNotifier::onStatus(bool confirmed) {
  if (confirmed) {
    wasLive_ = true;
    return;
  }
  if (wasLive_) setState(state().copyWith({.liveUpdatesStopped = true}));
}

// A failure is kept in a local and published after the try block, so that success and failure pass
// the same alive check and both end the loading state. The local copy of businessId is what the
// row reader refers to while the notifier may already be gone.
Task<void> ChatNotifier::loadChannels() {
  const std::shared_ptr<bool> alive = alive_;
  std::shared_ptr<AppDatabase> db = deps_.db;
  std::shared_ptr<ChatApiService> api = deps_.api;
  const std::string businessId = deps_.businessId;
  setState(state().copyWith({.loading = true}));
  std::optional<std::string> failure;
  try {
    const std::vector<Json> channels = co_await api->getChannels();
    std::vector<ChatChannelsTableCompanion> rows =
        readEachRecord(channels, "CHAT", "chat channel", [&businessId](const Json& channel) {
          return ChatDao::channelFromServer(channel, businessId);
        });
    co_await db->chatDao().upsertChannels(std::move(rows));
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!*alive) co_return;
  setState(state().copyWith({.loading = false, .error = std::move(failure)}));
}

// The channel becomes active before the messages are fetched, so frames that arrive for it
// meanwhile no longer raise its unread count. The local count is cleared last: if loading or
// marking as read throws, it stays as it was and the exception goes to the caller.
Task<void> ChatNotifier::selectChannel(std::string channelId) {
  std::shared_ptr<ChatApiService> api = deps_.api;
  std::shared_ptr<AppDatabase> db = deps_.db;
  setState(state().copyWith({.activeChannelId = channelId}));
  // The notifier may go while this runs (a sign-out): what is left needs only these.
  co_await loadMessagesWith(api, db, deps_.businessId, channelId);
  co_await api->markRead(channelId);
  const std::int64_t changed = co_await db->chatDao().setUnreadCount(channelId, 0);
  (void)changed;
}

Task<void> ChatNotifier::loadMessages(std::string channelId) {
  std::shared_ptr<ChatApiService> api = deps_.api;
  std::shared_ptr<AppDatabase> db = deps_.db;
  co_await loadMessagesWith(api, db, deps_.businessId, std::move(channelId));
}

std::shared_ptr<ChatMessagePages> ChatNotifier::messagePages(std::string channelId,
                                                             std::size_t pageSize) const {
  return std::make_shared<ChatMessagePages>(deps_.db, std::move(channelId), pageSize);
}

// The ticket's key is made of channel and text, so the same text for the same channel gets
// alreadyOut when no ticket is given, and nothing is posted. The ticket stays in the coroutine
// until the outcome is returned. The key has to be built before both strings are moved into the
// request.
Task<ChatSendOutcome> ChatNotifier::sendTextMessage(std::string text, std::string channelId) {
  std::shared_ptr<ChatApiService> api = deps_.api;
  const std::shared_ptr<bool> alive = alive_;
  std::optional<SendOnce::Ticket> ticket = sends_.begin("chat.text." + channelId + "." + text);
  if (!ticket) co_return ChatSendOutcome::alreadyOut;
  auto posting = api->postTextMessage(std::move(text), std::move(channelId));
  const ApiResponse response = co_await std::move(posting);
  // Without a status code after the request went out, the server may have taken the message, so
  // the outcome is unanswered rather than refused. An error status, or a request that was never
  // sent, is refused.
  if (!response.isSuccess()) {
    co_return !response.statusCode && response.requestSent ? ChatSendOutcome::unanswered
                                                           : ChatSendOutcome::refused;
  }
  // The server has accepted the message, so the send is reported as sent even though the notifier
  // is gone and the reply is not stored here.
  if (!*alive) co_return ChatSendOutcome::sent;
  auto storing = storeReply(response.data);
  const ChatSendOutcome stored = co_await std::move(storing);
  co_return stored;
}

// Works like the text send with the blob id in the key, but here the service gives only a reply or
// none, so a failure without an answer cannot be told from a refusal.
Task<ChatSendOutcome> ChatNotifier::sendAudioMessage(std::string audioBlobId,
                                                     std::string channelId) {
  std::shared_ptr<ChatApiService> api = deps_.api;
  const std::shared_ptr<bool> alive = alive_;
  std::optional<SendOnce::Ticket> ticket =
      sends_.begin("chat.audio." + channelId + "." + audioBlobId);
  if (!ticket) co_return ChatSendOutcome::alreadyOut;
  std::optional<Json> reply =
      co_await api->sendAudioMessage(std::move(audioBlobId), std::move(channelId));
  if (!*alive) co_return reply ? ChatSendOutcome::sent : ChatSendOutcome::refused;
  co_return co_await storeReply(std::move(reply));
}

// Writes the server's version of the message to the database, which is how a sent message reaches
// the watched lists. No reply means refused; a reply without "message" throws, and the exception
// reaches whoever awaits the send.
Task<ChatSendOutcome> ChatNotifier::storeReply(std::optional<Json> reply) {
  if (!reply) co_return ChatSendOutcome::refused;
  std::shared_ptr<AppDatabase> db = deps_.db;
  const auto message = reply->is_object() ? reply->find("message") : reply->end();
  if (!reply->is_object() || message == reply->end()) {
    throw std::invalid_argument("the reply carries no \"message\"");
  }
  std::vector<ChatMessagesTableCompanion> rows;
  rows.push_back(ChatDao::messageFromServer(*message, deps_.businessId));
  co_await db->chatDao().upsertMessages(std::move(rows));
  co_return ChatSendOutcome::sent;
}

void ChatNotifier::dispose() { channel_.dispose(); }

// An exception is caught here for each frame, so one malformed frame is logged and dropped and
// later ones are still handled. Frames of an unknown type are ignored without a log line.
void ChatNotifier::handleMessage(const Json& message) {
  try {
    if (!message.is_object()) throw std::invalid_argument("the frame is not an object");
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string()) return;  // unknown: ignored
    const std::string kind = type->get<std::string>();
    if (kind == "new_message") {
      const auto body = message.find("message");
      if (body == message.end()) throw std::invalid_argument("\"message\" is missing");
      // The row and the channel id are both read before anything is started, so a frame that lacks
      // one of them changes neither the messages nor the unread count.
      ChatMessagesTableCompanion row = ChatDao::messageFromServer(*body, deps_.businessId);
      const std::string channelId = frameText(*body, "channel_id");
      spawn(storeMessage(deps_.db, std::move(row)), "chat message");
      // With "c1" open, a message for "c2" adds one unread and a message for "c1" is only stored.
      // With no channel open, each new message counts as unread.
      if (channelId != state().activeChannelId) {
        spawn(addUnread(deps_.db, channelId, deps_.businessId), "chat unread");
      }
    } else if (kind == "unread_increment") {
      const std::string channelId = frameText(message, "channel_id");
      if (channelId != state().activeChannelId) {
        spawn(addUnread(deps_.db, channelId, deps_.businessId), "chat unread");
      }
    } else if (kind == "message_deleted") {
      spawn(markDeleted(deps_.db, frameText(message, "message_id")), "chat deletion");
    }
  } catch (const std::exception& e) {
    logf("CHAT", "realtime frame dropped: {}", e.what());
  }
}

const Provider<ChatApiService> chatApiServiceProvider(
    "chatApiServiceProvider", [](Ref& ref) {
      return std::make_shared<ChatApiService>(ApiClient(), *ref.read(clockProvider));
    });

const Provider<ChatNotifier> chatProvider("chatProvider", [](Ref& ref) {
  std::shared_ptr<AuthNotifier> auth = ref.watch(authProvider);
  // A copy, not a reference: the listener below compares later states with the one this notifier
  // was built for.
  const AuthState signedIn = auth->state();
  auto notifier = std::make_shared<ChatNotifier>(ChatNotifier::Dependencies{
      .api = ref.watch(chatApiServiceProvider),
      .db = ref.watch(databaseProvider),
      .businessId = signedIn.businessId.value_or(""),
      .wsUrl = [] { return AppConstants::wsBaseUrl(); }});
  // Another sign-in state (signed out, another user or business) is another chat: the notifier
  // and its connection go, and the next reader builds a fresh one. Invalidated from the loop, not
  // from inside the sign-in's own notification.
  ProviderContainer* container = &ref.container();
  // Only sign-in, user and business are compared, so other changes of the sign-in state leave the
  // chat and its connection running. The subscription is shared because the dispose callback has
  // to hold it too, which also keeps it alive until then.
  auto changes = std::make_shared<Subscription>(auth->listen([container, signedIn](
                                                                 const AuthState& now) {
    if (now.isAuthenticated == signedIn.isAuthenticated && now.userId == signedIn.userId &&
        now.businessId == signedIn.businessId) {
      return;
    }
    postToMain([container] { container->invalidate(chatProvider); });
  }));
  // Weak, so that the dispose callback does not itself keep the notifier alive. The listener is
  // cancelled before the connection is disposed, so no further sign-in change can ask for another
  // invalidation.
  std::weak_ptr<ChatNotifier> weak = notifier;
  ref.onDispose([weak, changes] {
    changes->cancel();
    if (auto alive = weak.lock()) alive->dispose();
  });
  return notifier;
});

namespace {
// A stream with no business: it never gives a value, so its readers stay loading.
class NoChannels : public AsyncNotifier<std::vector<ChatChannelsTableData>> {};
}  // namespace

// Depends on chatProvider as well as the database, so a chat rebuilt for another business also
// gets a channel list for that business.
const Provider<AsyncNotifier<std::vector<ChatChannelsTableData>>> chatChannelsProvider(
    "chatChannelsProvider",
    [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::vector<ChatChannelsTableData>>> {
      std::shared_ptr<ChatNotifier> chat = ref.watch(chatProvider);
      if (chat->businessId().empty()) return std::make_shared<NoChannels>();
      return ref.watch(databaseProvider)->chatDao().watchChannels(chat->businessId());
    });

const ProviderFamily<AsyncNotifier<std::vector<ChatMessagesTableData>>, std::string>
    chatMessagesProvider("chatMessagesProvider", [](Ref& ref, const std::string& channelId) {
      return ref.watch(databaseProvider)->chatDao().watchMessages(channelId);
    });

}  // namespace morvane
