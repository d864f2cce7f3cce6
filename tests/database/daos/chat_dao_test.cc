// The chat store: batched upserts that write only the columns a record carries, the channel and
// message watches, the pages a channel screen reads, unread counts and deletion marks, and the
// conversion of the server's records.
#include "app/database/daos/chat_dao.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "database/tables/chat_channels_table.h"
#include "database/tables/chat_messages_table.h"
#include "tests/database/hospitality_dao_fixture.h"

namespace morvane {
namespace {

using nlohmann::json;
using testing::deliveriesOf;

// One fixed local time from which the rows are dated; message tests add offsets to it when the
// order in time matters.
const DateTime kCreated = DateTime::local(2025, 3, 1, 8);

// The unread count starts at 3, not 0, so setting it to 0 is a visible change and a reload that
// restored the old value would show.
ChatChannelsTableCompanion channel(std::string id, std::string name, std::string business = "biz") {
  return ChatChannelsTableCompanion::insert(std::move(id), std::move(business), std::move(name),
                                            "slug", kCreated, {.unreadCount = 3});
}

// Leaves out the deletion flag and the other optional columns except the body, so a stored row
// takes their defaults.
ChatMessagesTableCompanion message(std::string id, std::string channelId, DateTime created) {
  return ChatMessagesTableCompanion::insert(std::move(id), "biz", std::move(channelId), "u1", "Mia",
                                            created, {.body = "hello"});
}

using testing::ids;

// Puts a ChatDao on the fixture's database. Writes go through the DAO or straight through exec,
// and deliveriesOf collects what a watch sends so that tests can wait for a certain delivery or
// count them.
class ChatDaoTest : public testing::HospitalityDaoTest {
 protected:
  ChatDao chat{db};
};

TEST_F(ChatDaoTest, ChannelsAreTheBusinesssOwnByNameAndAReloadWritesOnlyWhatItCarries) {
  // Watching begins before there are rows, so the first delivery is an empty list and not a
  // missing one.
  auto watched = deliveriesOf(chat.watchChannels("biz"));
  EXPECT_TRUE(watched.await(1).empty());

  // "aaa" would sort first if the business filter failed. The two channels named "general" are
  // expected in id order, c2 before c3.
  await(chat.upsertChannels({channel("c2", "general"), channel("c1", "alerts"),
                             channel("c3", "general"), channel("x1", "aaa", "other-biz")}));
  // An empty batch is accepted and leaves the stored channels as they are.
  await(chat.upsertChannels({}));
  EXPECT_EQ(ids(await(chat.getChannels("biz"))), (std::vector<std::string>{"c1", "c2", "c3"}));
  // Waits for a delivery with three rows instead of a numbered one, so the test does not depend on
  // how many came before it.
  EXPECT_EQ(ids(watched.awaitLast([](const auto& rows) { return rows.size() == 3; })),
            (std::vector<std::string>{"c1", "c2", "c3"}));

  // The result is the number of rows changed: 1 for a stored channel, 0 for an unknown id, which
  // is not inserted.
  EXPECT_EQ(await(chat.setUnreadCount("c1", 0)), 1);
  EXPECT_EQ(await(chat.setUnreadCount("nope", 4)), 0);
  // A reload without an unread count keeps the stored one.
  await(chat.upsertChannels(
      {ChatChannelsTableCompanion::insert("c1", "biz", "alerts!", "slug-2", kCreated)}));
  // "alerts!" still sorts before "general", so the front row is c1.
  const auto c1 = await(chat.getChannels("biz")).front();
  EXPECT_EQ(c1.name, "alerts!");
  EXPECT_EQ(c1.slug, "slug-2");
  EXPECT_EQ(c1.unreadCount, 0);

  // One record that lacks what an insert needs fails the whole batch.
  EXPECT_THROW(await(chat.upsertChannels(
                   {ChatChannelsTableCompanion::insert("c1", "biz", "renamed", "s", kCreated),
                    ChatChannelsTableCompanion{.id = "c9", .businessId = "biz", .name = "new"}})),
               InvalidRecordError);
  EXPECT_EQ(await(chat.getChannels("biz")).front().name, "alerts!");
  EXPECT_EQ(await(chat.getChannels("biz")).size(), 3u);
}

TEST_F(ChatDaoTest, MessagesStayInTimeOrderAndADeletionOnlyFlagsTheMessage) {
  // m2 is inserted first but is 60 seconds younger than m1, so insertion order would give the
  // wrong list.
  await(chat.upsertMessages({message("m2", "c1", kCreated.plusMicroseconds(60'000'000)),
                             message("m1", "c1", kCreated), message("x", "c2", kCreated)}));
  auto watched = deliveriesOf(chat.watchMessages("c1"));
  EXPECT_EQ(ids(watched.await(1)), (std::vector<std::string>{"m1", "m2"}));

  EXPECT_EQ(await(chat.markMessageDeleted("m1")), 1);
  // The flagged message stays in the list with its body, so a reader of the watch has to look at
  // isDeleted itself.
  const auto afterDelete = watched.await(2);
  EXPECT_EQ(ids(afterDelete), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_TRUE(afterDelete.front().isDeleted);
  EXPECT_EQ(afterDelete.front().body, "hello");
  EXPECT_EQ(await(chat.markMessageDeleted("not-stored")), 0);

  // The exception leaves the callback after the upsert, so m3 must be rolled back and must not
  // reach the watch.
  EXPECT_THROW(exec([this](Connection& c) {
                 c.upsert(db.chatMessagesTable(), message("m3", "c1", kCreated));
                 throw std::runtime_error("undo");
               }),
               std::runtime_error);
  // Dated one second before m1, so it has to appear at the front although it was written last.
  await(chat.upsertMessages({message("m0", "c1", kCreated.plusMicroseconds(-1'000'000))}));
  EXPECT_EQ(ids(watched.await(3)), (std::vector<std::string>{"m0", "m1", "m2"}));
  // The three deliveries are the initial read, the deletion and m0. Neither the deletion that
  // matched no row nor the rolled-back write may add one.
  EXPECT_EQ(watched.count(), 3u);
}

// A channel screen reads its newest page, then every message from the oldest one it has read:
// a burst bigger than a page leaves no gap, older pages come one at a time and stay covered, and
// messages sent in the same second keep one order (by id) in both reads.
TEST_F(ChatDaoTest, AMessageWindowReadsTheNewestPageThenEverythingFromItsOldestMessage) {
  // The LL suffix makes the product 64 bits wide. In a 32-bit int it would overflow from minute 36
  // on, since 36 times 60,000,000 is more than 2,147,483,647.
  const auto at = [](int minute) { return kCreated.plusMicroseconds(minute * 60'000'000LL); };
  std::vector<ChatMessagesTableCompanion> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(message(fmt::format("m{}", i), "c1", at(i)));
  // Newer than all of c1's messages, so it would take a place in the first page if the channel
  // filter failed.
  rows.push_back(message("x", "c2", at(20)));
  await(chat.upsertMessages(std::move(rows)));
  // The same window object goes to the watch and to readOlderMessages, which is how an older page
  // read by one widens what the other covers. With a page size of 4, the first read gives m6 to
  // m9, oldest first.
  auto window = std::make_shared<ChatMessageWindow>("c1", 4);
  auto watched = deliveriesOf(chat.watchMessageWindow(window));
  EXPECT_EQ(ids(watched.await(1)), (std::vector<std::string>{"m6", "m7", "m8", "m9"}));

  // Six at once, two of them in the same second as m9: all follow, none missing.
  std::vector<ChatMessagesTableCompanion> burst;
  for (int i = 10; i < 14; ++i) burst.push_back(message(fmt::format("m{}", i), "c1", at(i)));
  // m9b goes in before m9a, so only sorting by id within the same second gives m9, m9a, m9b.
  burst.push_back(message("m9b", "c1", at(9)));
  burst.push_back(message("m9a", "c1", at(9)));
  await(chat.upsertMessages(std::move(burst)));
  // Ten rows arrive although the page size is 4: the page size limits the first read, and after
  // that the oldest message read, m6, is the lower bound.
  EXPECT_EQ(ids(watched.await(2)), (std::vector<std::string>{"m6", "m7", "m8", "m9", "m9a", "m9b",
                                                            "m10", "m11", "m12", "m13"}));

  // Going back from m6, one page holds m2 to m5. The next has only m0 and m1 left, and the one
  // after that is empty, which marks the start of the channel.
  EXPECT_EQ(ids(await(chat.readOlderMessages(window))),
            (std::vector<std::string>{"m2", "m3", "m4", "m5"}));
  EXPECT_EQ(ids(await(chat.readOlderMessages(window))), (std::vector<std::string>{"m0", "m1"}));
  EXPECT_TRUE(await(chat.readOlderMessages(window)).empty());
  // A change to an older page shows in the next delivery, which covers all that was read.
  EXPECT_EQ(await(chat.markMessageDeleted("m1")), 1);
  const auto all = watched.await(3);
  // Sixteen is the ten first messages plus the burst of six; the message in c2 is not counted. m1
  // is at index 1, right after m0.
  EXPECT_EQ(all.size(), 16u);
  EXPECT_EQ(all.front().id, "m0");
  EXPECT_TRUE(all[1].isDeleted);

  // A window of an empty channel reads nothing older and takes the first messages that come.
  auto empty = std::make_shared<ChatMessageWindow>("c3", 4);
  auto none = deliveriesOf(chat.watchMessageWindow(empty));
  EXPECT_TRUE(none.await(1).empty());
  // With no message read yet there is no oldest one to go back from, so the result is empty and
  // not an error.
  EXPECT_TRUE(await(chat.readOlderMessages(empty)).empty());
  await(chat.upsertMessages({message("n1", "c3", at(1))}));
  // The window has no lower bound until a first message arrives, and the watch must then deliver
  // it without being started again.
  EXPECT_EQ(ids(none.awaitLast([](const auto& r) { return !r.empty(); })),
            (std::vector<std::string>{"n1"}));
}

TEST_F(ChatDaoTest, ArchivedAndDirectChannelsAreListedLikeAnyOther) {
  await(chat.upsertChannels({channel("c1", "alerts"), channel("c2", "general")}));
  // Each update carries a single column and leaves the rest of the row alone, so the names that
  // decide the order stay the same.
  exec([this](Connection& c) {
    c.update(db.chatChannelsTable(), ChatChannelsTableCompanion{.archivedAt = kCreated},
             "\"id\" = ?", {"c1"});
    c.update(db.chatChannelsTable(), ChatChannelsTableCompanion{.channelType = "direct"},
             "\"id\" = ?", {"c2"});
  });
  EXPECT_EQ(ids(await(chat.getChannels("biz"))), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(ids(deliveriesOf(chat.watchChannels("biz")).await(1)),
            (std::vector<std::string>{"c1", "c2"}));
}

TEST_F(ChatDaoTest, AServerChannelBecomesAChangeRecordWithItsFallbacks) {
  // Only the four required fields are given, so the expected record shows the fallbacks: a public
  // channel with no unread messages.
  const auto record = ChatDao::channelFromServer(json{{"id", "c1"},
                                                      {"name", "General"},
                                                      {"slug", "general"},
                                                      {"created_at", "2025-03-01T08:00:00"}},
                                                 "biz");
  // The count of 0 is part of the record. Unlike the reload without a count in the first test,
  // storing this record would overwrite a stored count.
  EXPECT_EQ(record, ChatChannelsTableCompanion::insert(
                        "c1", "biz", "General", "general", DateTime::local(2025, 3, 1, 8),
                        {.description = std::nullopt, .channelType = "public", .unreadCount = 0}));
  const auto direct = ChatDao::channelFromServer(json{{"id", "c2"},
                                                      {"name", "Ann"},
                                                      {"slug", "ann"},
                                                      {"created_at", "2025-03-01T08:00:00Z"},
                                                      {"description", "dm"},
                                                      {"channel_type", "direct"},
                                                      {"unread_count", 4}},
                                                 "biz");
  EXPECT_EQ(direct.channelType.value(), "direct");
  EXPECT_EQ(direct.unreadCount.value(), 4);
  // A time ending in "Z" is read as UTC, while the one without a zone above is read as local time.
  EXPECT_EQ(direct.createdAt.value(), DateTime::utc(2025, 3, 1, 8));

  const json good{{"id", "c1"},
                  {"name", "General"},
                  {"slug", "general"},
                  {"created_at", "2025-03-01T08:00:00"}};
  // Covers wrong types, a null name and a date that does not parse. An optional field is checked
  // as well when it is present: the text "3" is not accepted as an unread count.
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, json>>{{"id", 7},
                                                 {"name", nullptr},
                                                 {"slug", json::array()},
                                                 {"created_at", "yesterday"},
                                                 {"unread_count", "3"}}) {
    // Starts from a fresh copy each time, so exactly one field is wrong and the failure can only
    // come from that key.
    json bad = good;
    bad[key] = value;
    EXPECT_THROW(ChatDao::channelFromServer(bad, "biz"), std::invalid_argument) << key;
  }
}

TEST_F(ChatDaoTest, AServerMessageBecomesAChangeRecordWithItsFallbacks) {
  const auto record = ChatDao::messageFromServer(json{{"id", "m1"},
                                                      {"channel_id", "c1"},
                                                      {"sender_id", "u1"},
                                                      {"created_at", "2025-03-01T08:00:00"}},
                                                 "biz");
  // A missing sender name becomes an empty text, not a null, and the deletion flag is set to false
  // explicitly.
  EXPECT_EQ(record, ChatMessagesTableCompanion::insert("m1", "biz", "c1", "u1", "",
                                                       DateTime::local(2025, 3, 1, 8),
                                                       {.senderIsBot = false,
                                                        .body = std::nullopt,
                                                        .messageType = "text",
                                                        .replyToId = std::nullopt,
                                                        .isDeleted = false,
                                                        .audioUrl = std::nullopt}));
  // Stored and read back: the columns no record carries keep their defaults.
  await(chat.upsertMessages({record}));
  // Reads whole rows straight from the table, so columns that the conversion never fills can be
  // checked too.
  const auto rows = exec([this](Connection& c) { return c.selectRows(db.chatMessagesTable()); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].reactions, "{}");
  EXPECT_EQ(rows[0].metadata, "{}");
  EXPECT_EQ(rows[0].editedAt, std::nullopt);

  // A later load replaces what the server now says, the deletion flag included.
  await(chat.markMessageDeleted("m1"));
  // This record has no deletion field, so the conversion supplies false and the upsert clears the
  // mark set just before. A local deletion therefore lasts only until the same message is loaded
  // again.
  await(chat.upsertMessages({ChatDao::messageFromServer(json{{"id", "m1"},
                                                             {"channel_id", "c1"},
                                                             {"sender_id", "u1"},
                                                             {"sender_name", "Mia"},
                                                             {"body", "edited"},
                                                             {"message_type", "audio"},
                                                             {"audio_url", "https://a/1.m4a"},
                                                             {"created_at", "2025-03-01T08:00:00"}},
                                                        "biz")}));
  const auto reloaded =
      exec([this](Connection& c) { return c.selectRows(db.chatMessagesTable()); }).front();
  EXPECT_EQ(reloaded.body, "edited");
  EXPECT_EQ(reloaded.messageType, "audio");
  EXPECT_FALSE(reloaded.isDeleted);

  EXPECT_THROW(ChatDao::messageFromServer(json{{"id", "m1"},
                                               {"channel_id", 4},
                                               {"sender_id", "u1"},
                                               {"created_at", "2025-03-01T08:00:00"}},
                                          "biz"),
               std::invalid_argument);
  // Input that is not an object at all fails with the same exception type as a bad field, so
  // callers need to catch only one.
  EXPECT_THROW(ChatDao::messageFromServer(json::array(), "biz"), std::invalid_argument);
}

}  // namespace
}  // namespace morvane
