/*
 * Checks how a start-up exception becomes the text shown to staff. databaseProblemOf looks inside
 * the exception pointer: a DatabaseOpenError gives a title, a reason that depends on what went
 * wrong, a line about the state of the file and the raw message as details. The other exceptions
 * tried here, and a null pointer, give nothing.
 */
#include "app/providers/startup/database_problem.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/database/relational/sql_exception.h"

namespace morvane {
namespace {

using Kind = DatabaseOpenError::Kind;

// The kinds the start-up screen's own test does not reach with a file.
TEST(DatabaseProblemTest, EachFailureOfTheFileIsToldInStaffsWords) {
  struct Case {
    DatabaseOpenError error;
    std::string reason;
  };
  // The first two share the kind cannotOpen and still need different reasons: code 13, a full
  // disk, is told apart from 14, a file that cannot be opened.
  const Case cases[] = {
      {DatabaseOpenError(Kind::cannotOpen, "SqliteException(13): database or disk is full", 0, 24,
                         13),
       "The terminal's storage is full: its data file could not be written."},
      {DatabaseOpenError(Kind::cannotOpen, "SqliteException(14): unable to open database file", 0,
                         24, 14),
       "The terminal could not open its data file."},
      {DatabaseOpenError(Kind::notUpgraded, "SqliteException(1): table x already exists", 0, 24, 1),
       "The terminal could not set up its data file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.what());
    const auto problem = databaseProblemOf(std::make_exception_ptr(c.error));
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->title, "The terminal's data could not be opened");
    EXPECT_EQ(problem->reason, c.reason);
    EXPECT_EQ(problem->unchanged, "Nothing was changed: the data file is exactly as it was.");
    EXPECT_EQ(problem->details, std::string("Details: ") + c.error.what());
  }
  // Any other failure of start-up is not the database's.
  EXPECT_FALSE(databaseProblemOf(std::make_exception_ptr(std::runtime_error("Keyring is locked"))));
  // An SQL error by itself does not count either; it has to arrive as a DatabaseOpenError.
  EXPECT_FALSE(databaseProblemOf(std::make_exception_ptr(SqlException(5, "database is locked"))));
  EXPECT_FALSE(databaseProblemOf(nullptr));
}

}  // namespace
}  // namespace morvane
