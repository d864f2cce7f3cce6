/*
 * Collects the products of an order, then turns them into a row and inserts it through the room
 * service DAO. The cart holds at most one line per product id, since add merges repeats, and every
 * quantity stays at 1 or more. roomServiceOrder takes the items text and the total from the same
 * cart, so the two describe the same lines.
 */
#include "app/providers/hospitality/room_service_cart.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/room_service_dao.h"
#include "app/utils/uuid.h"

namespace morvane {

void RoomServiceCart::add(const Product& product) {
  // A repeat keeps the name and price of the first add: a product added at 5 and again at 6 is two
  // at 5, 10 in total.
  for (RoomServiceLine& line : lines_) {
    if (line.productId == product.id) {
      ++line.quantity;
      return;
    }
  }
  lines_.push_back({product.id, product.name, product.price, 1});
}

void RoomServiceCart::changeQuantity(const std::string& productId, int delta) {
  for (auto it = lines_.begin(); it != lines_.end(); ++it) {
    if (it->productId != productId) continue;
    // With a quantity of 2, a delta of -1 leaves 1, while -2 reaches 0 and drops the line.
    if (it->quantity + delta > 0) {
      it->quantity += delta;
    } else {
      lines_.erase(it);
    }
    // Leaving at once is required after the erase, which invalidates the iterator the loop would
    // advance.
    return;
  }
}

void RoomServiceCart::remove(const std::string& productId) {
  std::erase_if(lines_, [&](const RoomServiceLine& line) { return line.productId == productId; });
}

double RoomServiceCart::total() const {
  double sum = 0;
  for (const RoomServiceLine& line : lines_) sum += line.unitPrice * line.quantity;
  return sum;
}

std::string RoomServiceCart::itemsJson() const {
  // Starting from an explicit array makes an empty cart "[]" instead of "null". The ordered type
  // keeps the keys as inserted, where plain nlohmann::json would sort them.
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const RoomServiceLine& line : lines_) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["product_id"] = line.productId;
    item["name"] = line.name;
    item["quantity"] = line.quantity;
    item["unit_price"] = line.unitPrice;
    items.push_back(std::move(item));
  }
  return items.dump();
}

// The id and time come from the caller, so the same arguments give the same row and nothing is
// stored here.
RoomServiceOrdersCompanion roomServiceOrder(const HotelReservation& guest,
                                            const RoomServiceCart& cart, bool chargeToRoom,
                                            const std::string& notes, std::string id,
                                            DateTime now) {
  RoomServiceOrdersCompanion::InsertOptions options;
  options.roomName = guest.roomName;
  options.guestName = guest.guestName;
  options.items = cart.itemsJson();
  options.totalAmount = cart.total();
  options.chargeToRoom = chargeToRoom;
  options.status = "ordered";
  options.notes = notes.empty() ? std::optional<std::string>() : std::optional(notes);
  options.syncStatus = "pending";
  return RoomServiceOrdersCompanion::insert(std::move(id), guest.businessId, guest.id,
                                            guest.roomId.value_or(""), now, std::move(options));
}

// The parameters are taken by value because a coroutine keeps its own copies across the co_await,
// where references could outlive what they point to.
Task<void> placeRoomServiceOrder(std::shared_ptr<AppDatabase> db, HotelReservation guest,
                                 RoomServiceCart cart, bool chargeToRoom, std::string notes) {
  RoomServiceOrdersCompanion order = roomServiceOrder(
      guest, cart, chargeToRoom, notes, newUuidV4(), DateTime::fromTimePoint(db->clock().now()));
  auto inserting = db->roomServiceDao().insertOrder(std::move(order));
  co_await std::move(inserting);
}

Task<void> placeRoomServiceOrder(ProviderContainer& container, HotelReservation guest,
                                 RoomServiceCart cart, bool chargeToRoom, std::string notes) {
  // The database is read before the task is made, so the task holds no reference to the container.
  return placeRoomServiceOrder(container.read(databaseProvider), std::move(guest), std::move(cart),
                               chargeToRoom, std::move(notes));
}

Task<void> markRoomServiceDelivered(ProviderContainer& container, std::string orderId) {
  return container.read(databaseProvider)->roomServiceDao().updateStatus(std::move(orderId),
                                                                         "delivered");
}

}  // namespace morvane
