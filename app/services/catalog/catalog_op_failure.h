// A catalog change the server refused, classified by status and worded for staff.
//
// 409 means someone else changed the entity (the server's copy travels along for the conflict
// card), 404 that it is gone, 422 that the entered values were refused (each server message is
// reworded into plain language), and every other status a refusal that the push retries.
#ifndef MORVANE_APP_SERVICES_CATALOG_CATALOG_OP_FAILURE_H_
#define MORVANE_APP_SERVICES_CATALOG_CATALOG_OP_FAILURE_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/services/api/api_response.h"

namespace morvane {

enum class CatalogFailureKind { conflict, notFound, validation, unknown };

class CatalogOpFailure {
 public:
  static CatalogOpFailure conflict(std::string message, nlohmann::ordered_json server);
  static CatalogOpFailure notFound(std::string message);
  static CatalogOpFailure validation(std::string message);
  static CatalogOpFailure server(std::string message);

  CatalogFailureKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The server's current version of the entity; set for conflicts only (an empty object when the
  // server sent none).
  const std::optional<nlohmann::ordered_json>& serverObject() const { return server_; }

 private:
  CatalogOpFailure(CatalogFailureKind kind, std::string message,
                   std::optional<nlohmann::ordered_json> server)
      : kind_(kind), message_(std::move(message)), server_(std::move(server)) {}

  CatalogFailureKind kind_;
  std::string message_;
  std::optional<nlohmann::ordered_json> server_;
};

// Nothing when no reply came (`status` absent) or the status is from 200 to 299. `noun` is "the
// product", "the category" or "the supplier link"; `isCategory` picks the 404 text.
std::optional<CatalogOpFailure> parseCatalogFailure(const nlohmann::json& body,
                                                    const std::string& noun, bool isCategory,
                                                    std::optional<int> status);

// Whether a 404 is the server's word that the entity asked for (`entityType` "product",
// "category" or "supplier_price_list", `entityId` its key) is itself gone: an API refusal
// (ApiResponse::isApiNotFound) whose code names that entity ("product_not_found"), or whose code is
// the plain "not_found" and whose message names the entity, by its noun or its id, as what the
// words are about ("Product not found", "Couldn't find p1"), not as a word inside another noun
// ("Product category not found" is about a category); and whose message speaks of no route,
// business or device. A server without the route, one that no longer knows the business or the
// device, or one that misses something else the change names (a category, a location) answers 404
// in the same shape: those are refusals of the request, and the change waits.
bool saysEntityIsGone(const ApiResponse& response, const std::string& entityType,
                      const std::string& entityId);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_CATALOG_OP_FAILURE_H_
