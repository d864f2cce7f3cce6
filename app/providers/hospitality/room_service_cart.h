// The order a room-service screen builds: lines in the order their products were first added, and
// the stored order it becomes, waiting for the push.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_ROOM_SERVICE_CART_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_ROOM_SERVICE_CART_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/products.h"
#include "database/tables/room_service_orders.h"

namespace morvane {

class AppDatabase;

struct RoomServiceLine {
  std::string productId;
  std::string name;     // as the product was named when the line was made
  double unitPrice = 0;  // its price then
  int quantity = 1;
  bool operator==(const RoomServiceLine&) const = default;
};

class RoomServiceCart {
 public:
  // One more of the product: its line grows, or a new line of 1 goes last.
  void add(const Product& product);
  // The line's quantity moves by `delta`; at 0 or below the line goes.
  void changeQuantity(const std::string& productId, int delta);
  void remove(const std::string& productId);
  void clear() { lines_.clear(); }

  const std::vector<RoomServiceLine>& lines() const { return lines_; }
  bool empty() const { return lines_.empty(); }
  // Unit price times quantity over every line, unrounded.
  double total() const;
  // [{"product_id", "name", "quantity", "unit_price"}, ...] in line order, keys in that order.
  std::string itemsJson() const;

 private:
  std::vector<RoomServiceLine> lines_;
};

// The row of an order for `guest`: status "ordered", waiting for the push; a stay without a room
// stores "" as the room, empty notes are null.
RoomServiceOrdersCompanion roomServiceOrder(const HotelReservation& guest,
                                            const RoomServiceCart& cart, bool chargeToRoom,
                                            const std::string& notes, std::string id,
                                            DateTime now);
// Stores it under a new id.
Task<void> placeRoomServiceOrder(std::shared_ptr<AppDatabase> db, HotelReservation guest,
                                 RoomServiceCart cart, bool chargeToRoom, std::string notes);
// The same on the terminal's database.
Task<void> placeRoomServiceOrder(ProviderContainer& container, HotelReservation guest,
                                 RoomServiceCart cart, bool chargeToRoom, std::string notes);
// Marks the order "delivered" on the terminal's database.
Task<void> markRoomServiceDelivered(ProviderContainer& container, std::string orderId);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_ROOM_SERVICE_CART_H_
