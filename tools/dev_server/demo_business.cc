/*
 * Builds the demo world of the development server: a café, a hotel, a spa and a gym with their
 * staff, and the routes that serve them. Sign-in turns a business slug and a PIN into a user id
 * whose prefix tells the business, and later requests are answered for the business read back from
 * that prefix. installDemoBusiness sets up the sync store first and then the parts that are handed
 * it. The route handlers share those parts, the sign-up list and the device counter through
 * pointers they keep.
 */
#include "tools/dev_server/demo_business.h"

#include <glib.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/dev_server/demo_catalog.h"
#include "tools/dev_server/demo_chat.h"
#include "tools/dev_server/demo_delivery.h"
#include "tools/dev_server/demo_gateway.h"
#include "tools/dev_server/demo_gym.h"
#include "tools/dev_server/demo_hotel.h"
#include "tools/dev_server/demo_hotel_folio.h"
#include "tools/dev_server/demo_ktv.h"
#include "tools/dev_server/demo_menu.h"
#include "tools/dev_server/demo_payments.h"
#include "tools/dev_server/demo_releases.h"
#include "tools/dev_server/demo_service_desk.h"
#include "tools/dev_server/demo_shifts.h"
#include "tools/dev_server/demo_stock.h"
#include "tools/dev_server/demo_sync.h"
#include "tools/dev_server/demo_vertical_catalogs.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane::dev {

namespace {

using nlohmann::json;

// One row serves all four demo businesses. The id is the café's form; the other businesses put
// their prefix in front of it.
struct StaffMember {
  const char* id;
  const char* name;
  const char* email;
  const char* role;
  std::string_view pin;
};

// The PINs are the same in every demo business, so a PIN alone does not tell which one is meant:
// the slug sent with it does. The hotel's owner, for example, is "hotel-user-owner".
const StaffMember kStaff[] = {
    {"user-owner", "Aye Owner", "owner@demo-cafe.test", "owner", DemoBusiness::kOwnerPin},
    {"user-cashier", "Ko Cashier", "cashier@demo-cafe.test", "cashier", DemoBusiness::kCashierPin},
    {"user-waiter", "Ma Waiter", "waiter@demo-cafe.test", "waiter", DemoBusiness::kWaiterPin},
};

// The demo business a signed-in user belongs to: the hotel's staff ids begin with "hotel-".
bool isHotelUser(const std::optional<std::string>& userId) {
  // rfind with position 0 can match only at the start, so this asks whether the id begins with the
  // prefix. A request without a user is not the hotel's.
  return userId && userId->rfind("hotel-", 0) == 0;
}

bool isSpaUser(const std::optional<std::string>& userId) {
  return userId && userId->rfind(DemoSpa::kUserPrefix, 0) == 0;
}

bool isGymUser(const std::optional<std::string>& userId) {
  return userId && userId->rfind(DemoGym::kUserPrefix, 0) == 0;
}

// The business whose catalog a user sells: the spa's and the gym's own, else the café's menu (the
// hotel's outlets sell it too).
std::string_view catalogBusinessOf(const std::optional<std::string>& userId) {
  if (isSpaUser(userId)) return DemoSpa::kBusinessId;
  if (isGymUser(userId)) return DemoGym::kBusinessId;
  // Also the answer for a request without a user and for the owner of a signed-up business, whose
  // id "user-new-1" carries none of the prefixes.
  return DemoBusiness::kBusinessId;
}

// The tables whose pulled rows are divided by catalog owner in rowVisible below. A table missing
// from this list skips that check and falls through to the hotel rule.
bool isCatalogTable(const std::string& table) {
  static const char* const kTables[] = {"categories",  "products", "modifier_groups", "modifiers",
                                        "ingredients", "recipes",  "recipe_items"};
  for (const char* name : kTables) {
    if (table == name) return true;
  }
  return false;
}

// Without a flag this is the café. If several flags were set, gym would win over spa and spa over
// hotel. The settings are the same for all four, so a changed tax rate or discount limit applies
// to each of them.
json business(bool hotel = false, bool spa = false, bool gym = false) {
  return {{"id", gym     ? DemoGym::kBusinessId
                 : spa   ? DemoSpa::kBusinessId
                 : hotel ? DemoHotel::kBusinessId
                         : DemoBusiness::kBusinessId},
          {"name", gym     ? DemoGym::kName
                   : spa   ? DemoSpa::kName
                   : hotel ? DemoHotel::kName
                           : DemoBusiness::kName},
          {"slug", gym     ? DemoGym::kSlug
                   : spa   ? DemoSpa::kSlug
                   : hotel ? DemoHotel::kSlug
                           : DemoBusiness::kSlug},
          {"vertical", gym     ? "gym"
                       : spa   ? "spa"
                       : hotel ? "hotel"
                               : "fnb"},
          {"currency", "MMK"},
          {"settings",
           {{"tax_class", "tax_excluded"},
            {"govt_tax_rate", 5},
            {"service_tax_rate", 0},
            {"max_discount_percent", 20},
            {"insufficient_stock_behavior", "warn_only"},
            {"recipe_consumption_enabled", true}}}};
}

// Built anew on each call, so the floor is served in the same state however often it is asked for.
// The first six tables are free: T1 to T4 in the main hall with four seats, T5 and T6 on the
// terrace with two.
json floorTables() {
  json tables = json::array();
  for (int i = 1; i <= 6; ++i) {
    tables.push_back({{"id", "table-" + std::to_string(i)},
                      {"business_id", DemoBusiness::kBusinessId},
                      {"asset_type", "table"},
                      {"name", "T" + std::to_string(i)},
                      {"status", "available"},
                      {"zone", i <= 4 ? "Main hall" : "Terrace"},
                      {"active_transaction_id", nullptr},
                      {"position", i},
                      {"custom_data", {{"seats", i <= 4 ? 4 : 2}}}});
  }
  // The floor's other states: booked, waiting to be cleaned, a status the terminal does not know,
  // and a table that belongs to no zone.
  const json others[] = {{"table-7", "T7", "reserved", "Main hall"},
                         {"table-8", "T8", "dirty", "Terrace"},
                         {"table-9", "T9", "cleaning", "Terrace"},
                         {"table-10", "Counter", "available", nullptr}};
  // Each entry is a JSON array read by place: id, name, status, zone. The nullptr of the last one
  // becomes a JSON null zone.
  for (const json& t : others) {
    // The position is worked out before the row is added: with six tables in the list, "table-7"
    // gets 7, and so on up to 10.
    tables.push_back({{"id", t[0]},
                      {"business_id", DemoBusiness::kBusinessId},
                      {"asset_type", "table"},
                      {"name", t[1]},
                      {"status", t[2]},
                      {"zone", t[3]},
                      {"active_transaction_id", nullptr},
                      {"position", tables.size() + 1},
                      {"custom_data", {{"seats", 2}}}});
  }
  return tables;
}

// A business created through "/auth/signup" while the server runs; its owner signs in by PIN.
struct SignedUpBusiness {
  std::string id;
  std::string slug;
  std::string name;
  std::string vertical;
  // "user-new-" and the sign-up number, without a business prefix, so the prefix checks above
  // treat this owner like the café's staff.
  std::string ownerId;
  std::string ownerName;
  std::string email;
  // Empty when the sign-up sent none; PIN login skips such a business.
  std::string pin;
};

// Runs of other characters become one dash, and none is left at either end: "Tea & Co." gives
// "tea-co". A name without a letter or digit leaves nothing and becomes "business".
std::string slugOf(const std::string& name) {
  std::string slug;
  // Read as unsigned char because isalnum and tolower are undefined for negative values, which the
  // bytes of non-ASCII text can be where char is signed.
  for (unsigned char c : name) {
    if (std::isalnum(c)) {
      slug += static_cast<char>(std::tolower(c));
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? "business" : slug;
}

// The checks run in order and the first that fails decides the answer; nothing is stored and no
// device number is used until all have passed. The device counter is shared with device
// activation, so both ways of adding a device draw from one series.
DevReply signup(DevServer& server, std::vector<SignedUpBusiness>& businesses, int& devices,
                DevRequest& r) {
  const json body = r.json();
  // A missing key, a value that is not a text and a body that is not an object all read as an
  // empty text, so the checks below answer them with a 422. contains comes first because [] on a
  // const json requires the key to exist.
  auto text = [&body](const char* key) {
    return body.is_object() && body.contains(key) && body[key].is_string()
               ? body[key].get<std::string>()
               : std::string();
  };
  const std::string name = text("business_name");
  const std::string owner = text("your_name");
  const std::string email = text("email");
  if (name.empty()) return DevReply::error(422, "Business name is required", "invalid");
  if (email.find('@') == std::string::npos) {
    return DevReply::error(422, "Email is invalid", "invalid_email");
  }
  // size counts bytes, so a character outside ASCII counts more than once. The password is checked
  // for length and not kept; the PIN is what pin_login compares.
  if (text("password").size() < 6) {
    return DevReply::error(422, "Password is too short (minimum is 6 characters)",
                           "invalid_password");
  }
  // Compared letter for letter, and with the signed-up businesses alone; the demo staff's
  // addresses are not looked at.
  for (const auto& b : businesses) {
    if (b.email == email) {
      return DevReply::error(422, "Email has already been taken", "email_taken");
    }
  }
  SignedUpBusiness business;
  // Entries are only added to the list, so the count gives a fresh number: the first sign-up makes
  // "biz-new-1" and "user-new-1".
  const std::size_t n = businesses.size() + 1;
  business.id = "biz-new-" + std::to_string(n);
  business.slug = slugOf(name);
  // A second business called Tea is sign-up number 2 and gets "tea-2". The slug has to differ
  // because PIN login finds the business by it, and the location id below is made from it.
  for (const auto& b : businesses) {
    if (b.slug == business.slug) business.slug += "-" + std::to_string(n);
  }
  business.name = name;
  business.vertical = text("vertical").empty() ? "fnb" : text("vertical");
  business.ownerId = "user-new-" + std::to_string(n);
  business.ownerName = owner;
  business.email = email;
  business.pin = text("pin");
  businesses.push_back(business);
  // The tokens are issued for the owner's id, so the new owner is signed in by this answer without
  // a PIN login.
  const auto tokens = server.issueTokens(business.ownerId);
  return DevReply::json(201, {{"user",
                               {{"id", business.ownerId},
                                {"name", business.ownerName},
                                {"email", business.email},
                                {"role", "owner"}}},
                              {"token", tokens.access},
                              {"refresh_token", tokens.refresh},
                              {"business_id", business.id},
                              {"business_slug", business.slug},
                              {"business_name", business.name},
                              {"device_id", server.uniqueId("dev", ++devices)},
                              {"vertical", business.vertical},
                              {"location_id", "loc-" + business.slug},
                              {"currency", "MMK"},
                              {"plan", "free"}});
}

// The staff of every demo business as the pull serves them, so that a till knows its managers
// before they sign in on it (its manager doors check PINs against these). A PIN travels as its
// SHA-256 digest, as the terminal keeps it; the terminal stores only a slow hash of that.
void putDemoStaff(SyncBackend& sync) {
  // These prefixes must be the ones that pin_login puts in front of the ids and that the is...User
  // checks look for; otherwise a signed-in user's id would not match the staff row pulled for it.
  // The café's prefix is empty.
  const std::pair<std::string, json> businesses[] = {
      {"", business()},
      {"hotel-", business(true)},
      {std::string(DemoSpa::kUserPrefix), business(false, true)},
      {std::string(DemoGym::kUserPrefix), business(false, false, true)}};
  for (const auto& [prefix, owner] : businesses) {
    for (const auto& member : kStaff) {
      // The length is passed because a string_view need not end in a zero byte. The digest comes
      // back as a newly allocated hex text that has to be freed with g_free.
      gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, member.pin.data(),
                                                    static_cast<gssize>(member.pin.size()));
      // The JSON record copies the digest's characters, so the buffer can be freed once the record
      // is put. business_id is what rowVisible later uses to show a till its own staff and no one
      // else's.
      sync.putRecord("users", {{"id", prefix + std::string(member.id)},
                               {"business_id", owner["id"]},
                               {"name", member.name},
                               {"email", member.email},
                               {"pin", digest},
                               {"role", member.role},
                               {"permissions", demoPermissions(member.role)},
                               {"is_active", true},
                               {"data_version", 1}});
      g_free(digest);
    }
  }
}

// The spa's services with the name and price its catalog holds for each now.
json spaServicesAsSold(const CatalogEndpoints& catalog) {
  // The demo list gives the services and their order, and the catalog overrides two fields of it.
  // As this runs on each call, a changed price shows in the next answer.
  json services = demoSpaServices();
  for (json& service : services) {
    const auto sold = catalog.products.find(service.value("id", ""));
    // A service that the catalog does not hold keeps the name and price of the demo list.
    if (sold == catalog.products.end()) continue;
    for (const char* field : {"name", "price"}) {
      if (sold->second.contains(field)) service[field] = sold->second[field];
    }
  }
  return services;
}

}  // namespace

// The handlers keep a reference to the server, so it must outlive them. Order matters: a part has
// to exist before it is handed to another or copied into a handler, since a handler keeps the
// pointer it was given when it was registered.
DemoWorld installDemoBusiness(DevServer& server, DemoOptions options) {
  // On the heap and shared, because the handlers go on using it after this function has returned.
  // The sign-up list below is held the same way.
  auto devices = std::make_shared<int>(0);
  installDemoReleases(server);
  auto businesses = std::make_shared<std::vector<SignedUpBusiness>>();

  // Sign-up, activation and PIN login are the calls a terminal makes before it holds a token. They
  // pass false as the last argument, which the other routes here leave out.
  server.api(
      "POST", "/auth/signup",
      [&server, businesses, devices](DevRequest& r) {
        return signup(server, *businesses, *devices, r);
      },
      false);

  server.api(
      "POST", "/auth/activate_device",
      [&server, devices](DevRequest& r) {
        const auto body = r.json();
        // value throws on anything that is not an object, so another kind of body counts as an
        // empty code.
        const std::string code = body.is_object() ? body.value("activation_code", "") : "";
        // Each demo business has its own code, and the code alone decides which business the
        // device joins. The counter is raised only inside a matching branch, so a wrong code uses
        // up no device number.
        if (code == DemoSpa::kActivationCode) {
          return DevReply::json({{"device_id", server.uniqueId("dev", ++*devices)},
                                 {"business_id", DemoSpa::kBusinessId},
                                 {"business_slug", DemoSpa::kSlug},
                                 {"business_name", DemoSpa::kName},
                                 {"location_id", "loc-spa"},
                                 {"vertical", "spa"}});
        }
        if (code == DemoGym::kActivationCode) {
          return DevReply::json({{"device_id", server.uniqueId("dev", ++*devices)},
                                 {"business_id", DemoGym::kBusinessId},
                                 {"business_slug", DemoGym::kSlug},
                                 {"business_name", DemoGym::kName},
                                 {"location_id", "loc-gym"},
                                 {"vertical", "gym"}});
        }
        if (code == DemoHotel::kActivationCode) {
          return DevReply::json({{"device_id", server.uniqueId("dev", ++*devices)},
                                 {"business_id", DemoHotel::kBusinessId},
                                 {"business_slug", DemoHotel::kSlug},
                                 {"business_name", DemoHotel::kName},
                                 {"location_id", "loc-hotel"},
                                 {"vertical", "hotel"}});
        }
        // The café is tested last and inverted: whatever matched none of the other codes and is
        // not the café's either is refused here.
        if (code != DemoBusiness::kActivationCode) {
          return DevReply::error(422, "Invalid activation code", "invalid_activation_code");
        }
        return DevReply::json({{"device_id", server.uniqueId("dev", ++*devices)},
                               {"business_id", DemoBusiness::kBusinessId},
                               {"business_slug", DemoBusiness::kSlug},
                               {"business_name", DemoBusiness::kName},
                               {"location_id", "loc-main"},
                               {"vertical", "fnb"}});
      },
      false);

  server.api(
      "POST", "/auth/pin_login",
      [&server, businesses](DevRequest& r) {
        const auto body = r.json();
        const std::string pin = body.is_object() ? body.value("pin", "") : "";
        const std::string slug = body.is_object() ? body.value("business_slug", "") : "";
        // Signed-up businesses are tried before the demo staff. The test for an empty PIN is
        // needed because a request without a PIN also reads as empty and would otherwise match a
        // business that has none.
        for (const auto& b : *businesses) {
          if (b.slug != slug || b.pin.empty() || b.pin != pin) continue;
          const auto tokens = server.issueTokens(b.ownerId);
          return DevReply::json(
              {{"token", tokens.access},
               {"refresh_token", tokens.refresh},
               {"user",
                {{"id", b.ownerId},
                 {"name", b.ownerName},
                 {"email", b.email},
                 {"role", "owner"},
                 {"business_id", b.id}}},
               {"business", {{"id", b.id}, {"name", b.name}, {"vertical", b.vertical}}}});
        }
        const bool hotel = slug == DemoHotel::kSlug;
        const bool spa = slug == DemoSpa::kSlug;
        const bool gym = slug == DemoGym::kSlug;
        // The first member with the PIN is signed in, so two members must not share one.
        for (const auto& member : kStaff) {
          // An unknown slug skips every member and ends in the same 401 as a wrong PIN, so the
          // answer does not tell the two apart.
          if ((slug != DemoBusiness::kSlug && !hotel && !spa && !gym) || pin != member.pin) {
            continue;
          }
          // The prefix goes into the id that the token is issued for, and userOf gives that id
          // back on later requests. That is how a cashier of the spa gets the spa's settings,
          // catalog and staff with no slug in the request.
          const std::string userId = (hotel ? "hotel-"
                                      : spa ? std::string(DemoSpa::kUserPrefix)
                                      : gym ? std::string(DemoGym::kUserPrefix)
                                            : "") +
                                     std::string(member.id);
          // The name, vertical and id come from the same source as "/settings", so sign-in and
          // settings agree on the business. Name and vertical are sent both inside "business" and
          // beside it.
          const json demo = business(hotel, spa, gym);
          const auto tokens = server.issueTokens(userId);
          return DevReply::json(
              {{"token", tokens.access},
               {"refresh_token", tokens.refresh},
               {"user",
                {{"id", userId},
                 {"name", member.name},
                 {"email", member.email},
                 {"role", member.role},
                 {"permissions", demoPermissions(member.role)},
                 {"business_id", demo["id"]}}},
               {"business",
                {{"id", demo["id"]}, {"name", demo["name"]}, {"vertical", demo["vertical"]}}},
               {"business_name", demo["name"]},
               {"vertical", demo["vertical"]}});
        }
        return DevReply::error(401, "Invalid PIN", "invalid_pin");
      },
      false);

  server.api("GET", "/settings", [&server](DevRequest& r) {
    // Without a user all three checks are false and the café's settings are answered.
    const auto user = server.userOf(r);
    json answer = business(isHotelUser(user), isSpaUser(user), isGymUser(user));
    // The same class and rates as in the settings of business(); a change to one has to be made in
    // the other, or the answer contradicts itself.
    answer["tax_profile"] = {{"source", "business"},
                             {"tax_class", "tax_excluded"},
                             {"govt_tax_rate", 5},
                             {"service_tax_rate", 0}};
    return DevReply::json(answer);
  });
  server.api("GET", "/businesses/resolve", [](DevRequest& r) {
    // Only the slugs of the demo businesses are compared here. The sign-up list is not consulted,
    // and a request without a slug compares as an empty text.
    if (r.query["slug"] == DemoHotel::kSlug) return DevReply::json(business(true));
    if (r.query["slug"] == DemoSpa::kSlug) return DevReply::json(business(false, true));
    if (r.query["slug"] == DemoGym::kSlug) return DevReply::json(business(false, false, true));
    if (r.query["slug"] != DemoBusiness::kSlug) {
      return DevReply::error(404, "Business not found", "not_found");
    }
    return DevReply::json(business());
  });
  // Made once and used for both the sync store and the catalog below, so the pull and "/products"
  // start from the same rows.
  const json products = demoProducts(options.products);
  server.api("GET", "/modifier_groups",
             [&server, menu = DevReply::json({{"data", demoModifierGroups()}})](DevRequest& r) {
               // The menu's answer was built when the route was registered and is copied for each
               // request. Hotel users get it too, since catalogBusinessOf gives them the café.
               if (catalogBusinessOf(server.userOf(r)) == DemoBusiness::kBusinessId) return menu;
               return DevReply::json({{"data", json::array()}});
             });
  // The floor is the café's: the spa and the gym have no tables to serve.
  server.api("GET", "/assets/tables", [&server](DevRequest& r) {
    const auto user = server.userOf(r);
    // Both branches answer a bare array, without the "data" wrapper that the other lists here
    // have.
    if (isSpaUser(user) || isGymUser(user)) return DevReply::json(json::array());
    return DevReply::json(floorTables());
  });
  DemoWorld world;
  // One JSON object with a list of rows under each table name; the materials start it and the
  // other tables are added before it goes to installDemoSync.
  json others = demoMaterials();
  others["entities"] = demoEntities();
  others["membership_tiers"] = demoMembershipTiers();
  // The pull keeps the modifiers current too, each group's list as rows of its own.
  others["modifier_groups"] = json::array();
  others["modifiers"] = json::array();
  // Taken by value because the group is taken apart below: its modifiers become rows and its own
  // list is erased.
  for (json group : demoModifierGroups()) {
    for (json modifier : group["modifiers"]) {
      // Once out of its group a modifier no longer shows where it belongs, so the owner and the
      // group's id are written into the row. Without the owner, rowVisible would show it to every
      // business.
      modifier["business_id"] = group["business_id"];
      modifier["modifier_group_id"] = group["id"];
      modifier["data_version"] = 1;
      others["modifiers"].push_back(modifier);
    }
    // Erased only after the loop above has read the list, so that the modifiers are not sent
    // twice, as rows and inside the group.
    group.erase("modifiers");
    group["data_version"] = 1;
    others["modifier_groups"].push_back(group);
  }
  // The sync store comes first because the staff, hotel, stock, service desk, catalog, payments
  // and shifts below are all given it.
  world.sync = installDemoSync(server, demoCategories(), products, others);
  // installDemoSync was given the café's categories and products; the rows of the spa and the gym
  // are added one by one. They share the tables with the café's and are told apart by business_id.
  for (const std::string_view business : {DemoSpa::kBusinessId, DemoGym::kBusinessId}) {
    for (const json& category : demoVerticalCategories(business)) {
      world.sync->putRecord("categories", category);
    }
    for (const json& product : demoVerticalProducts(business)) {
      world.sync->putRecord("products", pulledProduct(product));
    }
  }
  putDemoStaff(*world.sync);
  world.hotel = installDemoHotel(server, world.sync);
  // The menu is shared; the rooms, guests and their upkeep are the hotel's own.
  world.sync->rowVisible = [&server](const DevRequest& r, const std::string& table,
                                     const json& row) {
    // The rules are tried from the top and the first that fits the table decides. Appointments and
    // packages go to the spa's users alone, whatever the row says.
    if (table == "appointments" || table == "customer_packages") {
      return isSpaUser(server.userOf(r));
    }
    if (table == "users") {
      const auto user = server.userOf(r);
      // A row without a business_id reads as an empty text, matches no business and stays hidden.
      return row.value("business_id", "") ==
             business(isHotelUser(user), isSpaUser(user), isGymUser(user))["id"];
    }
    if (isCatalogTable(table)) {
      const auto owner = row.find("business_id");
      // A row without an owner, or with one that is not a text, is shown to every business. The
      // rest must match the user's catalog, so the hotel's users see the café's rows and the spa's
      // do not.
      return owner == row.end() || !owner->is_string() ||
             owner->get<std::string>() == catalogBusinessOf(server.userOf(r));
    }
    // Tables without a rule of their own are shared by all.
    if (!isHotelTable(table)) return true;
    const bool hotel = isHotelUser(server.userOf(r));
    // Of the hotel's kinds of table, hotel users see the hotel's rows, and everyone else, the spa
    // and the gym included, the café's.
    return row.value("business_id", "") ==
           (hotel ? DemoHotel::kBusinessId : DemoBusiness::kBusinessId);
  };
  world.stock = installDemoStock(server, world.sync);
  world.serviceDesk = installDemoServiceDesk(server, world.sync);
  world.catalog = CatalogEndpoints::install(server, world.sync);
  // The server knows every business's own catalog: lookups, edits and photos of the demo products
  // work too, and the first load lists them as they are now.
  for (const json& product : products) world.catalog->addProduct(pulledProduct(product));
  for (const json& category : demoCategories()) world.catalog->addCategory(category);
  // The same rows as were put into the sync store above. The two are filled separately, so a demo
  // product added to one loop alone would be pulled but not looked up, or the other way round.
  for (const std::string_view business : {DemoSpa::kBusinessId, DemoGym::kBusinessId}) {
    for (const json& product : demoVerticalProducts(business)) {
      world.catalog->addProduct(pulledProduct(product));
    }
    for (const json& category : demoVerticalCategories(business)) {
      world.catalog->addCategory(category);
    }
  }
  world.catalog->serveLookup(server);
  world.catalog->serveAttachments(server);
  world.catalog->serveCategories(server);
  world.catalog->keepAcrossRestarts(server);
  // The desk offers the spa's services at the names and prices its catalog holds now.
  world.serviceDesk->services = [catalog = world.catalog] { return spaServicesAsSold(*catalog); };
  // Each business's own catalog: the spa and the gym sell theirs, the café and the hotel the menu.
  server.api("GET", "/categories", [&server, catalog = world.catalog](DevRequest& r) {
    // The catalog is asked on each request and not when the route is registered, so a category
    // added or changed since then is in the answer.
    return DevReply::json(
        {{"data", catalog->listedCategories(catalogBusinessOf(server.userOf(r)))}});
  });
  // "vertical" picks the products of one kind: the spa's services, or the menu.
  server.api("GET", "/products",
             [&server, catalog = world.catalog, desk = world.serviceDesk](DevRequest& r) {
               const auto vertical = r.query.find("vertical");
               // "service" gives the desk's list to any user, "fnb" the café's menu to any user,
               // and another vertical an empty list. A gym user asking for "fnb" thus gets the
               // menu, while without the parameter the same user gets the gym's own products.
               if (vertical != r.query.end() && vertical->second == "service") {
                 // Calls the function set on the desk above, so the names and prices are the
                 // catalog's at this moment.
                 return DevReply::json({{"data", desk->services()}});
               }
               if (vertical != r.query.end() && vertical->second != "fnb") {
                 return DevReply::json({{"data", json::array()}});
               }
               const std::string_view business = vertical == r.query.end()
                                                     ? catalogBusinessOf(server.userOf(r))
                                                     : DemoBusiness::kBusinessId;
               return catalog->productsAnswer(business);
             });
  world.payments = installDemoPayments(server, world.sync);
  // Stamp cards are kept by customer id, as a list; this customer starts with one card.
  world.payments->stampCards["cust-2"] = json::array({demoStampCard()});
  // The folio is given both the hotel and the payments, so it comes after them.
  world.hotelFolio = installDemoHotelFolio(server, world.hotel, world.payments);
  world.shifts = installDemoShifts(server, world.sync);
  // Accepts a member's id with any business's prefix or none and gives the same name for all:
  // "hotel-user-waiter" is Ma Waiter. An unknown id, such as a signed-up owner's, comes back
  // unchanged, so there is still something to show.
  world.shifts->staffName = [](const std::string& userId) {
    for (const auto& member : kStaff) {
      if (userId == member.id || userId == "hotel-" + std::string(member.id) ||
          userId == std::string(DemoSpa::kUserPrefix) + member.id ||
          userId == std::string(DemoGym::kUserPrefix) + member.id) {
        return std::string(member.name);
      }
    }
    return userId;
  };
  // Goes from the customer to the tier and from the tier to its discount. An unknown customer, or
  // a tier id that matches no tier, gives 0 and so no discount.
  world.shifts->memberPercent = [](const std::string& customerId) {
    for (const auto& customer : demoEntities()) {
      if (customer["id"] != customerId) continue;
      for (const auto& tier : demoMembershipTiers()) {
        if (tier["id"] == customer["membership_tier_id"])
          return tier["discount_percent"].get<double>();
      }
    }
    return 0.0;
  };
  world.gateway = installDemoGateway(server);
  world.gateway->confirmOnPoll = options.walletPolls;
  // The time is read once, here. A caller that sets options.now gets the same starting point on
  // every run; otherwise it is the time of the start.
  world.ktv = installDemoKtv(server, options.now.value_or(std::chrono::system_clock::now()));
  world.delivery = installDemoDelivery(server);
  world.gym = installDemoGym(server);
  // One search of parties for the spa's customer sheets and the gym's member search.
  server.api("GET", "/entities", [gym = world.gym](DevRequest& r) {
    // count is asked before [] because [] would add a missing key to the query, and the query goes
    // on whole to the spa's search below. Any type other than "member", or none, is answered with
    // the spa's customers.
    if (r.query.count("entity_type") && r.query["entity_type"] == "member") {
      return DevReply::json(
          {{"data", gym->membersMatching(r.query.count("q") ? r.query["q"] : "")}});
    }
    return DevReply::json({{"data", demoSpaCustomersMatching(r.query)}});
  });
  // Given the name lookup set on the shifts above, so chat and shifts show the same names; it
  // therefore has to come after that lookup is set.
  world.chat = installDemoChat(server, world.shifts->staffName);
  // The handlers hold copies of the same pointers, so what a caller changes through the returned
  // world shows in the answers of the running routes.
  return world;
}

}  // namespace morvane::dev
