// One catalog change the server refused because the product changed elsewhere meanwhile, set
// beside the server's values field by field, with the two ways out. The card changes nothing
// itself; it only runs the action it is given.
#ifndef MORVANE_APP_UI_WIDGETS_CATALOG_CATALOG_CONFLICT_CARD_H_
#define MORVANE_APP_UI_WIDGETS_CATALOG_CATALOG_CONFLICT_CARD_H_

#include <gtkmm.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"

namespace morvane {

class CatalogConflictCard : public Gtk::Frame {
 public:
  static constexpr const char* kKeepMine = "conflict-keep-mine";
  static constexpr const char* kTakeServer = "conflict-take-server";

  struct Row {
    std::string label;
    std::string mine;
    std::string server;
    bool operator==(const Row&) const = default;
  };

  // One row per key of the queued change (in its order); the change is read from `payload`,
  // an empty object when that is no JSON object.
  static std::vector<Row> rows(const std::string& payload, const nlohmann::ordered_json& server);
  // The server's value compared with a queued key: a category lives in the server's "category"
  // object, every other field under its own key.
  static std::optional<nlohmann::ordered_json> serverValue(const std::string& key,
                                                           const nlohmann::ordered_json& server);
  static std::string display(const std::string& key,
                             const std::optional<nlohmann::ordered_json>& value);
  static std::string label(const std::string& key);
  // The stored server state as an object; empty when absent or unreadable.
  static nlohmann::ordered_json serverState(const std::optional<std::string>& stored);

  CatalogConflictCard(const PendingCatalogOp& op, const nlohmann::ordered_json& server,
                      const Product& product, std::function<void()> keepMine,
                      std::function<void()> takeServer);

  // Lays the card out at exactly this width: its texts wrap inside it instead of widening it.
  void holdWidth(int width);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  int heldWidth_ = 0;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Grid table_;
  Gtk::Button keepMine_{"Keep mine"};
  Gtk::Button takeServer_{"Take server's"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CATALOG_CATALOG_CONFLICT_CARD_H_
