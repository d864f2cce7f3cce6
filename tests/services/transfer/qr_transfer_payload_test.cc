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

}  // namespace
}  // namespace morvane
