#pragma once

// The fixture of the hospitality tables' tests: a scratch database and readers of whole tables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "database/tables/appointments.h"
#include "database/tables/chat_channels_table.h"
#include "database/tables/chat_messages_table.h"
#include "database/tables/customer_packages.h"
#include "database/tables/delivery_orders_table.h"
#include "database/tables/entities.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/housekeeping_tasks.h"
#include "database/tables/ktv_rooms.h"
#include "database/tables/ktv_sessions.h"
#include "database/tables/maintenance_work_orders.h"
#include "database/tables/membership_tiers.h"
#include "database/tables/pending_appointments.h"
#include "database/tables/pending_room_charges.h"
#include "database/tables/room_service_orders.h"
#include "database/tables/room_types.h"
#include "database/tables/rooms.h"
#include "database/tables/service_notes.h"
#include "database/tables/staff_schedules.h"
#include "database/tables/staff_services.h"
#include "tests/database/database_test_support.h"

namespace morvane::testing {

// A column left empty, in the tables' expected rows.
inline constexpr std::nullopt_t none = std::nullopt;

class HospitalityTablesTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::ScratchDatabase db{dir.file("scratch.sqlite")};
  // A moment with whole seconds, so it survives the trip through the file unchanged.
  const DateTime t = DateTime::local(2024, 3, 5, 14, 7, 9);
  const DateTime later = DateTime::local(2024, 3, 6, 11, 0, 0);

  template <typename Table>
  std::vector<typename Table::Row> all(const Table& table) {
    return onWorker(db, [&table](Connection& c) { return c.selectRows(table, {}, {}, "\"id\""); });
  }
  template <typename Table>
  typename Table::Row only(const Table& table) {
    auto rows = all(table);
    if (rows.size() != 1) throw std::runtime_error("expected one row");
    return rows.front();
  }
};

}  // namespace morvane::testing
