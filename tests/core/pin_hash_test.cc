#include "app/core/pin_hash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/core/runtime_symbol.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"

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

bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// The library that checks PINs is the system's, whatever lies in the working directory: GLib would
// read a libtool archive there ("libcrypto.so.3.la") and load the library it names, here one that
// takes any PIN. Each case runs in a program of its own, which has not loaded the library yet.
TEST(PinHashTest, AFileInTheWorkingDirectoryNeverChoosesTheLibrary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string stored =
      "pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
      "c04aa899f77267d891ee1ff7bb0f3deeb1333b5ef20b0d5ad1a5acdfba55aaa5";
  struct Case {
    const char* what;
    std::string libdir;
    const char* dlname;
  };
  const Case cases[] = {
      {"an archive naming a library that takes any PIN", testing::buildDir() + "/tests",
       "libmorvane_fake_crypto.so"},
      {"an archive naming a missing library", "/nowhere", "libcrypto.so.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir folder;
    folder.write("libcrypto.so.3.la", "# libcrypto.so.3.la - a libtool library file\n"
                                      "dlname='" + std::string(c.dlname) + "'\n" +
                                      "library_names='" + c.dlname + "'\n" +
                                      "libdir='" + c.libdir + "'\n" + "installed=yes\n");
    EXPECT_EXIT(
        {
          if (chdir(folder.path().c_str()) != 0) std::_Exit(10);
          bool wrongTaken = false;
          try {
            wrongTaken = PinHash::matches(PinHash::digest("9999"), stored);
          } catch (const std::runtime_error& refused) {
            std::fprintf(stderr, "refused: %s\n", refused.what());
          }
          if (wrongTaken) std::_Exit(1);
          if (mapped("fake_crypto")) std::_Exit(2);
          if (!PinHash::matches(PinHash::digest("1234"), stored)) std::_Exit(3);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Any library opened at run time: by a full path or by a soname the system's loader looks up,
// never a relative path; what cannot be opened or lacks a function says so.
TEST(RuntimeLibraryTest, OpensByFullPathOrSonameAndSaysWhyNot) {
  struct Case {
    std::string path;
    bool opens;
    const char* why;
  };
  const Case cases[] = {
      {"libz.so.1", true, ""},
      {"libmorvane-absent.so.9", false, "could not be loaded"},
      {"./libz.so.1", false, "is not installed"},
      {"lib/libz.so.1", false, "is not installed"},
      {"", false, "is not installed"},
      {"/nowhere/libz.so.1", false, "is not installed (looked in /nowhere/libz.so.1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    void* library = openLibrary(c.path, "the library", error);
    EXPECT_EQ(library != nullptr, c.opens);
    if (library != nullptr) dlclose(library);
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  std::string error;
  int (*absent)() = nullptr;
  EXPECT_FALSE(openResident("libz.so.1", "zlib", error, [&absent](void* library) {
    return bindSymbol(library, "no_such_function_here", &absent);
  }));
  EXPECT_EQ(absent, nullptr);
  EXPECT_NE(error.find("zlib lacks a function"), std::string::npos) << error;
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
