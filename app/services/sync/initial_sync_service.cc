/*
 * Loads the business settings and the master data from the server into the local database.
 * `syncAll` stores the settings first, from /settings or else from /businesses/resolve, and then
 * looks at the tracked sync versions. With none, four list loads run side by side and are joined;
 * with any, only categories and products are read again, in one transaction. The row builders turn
 * server JSON into rows and throw on a malformed record, which the loops catch one record at a
 * time. Categories and products also pass the DAO's version guard before they are written.
 */
#include "app/services/sync/initial_sync_service.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <coroutine>
#include <exception>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/daos/sync_dao.h"
#include "app/utils/input_bounds.h"
#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"
#include "database/tables/assets.h"
#include "database/tables/categories.h"
#include "database/tables/products.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// The client answers in nlohmann::json while the helpers here take ordered_json, a different type,
// so the value crosses over as text. dump() throws on text that is not valid UTF-8, so calls
// belong inside a try.
Json toJson(const nlohmann::json& value) { return Json::parse(value.dump()); }

// Strict where the optional fields are lenient: an id sent as the number 12 throws instead of
// becoming "12". The message names the field and ends up in the log line of the skipped record.
std::string requiredText(const Json& object, const char* key, const char* what) {
  const Json* value = jsonMember(object, key);
  if (value == nullptr || !value->is_string()) {
    throw std::runtime_error(fmt::format("{} has no text \"{}\": {}", what, key,
                                         value ? value->dump() : std::string("null")));
  }
  return value->get<std::string>();
}

// The value goes through its text form, so 7 and "7" both give 7. A missing or unreadable value
// gives the fallback and never an error.
std::int64_t integerOf(const Json* value, std::int64_t fallback) {
  if (value == nullptr) return fallback;
  return parseInteger(jsonValueText(*value)).value_or(fallback);
}

// A value that reads as no number at all is none; "NaN" and "Infinity" read as numbers but no
// price can be one, so the record holding them is malformed.
std::optional<double> decimalOf(const Json* value) {
  if (value == nullptr) return std::nullopt;
  const std::optional<double> number = parseNumberText(jsonValueText(*value));
  if (number && !std::isfinite(*number)) {
    throw std::runtime_error(fmt::format("{} is not a finite number", value->dump()));
  }
  return number;
}

// A copy of the object's custom data when it is an object, else an empty object.
Json customDataOf(const Json& object) {
  const Json* value = jsonMember(object, "custom_data");
  return value && value->is_object() ? *value : Json::object();
}

// A bare list, or the "data" list of an object.
Json listOf(const nlohmann::json& answer) {
  Json raw = toJson(answer);
  if (raw.is_array()) return raw;
  if (raw.is_object()) {
    const Json* data = jsonMember(raw, "data");
    // An object without "data" counts as an empty list, so the load ends quietly with 0 records. A
    // "data" of another type throws and ends the load of that table.
    if (data == nullptr) return Json::array();
    if (data->is_array()) return *data;
    throw std::runtime_error("\"data\" is not a list");
  }
  throw std::runtime_error(std::string("expected a list, got ") + raw.type_name());
}

// The first present value among the sources.
std::optional<Json> firstOf(std::initializer_list<std::pair<const Json*, const char*>> sources) {
  // A null source is passed over, which lets callers name the tax profile even when there is none.
  // The first value found wins whatever its kind: a wrong one is not replaced by a later source.
  for (const auto& [object, key] : sources) {
    if (object == nullptr) continue;
    if (const Json* value = jsonMember(*object, key)) return *value;
  }
  return std::nullopt;
}

// Missing and wrong are treated differently: no value gives the fallback, but a value that is not
// a text throws and so ends the storing of the settings.
std::string textSetting(std::optional<Json> value, const char* key, std::string fallback) {
  if (!value) return fallback;
  if (!value->is_string()) {
    throw std::runtime_error(fmt::format("business \"{}\" is not a text: {}", key, value->dump()));
  }
  return value->get<std::string>();
}

// Takes any kind of value, so a rate sent as 5 or as "5" is stored as the same text.
std::string plainSetting(std::optional<Json> value, std::string fallback) {
  return value ? jsonValueText(*value) : std::move(fallback);
}

Json settingRow(const std::string& key, const std::string& value) {
  Json row = Json::object();
  row["key"] = key;
  row["value"] = value;
  return row;
}

// Only the id and the name can make a category fail; the other fields fall back to a default or
// stay empty. A missing "data_version" becomes 0 here, whereas productRow leaves it out.
CategoriesCompanion categoryRow(const Json& c) {
  return CategoriesCompanion{
      .id = requiredText(c, "id", "category"),
      .businessId = jsonTextForm(c, "business_id").value_or(""),
      .name = requiredText(c, "name", "category"),
      .parentId = jsonTextForm(c, "parent_id"),
      .alternateName = jsonTextForm(c, "alternate_name"),
      .position = integerOf(jsonMember(c, "position"), 0),
      .isActive = jsonFlag(c, "is_active"),
      .imageUrl = jsonTextForm(c, "image_url"),
      .dataVersion = integerOf(jsonMember(c, "data_version"), 0),
  };
}

ProductsCompanion productRow(const Json& p) {
  // The category is read from the nested "category" object; without one the product is stored with
  // no category.
  std::optional<std::string> categoryId;
  if (const Json* category = jsonMember(p, "category"); category && category->is_object()) {
    categoryId = jsonTextForm(*category, "id");
  }
  Json custom = customDataOf(p);
  if (const Json* groups = jsonMember(p, "modifier_groups");
      groups && groups->is_array() && !groups->empty()) {
    // The nested groups are reduced to their ids, in the server's order: [{"id": "g1"}, "g2"]
    // becomes ["g1", "g2"]. With no groups or an empty list, whatever "modifier_group_ids" the
    // custom data already held stays.
    Json ids = Json::array();
    for (const Json& group : *groups) {
      ids.push_back(group.is_object() ? jsonTextForm(group, "id").value_or("null")
                                      : jsonValueText(group));
    }
    custom["modifier_group_ids"] = std::move(ids);
  }
  // The product's own flag replaces one of the same name in the custom data.
  if (const Json* trackable = jsonMember(p, "is_trackable")) custom["is_trackable"] = *trackable;
  const Json* vertical = jsonMember(p, "vertical");
  // Every sale is priced from this row: without a price it would sell at 0.
  const std::optional<double> price = decimalOf(jsonMember(p, "price"));
  if (!price) throw std::runtime_error("it has no price");
  // A price of 0 sent by the server is accepted; it is the missing price that was refused above.
  if (!isBoundedAmount(*price)) {
    throw std::runtime_error(fmt::format("its price {} is not an amount of 0 or more below {}",
                                         boundsNumberText(*price),
                                         boundsNumberText(kAmountCeiling)));
  }

  // An unreadable cost price or stock quantity is stored as absent, but one that reads as infinite
  // or not a number throws in decimalOf and drops the whole product.
  ProductsCompanion row{
      .id = requiredText(p, "id", "product"),
      .businessId = jsonTextForm(p, "business_id").value_or(""),
      .categoryId = categoryId,
      .name = requiredText(p, "name", "product"),
      .sku = jsonTextForm(p, "sku"),
      .barcode = jsonTextForm(p, "barcode"),
      .price = *price,
      .alternateName = jsonTextForm(p, "alternate_name"),
      .costPrice = decimalOf(jsonMember(p, "cost_price")),
      .stockQuantity = decimalOf(jsonMember(p, "stock_quantity")),
      .taxClass = jsonTextForm(p, "tax_class"),
      .isActive = jsonFlag(p, "is_active"),
      .imageUrl = jsonTextForm(p, "image_url"),
      .vertical = vertical ? jsonValueText(*vertical) : std::string("fnb"),
      .position = integerOf(jsonMember(p, "position"), 0),
      .customData = custom.dump(),
  };
  // Left out unless the server gives one, so a stored version is kept.
  if (const Json* version = jsonMember(p, "data_version")) {
    // A version that does not parse is left out as well; listedRecordFate then judges the product
    // as version 0.
    if (auto v = parseInteger(jsonValueText(*version))) row.dataVersion = *v;
  }
  return row;
}

// Built as JSON and not as a companion, because upsertMasterRecord takes a table name and a JSON
// row.
Json modifierGroupRow(const Json& g) {
  Json row = Json::object();
  row["id"] = requiredText(g, "id", "modifier group");
  row["business_id"] = jsonTextForm(g, "business_id").value_or("");
  row["name"] = requiredText(g, "name", "modifier group");
  row["min_selections"] = integerOf(jsonMember(g, "min_selections"), 0);
  const Json* max = jsonMember(g, "max_selections");
  auto maxValue = max ? parseInteger(jsonValueText(*max)) : std::nullopt;
  // A missing or unreadable maximum is stored as null, which stays distinct from a maximum of 0.
  row["max_selections"] = maxValue ? Json(*maxValue) : Json(nullptr);
  row["is_active"] = jsonFlag(g, "is_active");
  return row;
}

Json modifierRow(const Json& m, const Json& group) {
  Json row = Json::object();
  row["id"] = requiredText(m, "id", "modifier");
  // The modifier's own business, else its group's.
  const Json& owner = jsonMember(m, "business_id") ? m : group;
  row["business_id"] = jsonTextForm(owner, "business_id").value_or("");
  // syncModifierGroups comes here only after the group itself was stored, so this id is known to
  // be a text by then.
  row["modifier_group_id"] = requiredText(group, "id", "modifier group");
  row["name"] = requiredText(m, "name", "modifier");
  // A missing adjustment means no change of price and reads as 0, unlike a product's missing
  // price, which is refused.
  row["price_adjustment"] = decimalOf(jsonMember(m, "price_adjustment")).value_or(0.0);
  row["is_active"] = jsonFlag(m, "is_active");
  return row;
}

AssetsCompanion assetRow(const Json& a) {
  Json custom = customDataOf(a);
  // The position travels inside the custom data, replacing any "position" already there, so it has
  // to be set before the dump below.
  if (const Json* position = jsonMember(a, "position")) custom["position"] = *position;
  const Json* type = jsonMember(a, "asset_type");
  const Json* status = jsonMember(a, "status");
  return AssetsCompanion{
      .id = requiredText(a, "id", "asset"),
      .businessId = jsonTextForm(a, "business_id").value_or(""),
      .assetType = type ? jsonValueText(*type) : std::string("table"),
      .name = requiredText(a, "name", "asset"),
      .status = status ? jsonValueText(*status) : std::string("available"),
      .zone = jsonTextForm(a, "zone"),
      .activeTransactionId = jsonTextForm(a, "active_transaction_id"),
      .customData = custom.dump(),
  };
}

// What the catalog's guard says of a listed product or category over the stored row: a list
// read at sign-in is no newer than what the pull or a push stored since, and it never overwrites
// a change waiting in the outbox.
template <typename Companion>
SyncDao::CatalogRecordFate listedRecordFate(const SyncDao& dao, Connection& c, const char* entity,
                                            const Companion& row) {
  // A row built without a version is judged as version 0.
  const std::int64_t version = row.dataVersion.value().value_or(0);
  // The id is dereferenced without a test: both row builders set it through requiredText, and any
  // new builder used here has to do the same.
  return dao.catalogRecordFate(c, entity, *row.id.value(), version);
}

// Built outside the coroutines that await them: a lambda with captures inside a co_await
// expression is destroyed twice by GCC 12. The store is made here, on the main loop.
Task<void> upsertCategory(AppDatabase& db, CategoriesCompanion row) {
  // `db` and the DAO are captured by reference and must live until the job has run; the row is
  // moved into the job.
  const SyncDao& dao = db.syncDao();
  return db.run([&db, &dao, row = std::move(row)](Connection& c) {
    // The guard and the write share one job, so the verdict is reached right before the row is
    // stored. Any verdict but `taken` leaves the stored row alone, without a log line.
    if (listedRecordFate(dao, c, "category", row) != SyncDao::CatalogRecordFate::taken) return;
    c.upsert(db.categories(), row);
  });
}
Task<void> upsertProduct(AppDatabase& db, ProductsCompanion row) {
  const SyncDao& dao = db.syncDao();
  return db.run([&db, &dao, row = std::move(row)](Connection& c) {
    if (listedRecordFate(dao, c, "product", row) != SyncDao::CatalogRecordFate::taken) return;
    c.upsert(db.products(), row);
  });
}
Task<void> upsertAsset(AppDatabase& db, AssetsCompanion row) {
  // Assets pass no guard: the listed row is written over the stored one. Only the first load comes
  // this way.
  return db.run([&db, row = std::move(row)](Connection& c) { c.upsert(db.assets(), row); });
}

// One record of a first load that did not store: the rest of its table still is.
void logSkippedRecord(const char* table, const Json& record) {
  // Call this only from inside a catch block: the reason is taken from the exception being handled
  // at that moment.
  const Json* id = record.is_object() ? jsonMember(record, "id") : nullptr;
  logf("SYNC", "{} record {} skipped: {}", table, id != nullptr ? id->dump() : "(no id)",
       errorText(std::current_exception()));
}

// Waits for several tasks started together; each handles its own failures.
struct JoinState {
  // Counts the tasks still running. It is a plain int without a lock, so the tasks must all finish
  // on the same thread.
  int left = 0;
  std::coroutine_handle<> waiter;
};

// `step` must not throw: an exception would skip the decrement below, and the waiter would never
// be resumed. The four loads meet this by catching everything themselves.
Task<void> runAndSignal(Task<void> step, std::shared_ptr<JoinState> state) {
  co_await std::move(step);
  if (--state->left == 0 && state->waiter) {
    // Emptying the handle before use means it can be resumed only once. The resume is posted to
    // the main loop, so this coroutine can finish before the waiter goes on.
    auto waiter = std::exchange(state->waiter, {});
    postToMain([waiter] { waiter.resume(); });
  }
}

struct JoinAwaiter {
  std::shared_ptr<JoinState> state;
  // Covers the case where every task finished before the join was awaited. Suspending then would
  // wait for ever, since the wake-up comes only with the last decrement.
  bool await_ready() const noexcept { return state->left == 0; }
  // There is room for one waiter; a second await on the same state would replace the first handle.
  void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
  void await_resume() const noexcept {}
};

}  // namespace

// The member coroutines work through `this`, so the service has to stay alive until the task of
// `syncAll` has finished.
InitialSyncService::InitialSyncService(ApiClient api, std::shared_ptr<AppDatabase> db,
                                       std::shared_ptr<SecureStore> store)
    : api_(std::move(api)), db_(std::move(db)), store_(std::move(store)) {}

Task<void> InitialSyncService::syncAll(std::string businessSlug) {
  logLine("SYNC", "Starting initial data sync (force=false)...");
  // Runs before the version check, so the settings are refreshed at every call and not only on the
  // first load.
  co_await syncBusiness(businessSlug);

  const auto versions = co_await db_->syncDao().getAllSyncVersions();
  // One tracked table is enough to count as loaded. Modifier groups and assets are then not read
  // here.
  if (!versions.empty()) {
    logf("SYNC",
         "Master data already present ({} tables tracked). Skipping full fetch; background "
         "SyncService will pull incremental updates.",
         versions.size());
    co_await reloadCatalog();
    co_return;
  }

  auto state = std::make_shared<JoinState>();
  // Has to equal the number of spawns below and be set before the first of them. A lower number
  // would resume `syncAll` while a load is still running; a higher one would leave it waiting for
  // ever.
  state->left = 4;
  spawn(runAndSignal(syncCategories(), state), "initial sync");
  spawn(runAndSignal(syncProducts(), state), "initial sync");
  spawn(runAndSignal(syncModifierGroups(), state), "initial sync");
  spawn(runAndSignal(syncAssets(), state), "initial sync");
  JoinAwaiter join{state};
  co_await join;
  logLine("SYNC", "Initial sync complete.");
}

Task<void> InitialSyncService::syncBusiness(std::string slug) {
  const bool stored = co_await syncBusinessFromSettings(slug);
  // The fallback runs for a failed request, a missing tax profile and an error while storing
  // alike, because all of them come back as false.
  if (!stored) co_await syncBusinessFromResolve(slug);
}

Task<std::optional<std::string>> InitialSyncService::deviceLocationId() {
  std::optional<std::string> location;
  try {
    auto registration = co_await db_->syncDao().getDeviceRegistration();
    if (registration) location = registration->locationId;
  } catch (...) {
    // A failed read of the registration counts as no location, so the settings are then asked for
    // without "location_id" instead of not at all.
    location.reset();
  }
  co_return location;
}

Task<bool> InitialSyncService::syncBusinessFromSettings(std::string slug) {
  std::optional<std::string> fault;
  try {
    const auto location = co_await deviceLocationId();
    QueryParams query;
    if (location) query["location_id"] = *location;
    const auto answer = co_await api_.get("/settings", std::move(query));
    // No answer becomes a JSON null, which has no tax profile, so it leaves by the same path as an
    // answer without one.
    const Json payload = answer ? toJson(*answer) : Json();
    const Json* profile = jsonMember(payload, "tax_profile");
    if (profile && profile->is_object()) {
      logf("SYNC", "Business (settings): {} (tax source: {})",
           jsonTextForm(payload, "name").value_or("null"),
           jsonTextForm(*profile, "source").value_or("null"));
      // Storing happens inside the try: if it fails halfway, the settings already written stay,
      // and the resolve path then writes its own over them.
      co_await storeBusinessPayload(payload, slug, *profile);
      co_return true;
    }
    logLine("SYNC",
            "/settings unavailable or has no tax_profile; falling back to businesses/resolve");
  } catch (...) {
    fault = errorText(std::current_exception());
  }
  if (fault) logf("SYNC", "Settings sync error: {} — falling back to resolve", *fault);
  co_return false;
}

Task<void> InitialSyncService::syncBusinessFromResolve(std::string slug) {
  try {
    QueryParams query;
    query["slug"] = slug;
    const auto answer = co_await api_.get("/businesses/resolve", std::move(query));
    if (!answer) co_return;
    const Json payload = toJson(*answer);
    logf("SYNC", "Business: {}", jsonTextForm(payload, "name").value_or("null"));
    // This path passes no tax profile, so the tax values come from the "settings" object or the
    // defaults.
    co_await storeBusinessPayload(payload, slug, std::nullopt);
  } catch (...) {
    // There is no further fallback: the error is logged and `syncAll` goes on to the master data.
    logf("SYNC", "Business sync error: {}", errorText(std::current_exception()));
  }
}

Task<void> InitialSyncService::storeBusinessPayload(Json payload, std::string slug,
                                                    std::optional<Json> taxProfile) {
  const Json* name = jsonMember(payload, "name");
  // The name is kept in two places with different rules. Without a text name the key store entry
  // is removed, while the "business_name" setting below falls back to the slug if the name is
  // missing.
  if (name && name->is_string()) {
    co_await store_->write("business_name", name->get<std::string>());
  } else {
    co_await store_->remove("business_name");
  }

  const Json* settingsMember = jsonMember(payload, "settings");
  const Json settings =
      settingsMember && settingsMember->is_object() ? *settingsMember : Json::object();
  // Points into this coroutine's own parameter, which lives in its frame, so the lambdas below may
  // use it across the awaits.
  const Json* profile = taxProfile ? &*taxProfile : nullptr;

  // Each value is read just before it is written, so a value of the wrong kind ends the step
  // with the settings before it stored.
  using Setting = std::pair<const char*, std::function<std::optional<std::string>()>>;
  // The order of this list decides what survives a bad value. A currency sent as a number throws
  // at the fifth entry: the four settings before it are stored, the three after it keep what they
  // had.
  const std::vector<Setting> order = {
      {"tax_class",
       [&] {
         // The tax profile wins over the general settings wherever both carry a value.
         return textSetting(firstOf({{profile, "tax_class"}, {&settings, "tax_class"}}),
                            "tax_class", "tax_excluded");
       }},
      {"govt_tax_rate",
       [&] {
         // "tax_rate" is the last resort for this rate only: with neither "govt_tax_rate" given
         // and a "tax_rate" of 5, the setting becomes "5".
         return plainSetting(firstOf({{profile, "govt_tax_rate"},
                                      {&settings, "govt_tax_rate"},
                                      {&settings, "tax_rate"}}),
                             "0");
       }},
      {"service_tax_rate",
       [&] {
         return plainSetting(
             firstOf({{profile, "service_tax_rate"}, {&settings, "service_tax_rate"}}), "0");
       }},
      {"max_discount_percent",
       [&] {
         return plainSetting(firstOf({{&settings, "max_discount_percent"}}), "100");
       }},
      {"currency",
       [&] {
         // The currency and the name are read from the top of the payload, not from its "settings"
         // object.
         return textSetting(firstOf({{&payload, "currency"}}), "currency", "MMK");
       }},
      {"business_name",
       [&] {
         return textSetting(firstOf({{&payload, "name"}}), "name", slug);
       }},
      {"insufficient_stock_behavior",
       [&] {
         return textSetting(firstOf({{&settings, "insufficient_stock_behavior"}}),
                            "insufficient_stock_behavior", "warn_only");
       }},
      {"recipe_consumption_enabled",
       [&]() -> std::optional<std::string> {
         auto value = firstOf({{&settings, "recipe_consumption_enabled"}});
         // Returning nothing makes the loop below skip the write, so a value stored earlier is
         // kept. The other settings are overwritten with their default when the server leaves them
         // out.
         if (!value) return std::nullopt;  // not written at all
         return jsonValueText(*value);
       }},
  };
  for (const Setting& setting : order) {
    const std::optional<std::string> value = setting.second();
    if (!value) continue;
    co_await db_->syncDao().upsertMasterRecord("business_settings",
                                               settingRow(setting.first, *value));
  }
}

// Two levels of try: the inner one loses a single record, the outer one ends this table only. No
// exception leaves the function, as runAndSignal requires.
Task<void> InitialSyncService::syncCategories() {
  try {
    const auto answer = co_await api_.getRaw("/categories");
    // No answer ends the load without an error, and the stored categories stay as they are.
    if (!answer) co_return;
    const Json list = listOf(*answer);
    logf("SYNC", "Received {} categories", list.size());
    for (const Json& category : list) {
      try {
        co_await upsertCategory(*db_, categoryRow(category));
      } catch (...) {
        logSkippedRecord("categories", category);
      }
    }
  } catch (...) {
    logf("SYNC", "Categories sync error: {}", errorText(std::current_exception()));
  }
}

// Runs beside syncCategories with no order between them, so a product may be written before the
// category it names.
Task<void> InitialSyncService::syncProducts() {
  try {
    const auto answer = co_await api_.getRaw("/products");
    if (!answer) co_return;
    const Json list = listOf(*answer);
    logf("SYNC", "Received {} products", list.size());
    for (const Json& product : list) {
      try {
        // productRow throws before the write begins, so a refused product leaves its stored row
        // untouched.
        co_await upsertProduct(*db_, productRow(product));
      } catch (...) {
        logSkippedRecord("products", product);
      }
    }
  } catch (...) {
    logf("SYNC", "Products sync error: {}", errorText(std::current_exception()));
  }
}

// Rows are only added or updated: one the server no longer lists stays in the database.
Task<void> InitialSyncService::reloadCatalog() {
  std::optional<std::string> fault;
  try {
    auto readingCategories = api_.getRaw("/categories");
    const auto categoryAnswer = co_await std::move(readingCategories);
    auto readingProducts = api_.getRaw("/products");
    const auto productAnswer = co_await std::move(readingProducts);
    // Both lists must have arrived before anything is written; with either missing, the catalog
    // stays as it was.
    if (!categoryAnswer || !productAnswer) co_return;
    Json categories = listOf(*categoryAnswer);
    Json products = listOf(*productAnswer);
    const SyncDao& dao = db_->syncDao();
    // The job holds a plain pointer to the database, which is kept alive by this service's share.
    // The lists are moved in, so `categories` and `products` outside are not to be used
    // afterwards.
    auto job = db_->transaction([db = db_.get(), &dao, categories = std::move(categories),
                                 products = std::move(products)](Connection& c) {
      // Indexed by the enum's number, so the size must grow if CatalogRecordFate gains a value.
      std::array<int, 4> fates{};  // by CatalogRecordFate
      // One routine serves both tables: the caller passes the row builder and the table, and the
      // guard decides whether the row is written.
      auto take = [&](const Json& record, const char* entity, auto row, const auto& table) {
        // Caught per record because an exception that left this job would fail the transaction for
        // all the others. A record its row builder refuses is in none of the counts, so the logged
        // figures can add up to less than the lists.
        try {
          const auto listed = row(record);
          const SyncDao::CatalogRecordFate fate = listedRecordFate(dao, c, entity, listed);
          ++fates[static_cast<std::size_t>(fate)];
          if (fate == SyncDao::CatalogRecordFate::taken) c.upsert(table, listed);
        } catch (const std::exception&) {
          logSkippedRecord(entity, record);
        }
      };
      // Categories go first, so a new product finds its category already written in this
      // transaction.
      for (const Json& record : categories) take(record, "category", categoryRow, db->categories());
      for (const Json& record : products) take(record, "product", productRow, db->products());
      return fates;
    });
    const std::array<int, 4> fates = co_await std::move(job);
    // Mentioned in the log line only when it is above 0.
    const int refused = fates[static_cast<std::size_t>(SyncDao::CatalogRecordFate::notIssued)];
    logf("SYNC",
         "Catalog read again at sign-in: {} rows taken, {} kept for their waiting changes, {} "
         "already as new as the server's list{}",
         fates[static_cast<std::size_t>(SyncDao::CatalogRecordFate::taken)],
         fates[static_cast<std::size_t>(SyncDao::CatalogRecordFate::heldByChange)],
         fates[static_cast<std::size_t>(SyncDao::CatalogRecordFate::notNewer)],
         refused > 0 ? fmt::format(", {} refused: versions beyond any a server issues", refused)
                     : std::string());
  } catch (...) {
    fault = errorText(std::current_exception());
  }
  if (fault) logf("SYNC", "Catalog reload error: {}", *fault);
}

Task<void> InitialSyncService::syncModifierGroups() {
  try {
    const auto answer = co_await api_.getRaw("/modifier_groups");
    if (!answer) co_return;
    const Json list = listOf(*answer);
    logf("SYNC", "Received {} modifier groups", list.size());
    for (const Json& group : list) {
      try {
        co_await db_->syncDao().upsertMasterRecord("modifier_groups", modifierGroupRow(group));
      } catch (...) {
        logSkippedRecord("modifier_groups", group);
        // A group that could not be stored takes its modifiers with it, so none is written that
        // points to a group refused here.
        continue;
      }
      const Json* modifiers = jsonMember(group, "modifiers");
      // A group without a list of modifiers is complete as it stands and has already been stored.
      if (modifiers == nullptr || !modifiers->is_array()) continue;
      for (const Json& modifier : *modifiers) {
        try {
          co_await db_->syncDao().upsertMasterRecord("modifiers", modifierRow(modifier, group));
        } catch (...) {
          // One bad modifier is skipped alone; its group and the other modifiers remain.
          logSkippedRecord("modifiers", modifier);
        }
      }
    }
  } catch (...) {
    logf("SYNC", "Modifier groups sync error: {}", errorText(std::current_exception()));
  }
}

Task<void> InitialSyncService::syncAssets() {
  try {
    // An asset in this list that names no type is stored as "table", the default in assetRow.
    const auto answer = co_await api_.getRaw("/assets/tables");
    if (!answer) co_return;
    const Json list = listOf(*answer);
    logf("SYNC", "Received {} assets", list.size());
    for (const Json& asset : list) {
      try {
        co_await upsertAsset(*db_, assetRow(asset));
      } catch (...) {
        logSkippedRecord("assets", asset);
      }
    }
  } catch (...) {
    logf("SYNC", "Assets sync error: {}", errorText(std::current_exception()));
  }
}

}  // namespace morvane
