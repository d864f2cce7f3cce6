// Staff chat as the terminal last saw it: the business's channels with their unread counts and
// the messages of each channel. Written only from the server's data; rows are never deleted.
#ifndef MORVANE_APP_DATABASE_DAOS_CHAT_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_CHAT_DAO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/task.h"
#include "database/tables/chat_channels_table.h"
#include "database/tables/chat_messages_table.h"

namespace morvane {

class AppDatabase;

// The messages of a channel that one screen has read: its newest page first, then older pages as
// the screen asks for them. Touched only by jobs on the database's worker, which run one at a time.
struct ChatMessageWindow {
  ChatMessageWindow(std::string channel, std::size_t pageSize)
      : channelId(std::move(channel)), page(pageSize) {}

  std::string channelId;
  std::size_t page;
  // The oldest message read so far (its time and id); none before the first.
  std::optional<DateTime> oldestAt;
  std::string oldestId;
};

class ChatDao {
 public:
  explicit ChatDao(AppDatabase& db) : db_(db) {}

  // One transaction: each record inserted, or written over the channel with its id (the columns
  // it carries). A record that breaks a constraint fails the whole batch.
  Task<void> upsertChannels(std::vector<ChatChannelsTableCompanion> channels);
  // The business's channels by name, ascending (archived ones too).
  Task<std::vector<ChatChannelsTableData>> getChannels(std::string businessId);
  std::shared_ptr<AsyncNotifier<std::vector<ChatChannelsTableData>>> watchChannels(
      std::string businessId);
  // Returns the number of rows changed.
  Task<std::int64_t> setUnreadCount(std::string channelId, std::int64_t count);
  // Adds one to the unread count of the business's channel in one statement, so increments
  // arriving together each count. Returns the number of rows changed (0 for an unknown channel).
  Task<std::int64_t> incrementUnread(std::string channelId, std::string businessId);

  // The same batch rule as upsertChannels.
  Task<void> upsertMessages(std::vector<ChatMessagesTableCompanion> messages);
  // The channel's messages by time sent, ascending, deleted ones included.
  std::shared_ptr<AsyncNotifier<std::vector<ChatMessagesTableData>>> watchMessages(
      std::string channelId);
  // The window's messages by time sent, then id: at least the channel's newest `page`, and every
  // message from the oldest one read on, however many arrived since, so that a burst of new
  // messages leaves no gap. Runs again on every change to the messages; each run reads what the
  // screen shows and no more, through the index on channel, time and id.
  std::shared_ptr<AsyncNotifier<std::vector<ChatMessagesTableData>>> watchMessageWindow(
      std::shared_ptr<ChatMessageWindow> window);
  // The page before the window's oldest message, oldest first (empty when there is none); the
  // window covers it from then on.
  Task<std::vector<ChatMessagesTableData>> readOlderMessages(
      std::shared_ptr<ChatMessageWindow> window);
  // Flags the message deleted and keeps everything else. Returns the number of rows changed.
  Task<std::int64_t> markMessageDeleted(std::string messageId);

  // The change record of a server channel for the signed-in business. "id", "name" and "slug"
  // must be texts and "created_at" an ISO-8601 text; anything else throws std::invalid_argument,
  // so that one malformed channel keeps the whole answer from being written.
  static ChatChannelsTableCompanion channelFromServer(const nlohmann::json& channel,
                                                      const std::string& businessId);
  // The change record of a server message, on the same terms ("id", "channel_id", "sender_id"
  // texts, "created_at" ISO-8601).
  static ChatMessagesTableCompanion messageFromServer(const nlohmann::json& message,
                                                      const std::string& businessId);

 private:
  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_CHAT_DAO_H_
