// The terminal's one local database: "morvane_pos.sqlite" in the documents directory, schema
// version 20, every table as a lazily created member (see app/database/tables/README.md).
#ifndef MORVANE_APP_DATABASE_APP_DATABASE_H_
#define MORVANE_APP_DATABASE_APP_DATABASE_H_

#include <memory>
#include <mutex>

#include "app/core/documents_dir.h"
#include "app/core/provider.h"
#include "app/database/daos/chat_dao.h"
#include "app/database/daos/hotel_dao.h"
#include "app/database/daos/housekeeping_dao.h"
#include "app/database/daos/ktv_dao.h"
#include "app/database/daos/ktv_room_dao.h"
#include "app/database/daos/maintenance_dao.h"
#include "app/database/daos/reservation_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/room_service_dao.h"
#include "app/database/daos/service_desk_dao.h"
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

  // The stores of the hotel, KTV, service-desk and chat areas, each created on first use.
  HotelDao& hotelDao() { return lazy(hotelDao_); }
  ReservationDao& reservationDao() { return lazy(reservationDao_); }
  HousekeepingDao& housekeepingDao() { return lazy(housekeepingDao_); }
  MaintenanceDao& maintenanceDao() { return lazy(maintenanceDao_); }
  RoomServiceDao& roomServiceDao() { return lazy(roomServiceDao_); }
  RoomChargeDao& roomChargeDao() { return lazy(roomChargeDao_); }
  KtvRoomDao& ktvRoomDao() { return lazy(ktvRoomDao_); }
  KtvDao& ktvDao() { return lazy(ktvDao_); }
  ServiceDeskDao& serviceDeskDao() { return lazy(serviceDeskDao_); }
  ChatDao& chatDao() { return lazy(chatDao_); }

 private:
  template <typename Dao>
  struct DaoSlot {
    std::once_flag once;
    std::unique_ptr<Dao> dao;
  };
  template <typename Dao>
  Dao& lazy(DaoSlot<Dao>& slot) {
    std::call_once(slot.once, [&] { slot.dao = std::make_unique<Dao>(*this); });
    return *slot.dao;
  }
  DaoSlot<HotelDao> hotelDao_;
  DaoSlot<ReservationDao> reservationDao_;
  DaoSlot<HousekeepingDao> housekeepingDao_;
  DaoSlot<MaintenanceDao> maintenanceDao_;
  DaoSlot<RoomServiceDao> roomServiceDao_;
  DaoSlot<RoomChargeDao> roomChargeDao_;
  DaoSlot<KtvRoomDao> ktvRoomDao_;
  DaoSlot<KtvDao> ktvDao_;
  DaoSlot<ServiceDeskDao> serviceDeskDao_;
  DaoSlot<ChatDao> chatDao_;

  static Locator openConnection(std::shared_ptr<const DocumentsDir> documents);
  void createAll(Connection& connection) const;
  void upgrade(Connection& connection, int from) const;
};

// The one AppDatabase of the process; closed when the provider is disposed.
extern const Provider<AppDatabase> databaseProvider;

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_APP_DATABASE_H_
