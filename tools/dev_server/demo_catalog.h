// The server's side of catalog changes made on a terminal: products created by POST (a repeated
// Idempotency-Key gives back the product already made, and one sent again under another key is
// known by its client_uuid and answered 409 with the record kept), updated by PUT, supplier links
// (one named by a client_uuid already held replaces that link), and,
// when asked for, the barcode lookup over the products made or changed here. A
// test scripts refusals: a conflict carrying the server's copy, a refusal of the values, or a
// plain failure repeated as often as it likes. With a sync backend, every product the server
// makes or changes is served by the next pull too. Each accepted change carries a data version
// above every other of its table, so a terminal that compares versions (or pulls from the highest
// it holds) takes it; the first-load lists serve the records as they are now.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_CATALOG_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_CATALOG_H_

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class SyncBackend;

class CatalogEndpoints : public std::enable_shared_from_this<CatalogEndpoints> {
 public:
  // A refusal served instead of the change, `times` requests in a row.
  struct Refusal {
    int status = 500;
    nlohmann::json body;
    int times = 1;
  };

  // Adds POST "/products", PUT "/products/{id}" and POST "/supplier_price_lists"; the routes keep
  // the endpoints alive.
  static std::shared_ptr<CatalogEndpoints> install(DevServer& server,
                                                   std::shared_ptr<SyncBackend> pull = nullptr);

  std::map<std::string, nlohmann::json> products;    // by server id
  std::map<std::string, nlohmann::json> categories;  // by server id
  std::vector<nlohmann::json> supplierLinks;
  // How many create replies to lose: the product is stored, then the connection dropped.
  int dropCreateReplies = 0;
  // Refusals of the PUT of a product, by server id.
  std::map<std::string, Refusal> refuseUpdates;
  int nextId = 100;
  // The server the endpoints serve on, which names the ids they make.
  const DevServer* server = nullptr;

  // A product or category the server holds from the start, in the shape the pull serves (the
  // category as "category_id"); the first-load lists keep the order they were added in.
  void addProduct(nlohmann::json product);
  void addCategory(nlohmann::json category);
  // The products and categories of a business (or of none) as the first-load lists serve them,
  // each as it is now: a product's category nested as {"id"}, those added first in their order,
  // then those made since.
  nlohmann::json listedProducts(std::string_view businessId) const;
  nlohmann::json listedCategories(std::string_view businessId) const;
  // {"data": listedProducts}, rendered again only once the catalog changed through the endpoints
  // or the methods here, or took another record: a generated catalog can hold many thousands of
  // products, and every sign-in reads the list.
  DevReply productsAnswer(std::string_view businessId);
  // Every product and category made or changed from now on, the supplier links and the creates'
  // keys are kept in the server's state file: a restarted server serves them again, at their
  // versions. Called once the catalog the server starts with is in place.
  void keepAcrossRestarts(DevServer& server);

  // Adds GET "/products/lookup" by barcode over `products` (404 when none carries it). A test
  // that scripts its own lookup leaves this out: the route added first answers.
  void serveLookup(DevServer& server);
  // Adds POST "/products/{id}/attachment": a photo sent by direct upload becomes the product's
  // image. Left out likewise by tests that answer it themselves.
  void serveAttachments(DevServer& server);
  // Adds POST "/categories", PUT "/categories/{id}" and "/categories/{id}/reorder" over
  // `categories`.
  void serveCategories(DevServer& server);

  // The server's copy changes on its own (another device's edit), and the pull serves it.
  void changeProduct(const std::string& id, const nlohmann::json& changes);
  // 409 with the server's current copy; 422 with the server's message.
  void conflictOnNextUpdate(const std::string& id);
  void rejectNextUpdate(const std::string& id, const std::string& message);
  // The next `times` updates are refused with a 400, which the client does not repeat on its own,
  // so each refusal uses up one attempt of the terminal's op.
  void failUpdates(const std::string& id, int times);

 private:
  explicit CatalogEndpoints(std::shared_ptr<SyncBackend> pull) : pull_(std::move(pull)) {}
  DevReply create(DevRequest& request);
  DevReply update(DevRequest& request);
  DevReply attach(const DevServer& server, DevRequest& request);
  DevReply createCategory(DevRequest& request);
  DevReply updateCategory(DevRequest& request, bool reorder);
  void publish(const nlohmann::json& product);
  // The version of the next change to a table: above every version its records carry, here and in
  // the pull.
  std::int64_t nextVersion(const std::map<std::string, nlohmann::json>& records,
                           const char* table) const;
  // A product or category was made or changed: kept, and written to the state file.
  void tookProduct(const std::string& id);
  void tookCategory(const std::string& id);
  void saveKept() const;
  nlohmann::json kept() const;
  void restore(const nlohmann::json& kept);

  std::shared_ptr<SyncBackend> pull_;
  std::map<std::string, std::string> createdByKey_;  // Idempotency-Key -> server id
  std::map<std::string, std::string> categoryByKey_;
  std::vector<std::string> productOrder_;  // the ids in the order the server took them
  std::vector<std::string> categoryOrder_;
  std::set<std::string> changedProducts_;  // made or changed while the server ran
  std::set<std::string> changedCategories_;
  const DevServer* keeper_ = nullptr;  // whose state file keeps the changes
  std::uint64_t revision_ = 0;         // counts the changes to the records
  struct RenderedList {
    std::uint64_t revision = 0;
    std::size_t records = 0;
    DevReply answer;
  };
  std::map<std::string, RenderedList, std::less<>> productAnswers_;  // by business
};

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_CATALOG_H_
