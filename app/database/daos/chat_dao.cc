/*
 * Stores chat channels and messages received from the server and serves them to screens as live
 * lists and pages. Server JSON passes through channelFromServer or messageFromServer, which check
 * it and build change records; the upsert methods then write a batch of those in one transaction.
 * Paging rests on a ChatMessageWindow shared between watchMessageWindow and readOlderMessages:
 * each read moves its oldest point back when it reaches further, and the next read starts from
 * that point. The jobs capture the database rather than the DAO, so the database must outlive them
 * but the DAO need not.
 */
#include "app/database/daos/chat_dao.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/database/app_database.h"
#include "app/utils/json_fields.h"

namespace morvane {

namespace {

// Treats a key that is absent, a key that holds null and a value that is no object alike: all give
// nullptr. The pointer leads into `object`, so it must not be used after that object is gone.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Builds messages such as: chat channel "name" is not a text. Being noreturn, it lets callers use
// the value right after the check.
[[noreturn]] void refuse(const char* what, const char* key, const char* expected) {
  throw std::invalid_argument(std::string(what) + " \"" + key + "\" is not " + expected);
}

// An empty text passes; only an absent, null or non-text value is refused.
std::string requiredText(const nlohmann::json& object, const char* what, const char* key) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr || !value->is_string()) refuse(what, key, "a text");
  return value->get<std::string>();
}

// Null and absence are accepted here, but a value of another type, such as a number, still throws
// instead of being dropped.
std::optional<std::string> textOrNull(const nlohmann::json& object, const char* what,
                                      const char* key) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) refuse(what, key, "a text");
  return value->get<std::string>();
}

std::string textOr(const nlohmann::json& object, const char* what, const char* key,
                   const char* fallback) {
  return textOrNull(object, what, key).value_or(fallback);
}

// The fallback covers only an absent or null key. A 0 or 1 in place of a boolean throws.
bool flagOr(const nlohmann::json& object, const char* what, const char* key, bool fallback) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) refuse(what, key, "a boolean");
  return value->get<bool>();
}

DateTime requiredTime(const nlohmann::json& object, const char* what, const char* key) {
  const std::string text = requiredText(object, what, key);
  const std::optional<DateTime> time = DateTime::parseIso8601(text);
  if (!time) refuse(what, key, "an ISO-8601 date and time");
  return *time;
}

// Both orders below are the index's (channel, time, id), so a page is read from its end without
// sorting the channel.
constexpr const char* kOldestFirst = "\"created_at\", \"id\"";
constexpr const char* kNewestFirst = "\"created_at\" DESC, \"id\" DESC";

// Moves the window's oldest point back to the first row, never forward, so the rows must come
// oldest first. With the window at second 100 and id "m5", a first row at 100 with "m7" changes
// nothing, while one at 100 with "m2" becomes the new oldest point. Without the id, messages of
// the same second could not be told apart.
void widenTo(ChatMessageWindow& window, const std::vector<ChatMessagesTableData>& oldestFirst) {
  if (oldestFirst.empty()) return;
  const ChatMessagesTableData& first = oldestFirst.front();
  // Times are stored in whole seconds, and compared so.
  if (window.oldestAt && std::pair(window.oldestAt->unixSeconds(), std::string_view(window.oldestId)) <=
                             std::pair(first.createdAt.unixSeconds(), std::string_view(first.id))) {
    return;
  }
  window.oldestAt = first.createdAt;
  window.oldestId = first.id;
}

}  // namespace

Task<void> ChatDao::upsertChannels(std::vector<ChatChannelsTableCompanion> channels) {
  return db_.transaction([db = &db_, channels = std::move(channels)](Connection& c) {
    for (const auto& channel : channels) c.upsert(db->chatChannelsTable(), channel);
  });
}

Task<std::vector<ChatChannelsTableData>> ChatDao::getChannels(std::string businessId) {
  return db_.run([db = &db_, businessId = std::move(businessId)](Connection& c) {
    return c.selectRows(db->chatChannelsTable(), "\"business_id\" = ?", {businessId}, "\"name\"");
  });
}

std::shared_ptr<AsyncNotifier<std::vector<ChatChannelsTableData>>> ChatDao::watchChannels(
    std::string businessId) {
  return db_.watch<std::vector<ChatChannelsTableData>>([db = &db_, businessId = std::move(
                                                                       businessId)](Connection& c) {
    return c.selectRows(db->chatChannelsTable(), "\"business_id\" = ?", {businessId}, "\"name\"");
  });
}

Task<std::int64_t> ChatDao::setUnreadCount(std::string channelId, std::int64_t count) {
  return db_.run([db = &db_, channelId = std::move(channelId), count](Connection& c) {
    return c.update(db->chatChannelsTable(), ChatChannelsTableCompanion{.unreadCount = count},
                    "\"id\" = ?", {channelId});
  });
}

Task<std::int64_t> ChatDao::incrementUnread(std::string channelId, std::string businessId) {
  return db_.run([channelId = std::move(channelId), businessId = std::move(businessId)](
                     Connection& c) {
    // The addition happens inside the statement, so no count read earlier can overwrite a newer
    // one. The business id in the condition keeps another business's channel untouched.
    return c.execute(
        "UPDATE \"chat_channels\" SET \"unread_count\" = \"unread_count\" + 1 "
        "WHERE \"id\" = ? AND \"business_id\" = ?",
        {channelId, businessId});
  });
}

Task<void> ChatDao::upsertMessages(std::vector<ChatMessagesTableCompanion> messages) {
  return db_.transaction([db = &db_, messages = std::move(messages)](Connection& c) {
    for (const auto& message : messages) c.upsert(db->chatMessagesTable(), message);
  });
}

std::shared_ptr<AsyncNotifier<std::vector<ChatMessagesTableData>>> ChatDao::watchMessages(
    std::string channelId) {
  return db_.watch<std::vector<ChatMessagesTableData>>(
      [db = &db_, channelId = std::move(channelId)](Connection& c) {
        return c.selectRows(db->chatMessagesTable(), "\"channel_id\" = ?", {channelId},
                            "\"created_at\"");
      });
}

std::shared_ptr<AsyncNotifier<std::vector<ChatMessagesTableData>>> ChatDao::watchMessageWindow(
    std::shared_ptr<ChatMessageWindow> window) {
  return db_.watch<std::vector<ChatMessagesTableData>>([db = &db_, window](Connection& c) {
    std::vector<ChatMessagesTableData> rows;
    // Once something has been read, the range starts at the oldest point and has no limit. The
    // pair comparison goes by time, then id: from (100, "m5") on it takes (100, "m7") and (101,
    // "a1") but not (100, "m2").
    if (window->oldestAt) {
      rows = c.selectRows(db->chatMessagesTable(),
                          "\"channel_id\" = ? AND (\"created_at\", \"id\") >= (?, ?)",
                          {window->channelId, *window->oldestAt, window->oldestId}, kOldestFirst);
    }
    // True on the first run, and while the channel holds less than a page from the oldest point
    // on. With a page of 50 and 12 rows found, the newest 50 are read instead, which also brings
    // in messages stored later with an earlier time.
    if (rows.size() < window->page) {
      rows = c.selectRows(db->chatMessagesTable(), "\"channel_id\" = ?", {window->channelId},
                          kNewestFirst, static_cast<std::int64_t>(window->page));
      // The limit has to cut from the newest end, so the rows arrive newest first; widenTo and the
      // screen need them oldest first.
      std::reverse(rows.begin(), rows.end());
    }
    widenTo(*window, rows);
    return rows;
  });
}

// Reads strictly before the oldest point, so no message comes twice, then widens the window. The
// caller gets the page from this result; the watch includes these rows from its next run on.
Task<std::vector<ChatMessagesTableData>> ChatDao::readOlderMessages(
    std::shared_ptr<ChatMessageWindow> window) {
  return db_.run([db = &db_, window](Connection& c) {
    std::vector<ChatMessagesTableData> rows;
    // Until a watch run has found a message there is no point to page back from, so the result is
    // empty.
    if (!window->oldestAt) return rows;
    rows = c.selectRows(db->chatMessagesTable(),
                        "\"channel_id\" = ? AND (\"created_at\", \"id\") < (?, ?)",
                        {window->channelId, *window->oldestAt, window->oldestId}, kNewestFirst,
                        static_cast<std::int64_t>(window->page));
    std::reverse(rows.begin(), rows.end());
    widenTo(*window, rows);
    return rows;
  });
}

Task<std::int64_t> ChatDao::markMessageDeleted(std::string messageId) {
  return db_.run([db = &db_, messageId = std::move(messageId)](Connection& c) {
    return c.update(db->chatMessagesTable(), ChatMessagesTableCompanion{.isDeleted = true},
                    "\"id\" = ?", {messageId});
  });
}

// The business id comes from the caller, not from the JSON. When several keys are malformed, which
// one the exception names is not fixed, since C++ leaves the order of evaluating arguments open.
ChatChannelsTableCompanion ChatDao::channelFromServer(const nlohmann::json& channel,
                                                      const std::string& businessId) {
  constexpr const char* what = "chat channel";
  if (!channel.is_object()) throw std::invalid_argument("chat channel is not an object");
  // An absent or null count becomes 0. The record carries the count in either case, so upserting
  // it replaces the unread count stored for the channel.
  std::int64_t unread = 0;
  if (const nlohmann::json* value = member(channel, "unread_count")) {
    const std::optional<std::int64_t> count = jsonIntegerValue(*value);
    if (!count) refuse(what, "unread_count", "an integer");
    unread = *count;
  }
  return ChatChannelsTableCompanion::insert(
      requiredText(channel, what, "id"), businessId, requiredText(channel, what, "name"),
      requiredText(channel, what, "slug"), requiredTime(channel, what, "created_at"),
      {.description = textOrNull(channel, what, "description"),
       .channelType = textOr(channel, what, "channel_type", "public"),
       .unreadCount = unread});
}

// Optional keys fall back in two ways: the sender name, type and flags get a fixed default, while
// the body, reply id and audio URL stay null, so a message without a body differs from one with an
// empty body.
ChatMessagesTableCompanion ChatDao::messageFromServer(const nlohmann::json& message,
                                                      const std::string& businessId) {
  constexpr const char* what = "chat message";
  if (!message.is_object()) throw std::invalid_argument("chat message is not an object");
  return ChatMessagesTableCompanion::insert(
      requiredText(message, what, "id"), businessId, requiredText(message, what, "channel_id"),
      requiredText(message, what, "sender_id"), textOr(message, what, "sender_name", ""),
      requiredTime(message, what, "created_at"),
      {.senderIsBot = flagOr(message, what, "sender_is_bot", false),
       .body = textOrNull(message, what, "body"),
       .messageType = textOr(message, what, "message_type", "text"),
       .replyToId = textOrNull(message, what, "reply_to_id"),
       .isDeleted = flagOr(message, what, "is_deleted", false),
       .audioUrl = textOrNull(message, what, "audio_url")});
}

}  // namespace morvane
