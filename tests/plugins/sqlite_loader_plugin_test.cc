/*
 * Checks that the loader plugin reports the same SQLite version, as text and as a number, as the
 * library this test itself calls, and that the path it gives names a library file on disk.
 */
#include "sqlite_loader/sqlite_loader_plugin.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "morvane_plugins/channels.h"
#include "tests/plugins/plugin_fixture.h"

namespace morvane::testing {
namespace {

TEST_F(PluginFixture, SqliteLoaderReportsTheLoadedEngineAndItsFile) {
  registerPlugin(channels::kSqliteLoaderPlugin, sqlite_loader_plugin_register_with_registrar);
  auto answer = call(channels::kSqliteLoader, "version");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.result["version"], sqlite3_libversion());
  EXPECT_EQ(answer.result["versionNumber"], sqlite3_libversion_number());
  // Asserted first, because converting a JSON value that is not a string to std::string below
  // would throw.
  ASSERT_TRUE(answer.result["libraryPath"].is_string());
  const std::string path = answer.result["libraryPath"];
  EXPECT_NE(path.find("libsqlite3.so"), std::string::npos) << path;
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << path;
  EXPECT_EQ(call(channels::kSqliteLoader, "open").kind, ME_METHOD_RESULT_NOT_IMPLEMENTED);
}

}  // namespace
}  // namespace morvane::testing
