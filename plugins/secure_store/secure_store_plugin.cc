// The secure key store over the Secret Service (gnome-keyring and its peers). Every keyring call
// is asynchronous: a keyring that prompts or hangs never freezes the window.
#include "secure_store/secure_store_plugin.h"

#include <libsecret/secret.h>

#include <cstring>
#include <string>

#include "morvane_plugins/channels.h"
#include "morvane_plugins/plugin_call.h"

namespace {

using morvane::plugins::respondJson;

// "app" keeps the keys of differently named programs (the terminal, each test binary) apart in
// the one user keyring.
const SecretSchema kSchema = {"com.morvane.morvane_pos.SecureStore",
                              SECRET_SCHEMA_NONE,
                              {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"app", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

// Part of every item's identity: store, lookup, clear and search all match on this value, so a
// changed program name leaves the items stored earlier out of reach. The fallback covers a process
// that has set no program name.
const gchar* app_name() {
  const gchar* name = g_get_prgname();
  return name != nullptr ? name : "morvane_pos";
}

// Owns a reference to the call until libsecret answers.
struct Pending {
  // The reference keeps the call answerable after handle_call has returned. Each request gets its
  // own Pending, and its completion callback deletes it exactly once, after answering.
  explicit Pending(MeMethodCall* c) : call(me_method_call_ref(c)) {}
  ~Pending() { me_method_call_unref(call); }
  MeMethodCall* call;
};

// True means the call has been answered, so the caller must not answer it again. The error stays
// the caller's to free.
bool respond_if_failed(MeMethodCall* call, GError* error) {
  if (error == nullptr) return false;
  me_method_call_respond_error(call, "keyring", error->message, nullptr);
  return true;
}

void lookup_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  // Null without an error means that no item matches, and is answered as JSON null. A failure sets
  // the error instead, so an absent key and a broken keyring stay distinct to the app.
  gchar* value = secret_password_lookup_finish(result, &error);
  if (!respond_if_failed(pending->call, error)) {
    respondJson(pending->call, value != nullptr ? nlohmann::json(value) : nlohmann::json());
  }
  // libsecret's own free wipes the password's memory before releasing it, which g_free would not
  // do. The JSON answer has taken its copy by now.
  if (value != nullptr) secret_password_free(value);
  delete pending;
}

void store_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  secret_password_store_finish(result, &error);
  if (!respond_if_failed(pending->call, error)) respondJson(pending->call, nullptr);
  delete pending;
}

// Removing a key that does not exist is not an error: afterwards it is absent either way.
void clear_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  // The return value is FALSE when nothing was removed, even without a failure, so success is
  // judged by the error alone.
  secret_password_clear_finish(result, &error);
  if (!respond_if_failed(pending->call, error)) respondJson(pending->call, nullptr);
  delete pending;
}

// Builds one object from the items found, mapping the "key" attribute to the secret's text. Should
// two items carry the same key, the later one in the list wins.
void search_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  GList* items = secret_service_search_finish(nullptr, result, &error);
  if (!respond_if_failed(pending->call, error)) {
    nlohmann::json all = nlohmann::json::object();
    for (GList* l = items; l != nullptr; l = l->next) {
      SecretItem* item = SECRET_ITEM(l->data);
      GHashTable* attributes = secret_item_get_attributes(item);
      const auto* key = static_cast<const gchar*>(g_hash_table_lookup(attributes, "key"));
      SecretValue* secret = secret_item_get_secret(item);
      // There is no secret when it was not loaded, as for an item still locked, and no text when
      // its content is not plain text. Such items are left out: with "a" readable and "b" locked,
      // the answer holds "a" alone.
      const gchar* text = secret != nullptr ? secret_value_get_text(secret) : nullptr;
      // The JSON copies both strings, which belong to the attribute table and the secret; it must
      // do so before the two are released below.
      if (key != nullptr && text != nullptr) all[key] = text;
      if (secret != nullptr) secret_value_unref(secret);
      g_hash_table_unref(attributes);
    }
    respondJson(pending->call, all);
  }
  // The list holds a reference to each item. After a failure it is null, which this accepts.
  g_list_free_full(items, g_object_unref);
  delete pending;
}

// Shared by "delete" and by "write" without a value, so both give the same answer through
// clear_done.
void clear_key(MeMethodCall* call, const std::string& key) {
  secret_password_clear(&kSchema, nullptr, clear_done, new Pending(call), "key", key.c_str(), "app",
                        app_name(), nullptr);
}

void handle_call(MeMethodCall* call, gpointer user_data) {
  const gchar* method = me_method_call_get_method(call);
  auto args = morvane::plugins::objectArguments(call);
  if (!args) return;

  if (strcmp(method, "readAll") == 0) {
    // The table has no free functions, as it only borrows its strings: releasing it leaves the
    // program name untouched.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<gchar*>("app"), const_cast<gchar*>(app_name()));
    // Without ALL the search would stop at one item, and without LOAD_SECRETS search_done would
    // find no secrets and answer an empty object. UNLOCK may make the keyring prompt the user.
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                SECRET_SEARCH_LOAD_SECRETS);
    secret_service_search(nullptr, &kSchema, attributes, flags, nullptr, search_done,
                          new Pending(call));
    g_hash_table_unref(attributes);
    return;
  }
  // Tested before the key is required, so that an unknown method is answered as not implemented
  // rather than as lacking a key.
  if (strcmp(method, "read") != 0 && strcmp(method, "write") != 0 &&
      strcmp(method, "delete") != 0) {
    me_method_call_respond_not_implemented(call);
    return;
  }
  auto key = morvane::plugins::requireString(call, *args, "key");
  if (!key) return;

  if (strcmp(method, "read") == 0) {
    secret_password_lookup(&kSchema, nullptr, lookup_done, new Pending(call), "key", key->c_str(),
                           "app", app_name(), nullptr);
  } else if (strcmp(method, "delete") == 0) {
    clear_key(call, *key);
  } else {
    auto value = args->find("value");
    if (value == args->end() || value->is_null()) {
      clear_key(call, *key);  // writing no value removes the key
      return;
    }
    if (!value->is_string()) {
      me_method_call_respond_error(call, "bad-arguments", "\"value\" must be text or null",
                                   nullptr);
      return;
    }
    // For people browsing their keyring, such as "morvane_pos: token" for the key "token"; nothing
    // here searches by it.
    g_autofree gchar* label = g_strdup_printf("%s: %s", app_name(), key->c_str());
    // An item in the collection with the same key and app is updated rather than duplicated, so
    // writing twice leaves one item with the last value.
    secret_password_store(&kSchema, SECRET_COLLECTION_DEFAULT, label,
                          value->get_ref<const std::string&>().c_str(), nullptr, store_done,
                          new Pending(call), "key", key->c_str(), "app", app_name(), nullptr);
  }
}

}  // namespace

void secure_store_plugin_register_with_registrar(MePluginRegistrar* registrar) {
  me_messenger_set_method_handler(me_plugin_registrar_get_messenger(registrar),
                                  morvane::channels::kSecureStore, handle_call, nullptr, nullptr);
}
