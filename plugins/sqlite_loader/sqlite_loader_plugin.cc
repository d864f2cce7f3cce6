// Makes sure the system's SQLite library is loaded in the process and tells the app which one it
// is: the version the engine reports and the file it was loaded from.
#include "sqlite_loader/sqlite_loader_plugin.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <cstring>

#include "morvane_plugins/channels.h"
#include "morvane_plugins/plugin_call.h"

namespace {

void handle_call(MeMethodCall* call, gpointer user_data) {
  const gchar* method = me_method_call_get_method(call);
  if (strcmp(method, "version") != 0) {
    me_method_call_respond_not_implemented(call);
    return;
  }
  nlohmann::json result = {{"version", sqlite3_libversion()},
                           {"versionNumber", sqlite3_libversion_number()},
                           {"sourceId", sqlite3_sourceid()},
                           {"libraryPath", nullptr}};
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info) != 0 &&
      info.dli_fname != nullptr) {
    result["libraryPath"] = info.dli_fname;
  }
  morvane::plugins::respondJson(call, result);
}

}  // namespace

void sqlite_loader_plugin_register_with_registrar(MePluginRegistrar* registrar) {
  me_messenger_set_method_handler(me_plugin_registrar_get_messenger(registrar),
                                  morvane::channels::kSqliteLoader, handle_call, nullptr, nullptr);
}
