/*
 * Checks how a server's reply, or the lack of one, becomes a success flag, an error text and code,
 * and the sentence shown for a failure. One builder makes a reply with a status and a body, the
 * other a request that got no status, only a transport message and a kind. The tests pass these
 * through describeFailure and compare whole sentences, so a change of wording must be made here
 * too. No server or event loop takes part, and the tests share no state.
 */
#include "app/services/api/api_response.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using nlohmann::json;

// The fixed "Bad response" message is in none of the texts expected below, so a test fails if
// describeFailure shows it for a reply that has a status.
ApiResponse refusal(int status, json body = nullptr) {
  return ApiResponse{status, std::move(body), "Bad response", ApiErrorKind::badResponse};
}

// The empty status is what marks the request as unanswered; the body stays null, so only the
// message and the kind can steer the text.
ApiResponse noAnswer(std::string message, ApiErrorKind kind = ApiErrorKind::connectionError) {
  return ApiResponse{std::nullopt, nullptr, std::move(message), kind};
}

TEST(ApiResponseTest, ErrorMessageAndCodeTakeOnlyNonBlankTextsOfAnObject) {
  struct Case {
    json data;
    std::optional<std::string> error;
    std::optional<std::string> code;
  };
  // nlohmann turns a brace list of pairs that start with a string into an object, so most rows are
  // objects. The bare "error" row is a JSON string, which must not be taken for a key.
  const Case cases[] = {
      {{{"error", "Out of stock"}, {"code", "insufficient_stock"}},
       "Out of stock",
       "insufficient_stock"},
      {{{"error", "  padded  "}, {"code", " x "}}, "  padded  ", " x "},  // untrimmed
      {{{"error", "   "}, {"code", "\t\n"}}, std::nullopt, std::nullopt},
      {{{"error", 42}, {"code", true}}, std::nullopt, std::nullopt},
      {{{"error", nullptr}}, std::nullopt, std::nullopt},
      {json::array({{{"error", "in a list"}}}), std::nullopt, std::nullopt},
      {"error", std::nullopt, std::nullopt},
      {nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ApiResponse response{422, c.data, "Bad response", ApiErrorKind::badResponse};
    // The rows share these two checks, so the dumped body tells which row failed.
    EXPECT_EQ(response.errorMessage(), c.error) << c.data.dump();
    EXPECT_EQ(response.errorCode(), c.code) << c.data.dump();
  }
}

TEST(ApiResponseTest, SuccessIsExactlyAStatusFrom200To299) {
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_TRUE((ApiResponse{200, nullptr, {}, {}}).isSuccess());
  EXPECT_TRUE((ApiResponse{299, nullptr, {}, {}}).isSuccess());
  EXPECT_FALSE((ApiResponse{199, nullptr, {}, {}}).isSuccess());
  EXPECT_FALSE((ApiResponse{300, nullptr, {}, {}}).isSuccess());
  // With no status there is nothing to compare, and that must count as failure.
  EXPECT_FALSE(noAnswer("x").isSuccess());
}

TEST(ApiResponseTest, FailureTextOfARefusal) {
  const std::string base = "https://pos.example.test/api/v1";
  // A blank "error" counts as absent, as in errorMessage, so the sentence built from the status is
  // used.
  EXPECT_EQ(refusal(404, {{"error", "   "}}).describeFailure(base),
            "The server rejected the request (404).");
  EXPECT_EQ(refusal(404, {{"error", "No such product"}}).describeFailure(base), "No such product");
  // 499 is the last status with the "rejected" wording; 500 below starts the "had a problem" one.
  EXPECT_EQ(refusal(499).describeFailure(base), "The server rejected the request (499).");
  // The HTML is held as a JSON string with no "error" field, so the markup must not reach the
  // user.
  EXPECT_EQ(refusal(500, "<html>oops</html>").describeFailure(base),
            "The server had a problem (500). Please try again in a moment.");
  // A usable text from the server wins over the status sentence for 5xx as well.
  EXPECT_EQ(refusal(503, {{"error", "Down for maintenance"}}).describeFailure(base),
            "Down for maintenance");
}

TEST(ApiResponseTest, FailureTextWithoutAnswerFollowsTheTransportMessage) {
  const std::string base = "http://10.0.0.5:3000/api/v1";
  // The label drops the scheme and the path but keeps port 3000, which is not the default for
  // http.
  const std::string target = "10.0.0.5:3000";
  struct Case {
    std::string message;
    ApiErrorKind kind;
    std::string text;
  };
  const std::string lookup = "Can't reach the server: the tablet couldn't look up \"" + target +
                             "\". Check its Wi-Fi or internet connection.";
  const std::string refused = "Can't reach the server at " + target +
                              " \u2014 the connection was refused. Check the server is running "
                              "and reachable.";
  const std::string slow =
      "The server at " + target + " took too long to respond. Check the connection and try again.";
  const std::string certificate =
      "Couldn't establish a secure connection to " + target + " (certificate problem).";
  const std::string unreachable =
      "Can't reach the server at " + target + ". Check the tablet's Wi-Fi or internet connection.";
  // Phrases match in any letter case: "Failed host lookup" and "failed host lookup" give one text.
  // The message can also outweigh the kind, as "read TIMEOUT" gives the time-out text although its
  // kind is connectionError.
  const Case cases[] = {
      {"Failed host lookup: 'x.invalid' (Name or service not known)", ApiErrorKind::connectionError,
       lookup},
      {"getaddrinfo: No address associated with hostname", ApiErrorKind::connectionError, lookup},
      {"nodename nor servname provided", ApiErrorKind::connectionError, lookup},
      {"Temporary failure in name resolution", ApiErrorKind::connectionError, lookup},
      {"Could not connect to 10.0.0.5: Connection refused", ApiErrorKind::connectionError, refused},
      // A lookup phrase wins over a time-out kind, and refusal over a time-out text.
      {"failed host lookup", ApiErrorKind::receiveTimeout, lookup},
      {"Connection refused after timeout", ApiErrorKind::other, refused},
      {"anything", ApiErrorKind::connectionTimeout, slow},
      {"anything", ApiErrorKind::sendTimeout, slow},
      {"anything", ApiErrorKind::receiveTimeout, slow},
      {"Socket I/O Timed Out", ApiErrorKind::other, slow},
      {"read TIMEOUT", ApiErrorKind::connectionError, slow},
      {"Unacceptable TLS certificate", ApiErrorKind::badCertificate, certificate},
      {"Network is unreachable", ApiErrorKind::connectionError, unreachable},
      {"", ApiErrorKind::other, unreachable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(noAnswer(c.message, c.kind).describeFailure(base), c.text) << c.message;
  }
  // Message and kind may both be absent, and that ends in the same catch-all text as an empty
  // message.
  EXPECT_EQ((ApiResponse{std::nullopt, nullptr, std::nullopt, std::nullopt}).describeFailure(base),
            unreachable);
}

TEST(ApiResponseTest, TargetLabelNamesTheHostAndAnExplicitPort) {
  // Cuts the label out of the full sentence. The message "down" holds no lookup, refusal or
  // time-out phrase, so it leads to the catch-all text.
  const auto target = [](const std::string& base) {
    // The catch-all text shows the label alone between fixed words.
    const std::string text = noAnswer("down").describeFailure(base);
    const std::string head = "Can't reach the server at ";
    const std::string tail = ". Check the tablet's Wi-Fi or internet connection.";
    // EXPECT is used because ASSERT macros return without a value and can't stand in a function
    // that returns a string.
    EXPECT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
    return text.substr(head.size(), text.size() - head.size() - tail.size());
  };
  EXPECT_EQ(target("http://pos.local:3000/api/v1"), "pos.local:3000");
  EXPECT_EQ(target("https://pos.example.test/api/v1"), "pos.example.test");
  // A port is left out when it is the scheme's own default, 443 for https or 80 for http; 80 under
  // https is not, so it stays.
  EXPECT_EQ(target("https://pos.example.test:443/api/v1"), "pos.example.test");
  EXPECT_EQ(target("http://pos.example.test:80"), "pos.example.test");
  EXPECT_EQ(target("https://pos.example.test:80"), "pos.example.test:80");
  EXPECT_EQ(target(""), "the server");
  EXPECT_EQ(target("   "), "the server");
  EXPECT_EQ(target("  localhost:3200  "), "localhost:3200");  // no host: the trimmed text
  EXPECT_EQ(target("not a url"), "not a url");
}

}  // namespace
}  // namespace morvane
