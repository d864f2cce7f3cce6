#include "tools/dev_server/demo_stock.h"

#include <memory>
#include <set>
#include <string>

namespace morvane::dev {

void installDemoStock(DevServer& server) {
  // Operations already applied, by client id: a resent one is reported as a duplicate.
  auto applied = std::make_shared<std::set<std::string>>();
  server.api("POST", "/sync/stock_ops", [applied](DevRequest& r) {
    const auto body = r.json();
    if (!body.is_object() || !body.contains("ops") || !body["ops"].is_array()) {
      return DevReply::error(422, "ops is required", "invalid_stock_op");
    }
    nlohmann::json succeeded = nlohmann::json::array();
    nlohmann::json duplicates = nlohmann::json::array();
    nlohmann::json failed = nlohmann::json::array();
    for (const auto& op : body["ops"]) {
      if (!op.is_object() || !op.contains("client_uuid") || !op["client_uuid"].is_string()) {
        continue;
      }
      const std::string id = op["client_uuid"].get<std::string>();
      if (!op.contains("payload") || !op["payload"].is_object()) {
        failed.push_back({{"client_uuid", id}, {"code", "invalid_stock_op"}});
      } else if (!applied->insert(id).second) {
        duplicates.push_back({{"client_uuid", id}, {"result", "ok"}});
      } else {
        succeeded.push_back({{"client_uuid", id},
                             {"op_type", op.value("op_type", "")},
                             {"server_id", "sop-" + std::to_string(applied->size())},
                             {"status", "applied"}});
      }
    }
    return DevReply::json(
        {{"succeeded", succeeded}, {"duplicates", duplicates}, {"failed", failed}});
  });

  auto wasteCount = std::make_shared<int>(0);
  server.api("POST", "/waste_records", [wasteCount](DevRequest& r) {
    const auto body = r.json();
    if (!body.is_object() || !body.contains("waste_record") || !body["waste_record"].is_object()) {
      return DevReply::error(422, "waste_record is required", "invalid_waste_record");
    }
    nlohmann::json record = body["waste_record"];
    record["id"] = "wr-" + std::to_string(++*wasteCount);
    return DevReply::json(201, record);
  });
}

}  // namespace morvane::dev
