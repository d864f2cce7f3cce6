/*
 * Composes the exception's what() text from the extended code and engine message; the statement
 * stays out of that text.
 */
#include "app/database/relational/sql_exception.h"

namespace morvane {

SqlException::SqlException(int extendedCode, const std::string& message, std::string statement)
    : std::runtime_error("SqliteException(" + std::to_string(extendedCode) + "): " + message),
      extendedCode_(extendedCode),
      engineMessage_(message),
      statement_(std::move(statement)) {}

}  // namespace morvane
