#include "app/database/app_database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "app/core/log.h"

#include "app/database/daos/asset_dao.h"
#include "app/database/daos/chat_dao.h"
#include "app/database/daos/hotel_dao.h"
#include "app/database/daos/housekeeping_dao.h"
#include "app/database/daos/ktv_dao.h"
#include "app/database/daos/ktv_room_dao.h"
#include "app/database/daos/maintenance_dao.h"
#include "app/database/daos/material_dao.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/reservation_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/room_service_dao.h"
#include "app/database/daos/service_desk_dao.h"
#include "app/database/daos/stock_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/database/relational/migrator.h"
#include "app/database/relational/sql_exception.h"
#include "database/tables/appointments.h"
#include "database/tables/categories.h"
#include "database/tables/chat_channels_table.h"
#include "database/tables/chat_messages_table.h"
#include "database/tables/customer_packages.h"
#include "database/tables/delivery_orders_table.h"
#include "database/tables/device_registration.h"
#include "database/tables/entities.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/housekeeping_tasks.h"
#include "database/tables/ingredients.h"
#include "database/tables/inventory_levels.h"
#include "database/tables/ktv_rooms.h"
#include "database/tables/ktv_sessions.h"
#include "database/tables/maintenance_work_orders.h"
#include "database/tables/membership_tiers.h"
#include "database/tables/pending_appointments.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/pending_room_charges.h"
#include "database/tables/pending_stock_ops.h"
#include "database/tables/products.h"
#include "database/tables/purchase_orders.h"
#include "database/tables/recipe_items.h"
#include "database/tables/recipes.h"
#include "database/tables/room_charge_reviews.h"
#include "database/tables/room_charge_settlements.h"
#include "database/tables/room_service_orders.h"
#include "database/tables/room_types.h"
#include "database/tables/rooms.h"
#include "database/tables/service_notes.h"
#include "database/tables/staff_schedules.h"
#include "database/tables/staff_services.h"
#include "database/tables/stock_deltas.h"
#include "database/tables/stock_takes.h"
#include "database/tables/stock_transfer_drafts.h"
#include "database/tables/stock_transfers.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transactions.h"
#include "database/tables/transfer_revisions.h"
#include "database/tables/users_table.h"
#include "database/tables/wallet_payments.h"

namespace morvane {

namespace {

// The process's exclusive lock on one home's lock file. flock belongs to the open file, so a
// second open of the file in this process would be refused like another process: the hold is
// shared by every AppDatabase of the process over the same file instead (their memos stay right
// through SQLite's data_version).
class HomeLock {
 public:
  static std::shared_ptr<HomeLock> take(const std::filesystem::path& lockFile) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<HomeLock>> held;
    std::error_code ignored;
    std::filesystem::path key = std::filesystem::weakly_canonical(lockFile, ignored);
    if (key.empty()) key = lockFile;
    std::lock_guard lock(mutex);
    if (auto kept = held[key.string()].lock()) return kept;
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      throw DatabaseOpenError(DatabaseOpenError::Kind::cannotOpen,
                              "the lock file " + lockFile.string() +
                                  " could not be opened: " + std::strerror(errno),
                              0, AppDatabase::kSchemaVersion);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        throw DatabaseOpenError(DatabaseOpenError::Kind::inUse,
                                "another morvane_pos holds " + lockFile.string(), 0,
                                AppDatabase::kSchemaVersion);
      }
      throw DatabaseOpenError(DatabaseOpenError::Kind::cannotOpen,
                              "the lock file " + lockFile.string() +
                                  " could not be locked: " + std::strerror(error),
                              0, AppDatabase::kSchemaVersion);
    }
    auto taken = std::shared_ptr<HomeLock>(new HomeLock(fd));
    held[key.string()] = taken;
    return taken;
  }
  ~HomeLock() { ::close(fd_); }  // lets go of the lock
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;

 private:
  explicit HomeLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace

// Filled on the worker by the first statement; let go when the AppDatabase goes (after its worker
// has ended).
struct AppDatabase::HomeLockSlot {
  std::shared_ptr<HomeLock> lock;
};

AppDatabase::AppDatabase() : AppDatabase(std::make_shared<UserDocumentsDir>()) {}

AppDatabase::AppDatabase(std::shared_ptr<const DocumentsDir> documents, Clock& clock)
    : AppDatabase(std::move(documents), clock, std::make_shared<HomeLockSlot>()) {}

AppDatabase::AppDatabase(std::shared_ptr<const DocumentsDir> documents, Clock& clock,
                         std::shared_ptr<HomeLockSlot> lock)
    : GeneratedAppDatabase(openConnection(std::move(documents), lock)),
      clock_(clock),
      homeLock_(std::move(lock)) {}

AppDatabase::~AppDatabase() { close(); }

void AppDatabase::keepPrivate(const std::filesystem::path& file) {
  // Only a folder of this user's own: never a shared one such as /tmp, whose sticky bit says
  // that others write there too.
  struct stat folder {};
  const std::filesystem::path dir = file.parent_path();
  if (!dir.empty() && ::stat(dir.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
      folder.st_uid == ::geteuid() && (folder.st_mode & S_ISVTX) == 0 &&
      (folder.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    logf("DATABASE", "the database folder could not be made private: {}", std::strerror(errno));
  }
  // A new file is made private before SQLite opens it; SQLite gives its log and shared-memory
  // files the mode of the database file.
  const int made = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (made >= 0) ::close(made);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string path = file.string() + suffix;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) == 0600) {
      continue;
    }
    if (::chmod(path.c_str(), 0600) != 0) {
      logf("DATABASE", "{} could not be made private: {}", path, std::strerror(errno));
    }
  }
}

Database::Locator AppDatabase::openConnection(std::shared_ptr<const DocumentsDir> documents,
                                              std::shared_ptr<HomeLockSlot> lock) {
  // Runs on the worker with the first statement: finding (and creating) the directory is file
  // system work too. The file holds the staff's PIN digests and every sale: it, its log and its
  // folder are this user's alone, also when an earlier build left them readable by all. Two
  // processes on one file would each number sales from what they last saw: the lock beside it
  // lets one alone open it.
  return [documents = std::move(documents), lock = std::move(lock)] {
    const std::filesystem::path folder = documents->path();
    lock->lock = HomeLock::take(folder / kLockFileName);
    std::filesystem::path file = folder / kFileName;
    keepPrivate(file);
    return file;
  };
}

MigrationStrategy AppDatabase::migration() {
  return {[this](Connection& connection) { createAll(connection); },
          [this](Connection& connection, int from, int) { upgrade(connection, from); },
          [](Connection& connection) {
            createIndexes(connection);
            // The cart that held a recalled order did not outlive the last run: the order is
            // listed as held again, with its lines, to be recalled or paid. Not done, the order
            // stays stored and the next opening tries again.
            try {
              const std::int64_t returned = TransactionDao::returnRecalledOrders(connection);
              if (returned > 0) {
                logf("DATABASE", "{} recalled order(s) listed as held again", returned);
              }
            } catch (const SqlException& error) {
              logf("DATABASE", "recalled orders not listed as held again: {}", error.what());
            }
          }};
}

// The lookups that run per sale, per scan, per pushed or pulled record and per shown row, each
// by an index, so that their cost stays flat as the tables grow. Created at every opening when
// missing: the table declarations and the schema version stay as they are, and a file of any
// earlier version gets them on its first opening.
void AppDatabase::createIndexes(Connection& connection) {
  struct Index {
    const char* table;
    std::vector<const char*> columns;  // in key order
  };
  static const Index kIndexes[] = {
      // A sale's lines, payments, tickets and movements; the push and void batches.
      {"transactions", {"sync_status"}},
      // By status, and a shift's completed sales by the time they were paid.
      {"transactions", {"status", "completed_at"}},
      // The day's numbers given to orders, read at every hold and every paid sale.
      {"transactions", {"created_at", "held_number"}},
      {"transaction_items", {"transaction_id"}},
      {"transaction_payments", {"transaction_id"}},
      {"kitchen_orders", {"transaction_id"}},
      {"kitchen_orders", {"status"}},
      {"stock_deltas", {"transaction_id"}},
      {"stock_deltas", {"ingredient_id"}},
      {"stock_deltas", {"movement_type", "sync_status"}},
      // The outboxes.
      {"pending_catalog_ops", {"entity_type", "status"}},
      {"pending_stock_ops", {"document_id"}},
      {"pending_stock_ops", {"status"}},
      {"pending_room_charges", {"sync_status"}},
      {"pending_appointments", {"sync_status"}},
      // A scan, a category of the sale grid, a chat channel's pages in the order shown.
      {"products", {"barcode"}},
      {"products", {"category_id"}},
      {"chat_messages", {"channel_id", "created_at", "id"}},
  };
  // Indexes an earlier build made that an index above now covers, or that would mislead the
  // planner: over the numbers given to orders, SQLite answers the day's highest by walking every
  // numbered sale from the top.
  static const char* const kRetired[] = {"idx_transactions_held_number", "idx_transactions_status"};
  for (const char* name : kRetired) {
    std::string sql = "DROP INDEX IF EXISTS ";
    appendQuotedIdentifier(sql, name);
    connection.execute(sql);
  }
  for (const Index& index : kIndexes) {
    std::string name = std::string("idx_") + index.table;
    std::string columns;
    for (const char* column : index.columns) {
      name += std::string("_") + column;
      if (!columns.empty()) columns += ", ";
      appendQuotedIdentifier(columns, column);
    }
    std::string sql = "CREATE INDEX IF NOT EXISTS ";
    appendQuotedIdentifier(sql, name);
    sql += " ON ";
    appendQuotedIdentifier(sql, index.table);
    try {
      connection.execute(sql + " (" + columns + ")");
    } catch (const SqlException& error) {
      // A table that an old build made without the column: the file still opens, without the
      // index, and the lookup reads the table as before.
      logf("DATABASE", "the index {} was not made: {}", name, error.what());
    }
  }
}

void AppDatabase::createAll(Connection& connection) const {
  for (const TableDescriptor* table : allSchemaEntities()) {
    connection.execute(table->createTableStatement());
  }
}

// The upgrade steps. Each creates tables or adds columns with their current declarations, in the
// order written. The REGISTRATION POINT comments name the actions of the stock and hospitality
// tables; replace each comment with those calls when the table's definition is added.
void AppDatabase::upgrade(Connection& connection, int from) const {
  Migrator m(connection, from);

  m.step(2, [&] {
    m.add(deviceRegistration(), "activation_code");
    m.add(deviceRegistration(), "vertical");
  });
  m.step(3, [&] {
    m.create(chatChannelsTable());
    m.create(chatMessagesTable());
  });
  m.step(4, [&] { m.create(deliveryOrdersTable()); });
  m.step(5, [&] {
    m.create(ingredients());
    m.create(recipes());
    m.create(recipeItems());
  });
  m.step(6, [&] { m.create(stockDeltas()); });
  m.step(7, [&] {
    m.add(transactionItems(), "discount_type");
    m.add(transactionItems(), "discount_value");
    m.add(transactions(), "discount_reason");
    m.add(transactions(), "voucher_code");
    m.add(transactions(), "voucher_discount");
  });
  m.step(8, [&] {
    m.create(membershipTiers());
    m.add(entities(), "membership_tier_id");
    m.add(transactions(), "membership_priced");
    m.add(transactions(), "membership_discount");
    m.add(transactions(), "membership_tier_name");
  });
  m.step(9, [&] {
    m.add(transactions(), "last_attempt_at");
    // A stock_deltas table made by step 6 of this same upgrade already has the column.
    if (m.from() >= 6) m.add(stockDeltas(), "last_attempt_at");
  });
  m.step(10, [&] {
    m.create(pendingRoomCharges());
    m.create(ktvSessions());
  });
  m.step(11, [&] { m.add(transactions(), "transferred_at"); });
  m.step(12, [&] { m.add(transactions(), "void_reason"); });
  m.step(13, [&] {
    m.create(roomTypes());
    m.create(rooms());
    m.create(hotelReservations());
    m.create(housekeepingTasks());
    m.create(maintenanceWorkOrders());
    m.create(roomServiceOrders());
  });
  m.step(14, [&] { m.create(ktvRooms()); });
  m.step(15, [&] {
    m.create(appointments());
    m.create(staffSchedules());
    m.create(staffServices());
    m.create(customerPackages());
    m.create(pendingAppointments());
    m.create(serviceNotes());
  });
  m.step(16, [&] {
    // Rebuild users with its current declaration, keeping the nine columns of every row.
    m.connection().execute("ALTER TABLE \"users\" RENAME TO \"users_pre_v16\";");
    m.create(usersTable());
    m.connection().execute(
        "INSERT INTO \"users\" (\"id\", \"business_id\", \"name\", \"email\", \"pin\", \"role\", "
        "\"permissions\", \"is_active\", \"data_version\") SELECT \"id\", \"business_id\", "
        "\"name\", \"email\", \"pin\", \"role\", \"permissions\", \"is_active\", \"data_version\" "
        "FROM \"users_pre_v16\";");
    m.connection().execute("DROP TABLE \"users_pre_v16\";");
  });
  m.step(17, [&] { m.add(transactions(), "stamp_card_id"); });
  m.step(18, [&] {
    m.add(products(), "alternate_name");
    m.add(products(), "cost_price");
    m.add(products(), "stock_quantity");
    m.add(products(), "tax_class");
    m.add(categories(), "parent_id");
    m.add(categories(), "alternate_name");
    m.create(pendingCatalogOps());
  });
  m.step(19, [&] {
    m.create(inventoryLevels());
    m.create(purchaseOrders());
    m.create(stockTakes());
    m.create(stockTransfers());
    m.create(stockTransferDrafts());
    m.create(pendingStockOps());
  });
  m.step(20, [&] { m.add(products(), "local_image_path"); });
  m.step(21, [&] {
    // Who accepted a received order's payments had been kept in "reference", which for a room
    // charge names the queued charge: it moves to a column of its own.
    m.add(transactionPayments(), "accepted_by");
    m.connection().execute(
        "UPDATE \"transaction_payments\" SET \"accepted_by\" = \"reference\", \"reference\" = NULL "
        "WHERE \"gateway_status\" = 'other_terminal';");
  });
  m.step(22, [&] {
    // A ktv_sessions table made by step 10 of this same upgrade already has the columns.
    if (m.from() >= 10) {
      m.add(ktvSessions(), "bill");
      m.add(ktvSessions(), "bill_closed_at");
      m.add(ktvSessions(), "room_charge_id");
    }
  });
  m.step(23, [&] {
    // An appointments table made by step 15 of this same upgrade already has the column. Rows
    // kept before it say nothing of where the server stood: the next pull tells.
    if (m.from() >= 15) m.add(appointments(), "server_status");
  });
  m.step(24, [&] { m.add(transactions(), "stamp_discount"); });
  m.step(25, [&] {
    m.create(transferRevisions());
    // A received room charge kept under another spelling ("Charge_To_Room ") escaped the lock on
    // its lines and was given back as cash: it is the room charge, as received ones now are.
    m.connection().execute(
        "UPDATE \"transaction_payments\" SET \"payment_method\" = 'charge_to_room' WHERE "
        "\"gateway_status\" = 'other_terminal' AND \"payment_method\" <> 'charge_to_room' AND "
        "lower(replace(replace(replace(replace(\"payment_method\", '_', ''), '-', ''), ' ', ''), "
        "char(9), '')) = 'chargetoroom';");
  });
  m.step(26, [&] {
    // A room charge keeps when a request of it left unanswered (so one that may be on the folio
    // is never taken for one that cannot be), when staff cancelled it, and what it paid for. A
    // pending_room_charges table made by step 10 of this same upgrade already has the columns.
    // Charges kept from before went out unanswered when they were posted online.
    if (m.from() >= 10) {
      m.add(pendingRoomCharges(), "sent_at");
      m.add(pendingRoomCharges(), "cancelled_at");
      m.add(pendingRoomCharges(), "paid_for");
      m.connection().execute(
          "UPDATE \"pending_room_charges\" SET \"sent_at\" = \"created_at\" WHERE "
          "\"transaction_id\" = \"id\";");
    }
  });
  m.step(27, [&] { m.create(roomChargeSettlements()); });
  m.step(28, [&] {
    // A held order keeps the number it was listed under, and the till that showed an order's code
    // says when until the transfer is confirmed. Orders held before keep the number they showed.
    m.add(transactions(), "held_number");
    m.connection().execute(
        "UPDATE \"transactions\" SET \"held_number\" = \"seq_no\" WHERE \"status\" IN "
        "('held', 'recalled') AND \"tab_name\" IS NULL AND \"prev_hash\" IS NOT 'qr-transfer';");
    if (m.from() >= 25) m.add(transferRevisions(), "shown_at");
  });
  // What this terminal found about a room charge that a manager must decide is a record of its
  // own, never a sale's refusal text: a server cannot write one.
  m.step(29, [&] { m.create(roomChargeReviews()); });
  m.step(30, [&] {
    // The last number given to an order of the day, which a discarded recall no longer takes
    // with it; the numbers given before are read back from the orders' rows.
    m.add(deviceSequence(), "last_held_number");
  });
  m.step(31, [&] {
    // Staff's "Take Payment Here" for an order shown by code belongs to the showing it answered,
    // kept across restarts: a later showing asks again. A table made by step 25 of this same
    // upgrade already has the column.
    if (m.from() >= 25) m.add(transferRevisions(), "pay_answered_for");
  });
  m.step(32, [&] {
    // A manager's acceptance of a received order's money off stays with the order until it is
    // paid here.
    if (m.from() >= 25) {
      m.add(transferRevisions(), "discounts_accepted_by");
      m.add(transferRevisions(), "accepted_discounts");
    }
  });
  // A wallet payment still waiting when the terminal stops is asked after at the next start.
  m.step(33, [&] { m.create(walletPayments()); });
}

namespace {
// Each store is created on first use and lives as long as the database.
template <typename Dao>
Dao& created(std::unique_ptr<Dao>& dao, AppDatabase& db) {
  if (!dao) dao = std::make_unique<Dao>(db);
  return *dao;
}
}  // namespace

SyncDao& AppDatabase::syncDao() { return created(syncDao_, *this); }
TransactionDao& AppDatabase::transactionDao() { return created(transactionDao_, *this); }
ProductDao& AppDatabase::productDao() { return created(productDao_, *this); }
AssetDao& AppDatabase::assetDao() { return created(assetDao_, *this); }
StockDao& AppDatabase::stockDao() { return created(stockDao_, *this); }
MaterialDao& AppDatabase::materialDao() { return created(materialDao_, *this); }
HotelDao& AppDatabase::hotelDao() { return created(hotelDao_, *this); }
ReservationDao& AppDatabase::reservationDao() { return created(reservationDao_, *this); }
HousekeepingDao& AppDatabase::housekeepingDao() { return created(housekeepingDao_, *this); }
MaintenanceDao& AppDatabase::maintenanceDao() { return created(maintenanceDao_, *this); }
RoomServiceDao& AppDatabase::roomServiceDao() { return created(roomServiceDao_, *this); }
RoomChargeDao& AppDatabase::roomChargeDao() { return created(roomChargeDao_, *this); }
KtvRoomDao& AppDatabase::ktvRoomDao() { return created(ktvRoomDao_, *this); }
KtvDao& AppDatabase::ktvDao() { return created(ktvDao_, *this); }
ServiceDeskDao& AppDatabase::serviceDeskDao() { return created(serviceDeskDao_, *this); }
ChatDao& AppDatabase::chatDao() { return created(chatDao_, *this); }

const Provider<AppDatabase> databaseProvider("databaseProvider", [](Ref& ref) {
  auto database = std::make_shared<AppDatabase>();
  std::weak_ptr<AppDatabase> weak = database;
  ref.onDispose([weak] {
    if (auto open = weak.lock()) open->close();
  });
  return database;
});

}  // namespace morvane
