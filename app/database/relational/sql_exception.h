// The database engine's own failures (constraint violations, a file that cannot be opened, a
// statement the engine rejects), carried to the caller unchanged.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_SQL_EXCEPTION_H_
#define MORVANE_APP_DATABASE_RELATIONAL_SQL_EXCEPTION_H_

#include <stdexcept>
#include <string>

namespace morvane {

class SqlException : public std::runtime_error {
 public:
  // The text is "SqliteException(<extended code>): <engine message>"; bound values never appear.
  SqlException(int extendedCode, const std::string& message, std::string statement = {});
  int extendedCode() const { return extendedCode_; }
  int primaryCode() const { return extendedCode_ & 0xff; }
  const std::string& engineMessage() const { return engineMessage_; }
  const std::string& statement() const { return statement_; }

 private:
  int extendedCode_;
  std::string engineMessage_;
  std::string statement_;
};

// A statement sent to a database that was closed.
class DatabaseClosedError : public std::runtime_error {
 public:
  DatabaseClosedError() : std::runtime_error("The database has been closed") {}
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_SQL_EXCEPTION_H_
