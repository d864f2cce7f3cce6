// The terminal's one local database: "morvane_pos.sqlite" in the documents directory, schema
// version 20, every table as a lazily created member (see app/database/tables/README.md).
#ifndef MORVANE_APP_DATABASE_APP_DATABASE_H_
#define MORVANE_APP_DATABASE_APP_DATABASE_H_

#include <memory>
#include <mutex>

#include "app/core/documents_dir.h"
#include "app/core/provider.h"
#include "app/database/daos/asset_dao.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/sync_dao.h"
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

  // Data access objects: each made on first use and kept for the life of the database.
  SyncDao& syncDao();
  ProductDao& productDao();
  AssetDao& assetDao();

 private:
  template <typename Dao>
  struct DaoSlot {
    std::once_flag once;
    std::unique_ptr<Dao> dao;
  };
  template <typename Dao>
  Dao& dao(DaoSlot<Dao>& slot) {
    std::call_once(slot.once, [&] { slot.dao = std::make_unique<Dao>(*this); });
    return *slot.dao;
  }
  DaoSlot<SyncDao> syncDao_;
  DaoSlot<ProductDao> productDao_;
  DaoSlot<AssetDao> assetDao_;

  static Locator openConnection(std::shared_ptr<const DocumentsDir> documents);
  void createAll(Connection& connection) const;
  void upgrade(Connection& connection, int from) const;
};

// The one AppDatabase of the process; closed when the provider is disposed.
extern const Provider<AppDatabase> databaseProvider;

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_APP_DATABASE_H_
