// The terminal's one local database: "morvane_pos.sqlite" in the documents directory, schema
// version 20, every table as a lazily created member (see app/database/tables/README.md).
#ifndef MORVANE_APP_DATABASE_APP_DATABASE_H_
#define MORVANE_APP_DATABASE_APP_DATABASE_H_

#include <filesystem>
#include <memory>

#include "app/core/clock.h"
#include "app/core/documents_dir.h"
#include "app/core/provider.h"
#include "database/generated_app_database.h"

namespace morvane {

// Declared only: a file that uses a store includes that store's header.
class AssetDao;
class ChatDao;
class HotelDao;
class HousekeepingDao;
class KtvDao;
class KtvRoomDao;
class MaintenanceDao;
class MaterialDao;
class ProductDao;
class ReservationDao;
class RoomChargeDao;
class RoomServiceDao;
class ServiceDeskDao;
class StockDao;
class SyncDao;
class TransactionDao;

class AppDatabase : public GeneratedAppDatabase {
 public:
  static constexpr int kSchemaVersion = 32;
  static constexpr const char* kFileName = "morvane_pos.sqlite";

  // Makes `file` (created empty when missing), its -wal and -shm files 0600 and their folder 0700,
  // when they are this user's; a shared folder such as /tmp is left alone.
  static void keepPrivate(const std::filesystem::path& file);

  // Over the user's documents directory. Creating the object opens nothing: the file is opened
  // (and created or upgraded) by the first statement, on the database worker.
  AppDatabase();
  explicit AppDatabase(std::shared_ptr<const DocumentsDir> documents, Clock& clock = systemClock());
  // Ends the worker before the stores and table descriptors that its jobs use are gone.
  ~AppDatabase() override;

  // The time of every "now" that the stores write or compare (tests give a fake clock). Read on
  // the main loop only: the stores take the time before they hand a statement to the worker.
  Clock& clock() const { return clock_; }

  int schemaVersion() const override { return kSchemaVersion; }
  // On creation every table in schema order; on upgrade the steps from the file's version.
  MigrationStrategy migration() override;

  // The data access objects, each created on first use and sharing this database's connection.
  SyncDao& syncDao();
  TransactionDao& transactionDao();
  ProductDao& productDao();
  AssetDao& assetDao();
  StockDao& stockDao();
  MaterialDao& materialDao();
  // The stores of the hotel, KTV, service-desk and chat areas.
  HotelDao& hotelDao();
  ReservationDao& reservationDao();
  HousekeepingDao& housekeepingDao();
  MaintenanceDao& maintenanceDao();
  RoomServiceDao& roomServiceDao();
  RoomChargeDao& roomChargeDao();
  KtvRoomDao& ktvRoomDao();
  KtvDao& ktvDao();
  ServiceDeskDao& serviceDeskDao();
  ChatDao& chatDao();

 private:
  static Locator openConnection(std::shared_ptr<const DocumentsDir> documents);
  void createAll(Connection& connection) const;
  static void createIndexes(Connection& connection);
  void upgrade(Connection& connection, int from) const;

  Clock& clock_;
  std::unique_ptr<SyncDao> syncDao_;
  std::unique_ptr<TransactionDao> transactionDao_;
  std::unique_ptr<ProductDao> productDao_;
  std::unique_ptr<AssetDao> assetDao_;
  std::unique_ptr<StockDao> stockDao_;
  std::unique_ptr<MaterialDao> materialDao_;
  std::unique_ptr<HotelDao> hotelDao_;
  std::unique_ptr<ReservationDao> reservationDao_;
  std::unique_ptr<HousekeepingDao> housekeepingDao_;
  std::unique_ptr<MaintenanceDao> maintenanceDao_;
  std::unique_ptr<RoomServiceDao> roomServiceDao_;
  std::unique_ptr<RoomChargeDao> roomChargeDao_;
  std::unique_ptr<KtvRoomDao> ktvRoomDao_;
  std::unique_ptr<KtvDao> ktvDao_;
  std::unique_ptr<ServiceDeskDao> serviceDeskDao_;
  std::unique_ptr<ChatDao> chatDao_;
};

// The one AppDatabase of the process; closed when the provider is disposed.
extern const Provider<AppDatabase> databaseProvider;

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_APP_DATABASE_H_
