// The sync endpoints of the demo business: sales, voids and heartbeats are taken, and the pull
// serves the demo catalog as versioned master data.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_SYNC_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_SYNC_H_

#include <memory>
#include <nlohmann/json.hpp>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class SyncBackend;

// A product of the first-load list as the pull carries it, and back.
nlohmann::json pulledProduct(nlohmann::json product);
nlohmann::json listedProduct(nlohmann::json product);

// `categories` and `products` are the demo's first-load lists, served again by the pull at
// version 1.
// `others`: further tables of the pull, an object of table name to its records.
std::shared_ptr<SyncBackend> installDemoSync(
    DevServer& server, const nlohmann::json& categories, const nlohmann::json& products,
    const nlohmann::json& others = nlohmann::json::object());

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_SYNC_H_
