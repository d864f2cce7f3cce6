// The verbs of an upgrade: steps by target version, each creating tables or adding columns with
// their current declarations. Steps run in ascending order; step N runs when the file's version
// is below N. The caller runs the whole upgrade in one transaction (see Database).
#ifndef MORVANE_APP_DATABASE_RELATIONAL_MIGRATOR_H_
#define MORVANE_APP_DATABASE_RELATIONAL_MIGRATOR_H_

#include <string_view>

#include "app/database/relational/connection.h"
#include "app/database/relational/table.h"

namespace morvane {

class Migrator {
 public:
  Migrator(Connection& connection, int from) : connection_(connection), from_(from) {}

  int from() const { return from_; }
  Connection& connection() { return connection_; }

  // Runs `actions` when the file is older than `version`.
  template <typename F>
  void step(int version, F&& actions) {
    if (from_ < version) actions();
  }
  // "CREATE TABLE IF NOT EXISTS" with the table's current declaration.
  void create(const TableDescriptor& table) { connection_.execute(table.createTableStatement()); }
  // "ALTER TABLE ... ADD COLUMN" with the column's current declaration.
  void add(const TableDescriptor& table, std::string_view column) {
    connection_.execute(table.addColumnStatement(column));
  }

 private:
  Connection& connection_;
  int from_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_MIGRATOR_H_
