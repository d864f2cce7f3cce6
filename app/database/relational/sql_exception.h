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

// The file could not be opened or brought to this build's schema, and no statement will run on it
// in this process. What the failed step wrote was rolled back, and a file of a newer build is not
// written at all: the file is as it was. what() is the engine's error, or the versions' mismatch.
class DatabaseOpenError : public std::runtime_error {
 public:
  enum class Kind {
    cannotOpen,   // no file could be opened or written there (a folder, permissions, a full disk)
    unreadable,   // the file is damaged, or is no database
    newer,        // written by a build with a later schema than this one knows
    notUpgraded,  // a step of the creation or the upgrade was refused
    inUse,        // another process (another terminal on the same home) holds the file
  };
  DatabaseOpenError(Kind kind, const std::string& message, int fileVersion, int knownVersion,
                    int engineCode = 0)
      : std::runtime_error(message),
        kind_(kind),
        fileVersion_(fileVersion),
        knownVersion_(knownVersion),
        engineCode_(engineCode) {}
  Kind kind() const { return kind_; }
  // The schema version the file holds (0 for a new file or one that could not be read).
  int fileVersion() const { return fileVersion_; }
  int knownVersion() const { return knownVersion_; }
  // The engine's extended result code, 0 when the engine did not fail.
  int engineCode() const { return engineCode_; }
  bool storageFull() const { return (engineCode_ & 0xff) == 13; }  // SQLITE_FULL

 private:
  Kind kind_;
  int fileVersion_;
  int knownVersion_;
  int engineCode_;
};

// A statement sent to a database that was closed.
class DatabaseClosedError : public std::runtime_error {
 public:
  DatabaseClosedError() : std::runtime_error("The database has been closed") {}
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_SQL_EXCEPTION_H_
