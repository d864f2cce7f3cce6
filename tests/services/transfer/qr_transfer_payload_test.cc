#include "app/services/transfer/qr_transfer_payload.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(QrTransferPayloadTest, RecognisesOnlyObjectsOfTheTransferProtocol) {
  const auto payload = parseQrTransferPayload(R"({"protocol":"morvane-txn-v1","type":"full"})");
  ASSERT_TRUE(payload);
  EXPECT_EQ((*payload)["type"], "full");
  EXPECT_TRUE(parseQrTransferPayload(R"({"protocol":"morvane-txn-v1","type":"chunk","i":2})"));

  for (const char* text : {
           "",
           "4006381333931",
           R"( {"protocol":"morvane-txn-v1"})",  // a leading blank: not trimmed
           R"([{"protocol":"morvane-txn-v1"}])",
           R"({"protocol":"morvane-txn-v2"})",
           R"({"protocol":1})",
           R"({"protocol":"morvane-txn-v1")",  // cut short
           "{x",
       }) {
    EXPECT_FALSE(parseQrTransferPayload(text)) << text;
  }
}

// A transfer whose text holds a value no reader takes is told apart from a product code and from
// other protocols, so the receiver can say it cannot be read.
TEST(QrTransferPayloadTest, ATransferThatCannotBeReadIsRecognisedAsOne) {
  for (const char* text : {
           R"({"protocol":"morvane-txn-v1","type":"transaction","transaction":{"total":1e309}})",
           R"({"protocol":"morvane-txn-v1","type":"transaction","n":-1e400})",
           "{\"protocol\":\"morvane-txn-v1\",\"name\":\"\xff\xfe\"}",
       }) {
    EXPECT_FALSE(parseQrTransferPayload(text)) << text;
    EXPECT_TRUE(isUnreadableQrTransfer(text)) << text;
  }
  for (const char* text : {
           "",
           "8850000000065",
           R"({"protocol":"morvane-txn-v1","type":"full"})",  // readable
           R"({"protocol":"other","total":1e309})",
           R"({"protocol":"morvane-txn-v1","total":1e309)",  // cut short
           "{x",
       }) {
    EXPECT_FALSE(isUnreadableQrTransfer(text)) << text;
  }
}

}  // namespace
}  // namespace morvane
