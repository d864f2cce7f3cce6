// The terminal's one local database: "morvane_pos.sqlite" in the documents directory, schema
// version 20, every table as a lazily created member (see app/database/tables/README.md).
#ifndef MORVANE_APP_DATABASE_APP_DATABASE_H_
#define MORVANE_APP_DATABASE_APP_DATABASE_H_

#include <memory>
#include <mutex>

#include "app/core/documents_dir.h"
#include "app/core/provider.h"
#include "app/database/daos/material_dao.h"
#include "app/database/daos/stock_dao.h"
#include "database/generated_app_database.h"

namespace morvane {

class AppDatabase : public GeneratedAppDatabase {
 public:
  static constexpr int kSchemaVersion = 20;
  static constexpr const char* kFileName = "morvane_pos.sqlite";

  // Over the user's documents directory. Creating the object opens nothing: the file is opened
  // (and created or upgraded) by the first statement, on the database worker.
  AppDatabase();
  explicit AppDatabase(std::shared_ptr<const DocumentsDir> documents);

  int schemaVersion() const override { return kSchemaVersion; }
  // On creation every table in schema order; on upgrade the steps from the file's version.
  MigrationStrategy migration() override;

  // The stock documents store and the materials store, each created on first use.
  StockDao& stockDao();
  MaterialDao& materialDao();

 private:
  static Locator openConnection(std::shared_ptr<const DocumentsDir> documents);
  void createAll(Connection& connection) const;
  void upgrade(Connection& connection, int from) const;

  std::once_flag stockDaoOnce_;
  std::unique_ptr<StockDao> stockDao_;
  std::once_flag materialDaoOnce_;
  std::unique_ptr<MaterialDao> materialDao_;
};

// The one AppDatabase of the process; closed when the provider is disposed.
extern const Provider<AppDatabase> databaseProvider;

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_APP_DATABASE_H_
