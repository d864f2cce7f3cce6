#include "app/core/pin_hash.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(PinHashTest, TheDigestIsTheSha256OfThePin) {
  EXPECT_EQ(PinHash::digest("1234"),
            "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4");
}

TEST(PinHashTest, TheStoredFormIsSaltedAndOnlyItsOwnDigestMatches) {
  const std::string digest = PinHash::digest("1234");
  const std::string a = PinHash::protect(digest, 1000);
  const std::string b = PinHash::protect(digest, 1000);
  EXPECT_NE(a, b);  // a fresh salt per row
  EXPECT_TRUE(a.starts_with("pbkdf2-sha256$1000$"));
  EXPECT_EQ(a.find(digest), std::string::npos);
  EXPECT_TRUE(PinHash::matches(digest, a));
  EXPECT_TRUE(PinHash::matches(digest, b));
  EXPECT_FALSE(PinHash::matches(PinHash::digest("1235"), a));
  EXPECT_TRUE(PinHash::isProtected(PinHash::protect(digest)));
}

// A form stored by an earlier build (PBKDF2-HMAC-SHA256 of the digest's hex text, as any other
// implementation of the standard gives it) still verifies, whichever way the library is reached.
TEST(PinHashTest, AFormStoredEarlierStillMatches) {
  const std::string stored =
      "pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
      "c04aa899f77267d891ee1ff7bb0f3deeb1333b5ef20b0d5ad1a5acdfba55aaa5";
  EXPECT_TRUE(PinHash::matches(PinHash::digest("1234"), stored));
  EXPECT_FALSE(PinHash::matches(PinHash::digest("4321"), stored));
}

TEST(PinHashTest, AnythingButTheStoredFormMatchesNothing) {
  const std::string digest = PinHash::digest("1234");
  const std::string good = PinHash::protect(digest, 1000);
  for (const std::string& stored :
       {std::string(), digest, std::string("pbkdf2-sha256$"), std::string("pbkdf2-sha256$0$aa$bb"),
        std::string("pbkdf2-sha256$99999999$aa$bb"), std::string("pbkdf2-sha256$1000$zz$bb"),
        std::string("pbkdf2-sha256$1000$$"), std::string("md5$1000$aa$bb"),
        good.substr(0, good.size() - 1)}) {
    EXPECT_FALSE(PinHash::matches(digest, stored)) << stored;
    EXPECT_FALSE(PinHash::isProtected(stored)) << stored;
  }
}

}  // namespace
}  // namespace morvane
