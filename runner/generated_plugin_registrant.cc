#include "generated_plugin_registrant.h"

#include <gmodule.h>

#include <filesystem>
#include <string>

#include "file_selector/file_selector_plugin.h"
#include "morvane_plugins/channels.h"
#include "secure_store/secure_store_plugin.h"
#include "sqlite_loader/sqlite_loader_plugin.h"
#include "url_launcher/url_launcher_plugin.h"

namespace {

using RegisterWith = void (*)(MePluginRegistrar*);

void register_one(MePluginRegistry* registry, const gchar* name, RegisterWith register_with) {
  MePluginRegistrar* registrar = me_plugin_registry_get_registrar_for_plugin(registry, name);
  register_with(registrar);
  g_object_unref(registrar);
}

// A plugin whose library is opened with the first call on its channel.
struct LazyPlugin {
  MePluginRegistrar* registrar;
  std::string library;  // its file name, in lib/ beside the program
  std::string entry;    // its registration function
};

void free_lazy_plugin(gpointer data) {
  auto* lazy = static_cast<LazyPlugin*>(data);
  g_object_unref(lazy->registrar);
  delete lazy;
}

void forward_answer(MeMethodResultKind kind, const gchar* result_json, const gchar* error_code,
                    const gchar* error_message, gpointer data) {
  auto* call = static_cast<MeMethodCall*>(data);
  switch (kind) {
    case ME_METHOD_RESULT_SUCCESS:
      me_method_call_respond_success(call, result_json);
      break;
    case ME_METHOD_RESULT_ERROR:
      me_method_call_respond_error(call, error_code, error_message, result_json);
      break;
    case ME_METHOD_RESULT_NOT_IMPLEMENTED:
      me_method_call_respond_not_implemented(call);
      break;
  }
  me_method_call_unref(call);
}

std::string library_path(const std::string& name) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // Never a bare name: GModule would look for it (and a libtool archive naming any library) in the
  // working directory. Opening "" fails, and the call is answered with why.
  if (error) return {};
  return (program.parent_path() / "lib" / name).string();
}

// Opens the plugin's library, lets it install its own handler in place of this one, and hands it
// the call. A library that cannot be opened answers the call with why.
void load_on_first_call(MeMethodCall* call, gpointer data) {
  auto* lazy = static_cast<LazyPlugin*>(data);
  const std::string library = lazy->library;
  const std::string path = library_path(library);
  GModule* module = path.empty() ? nullptr : g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
  gpointer entry = nullptr;
  if (module == nullptr || !g_module_symbol(module, lazy->entry.c_str(), &entry) ||
      entry == nullptr) {
    const char* error = path.empty() ? "the program's folder is not known" : g_module_error();
    const std::string why = library + " could not be loaded: " + (error != nullptr ? error : "");
    if (module != nullptr) g_module_close(module);
    me_method_call_respond_error(call, "plugin-unavailable", why.c_str(), nullptr);
    return;
  }
  // Its handler and the objects it made stay for the life of the program.
  g_module_make_resident(module);
  MePluginRegistrar* registrar = static_cast<MePluginRegistrar*>(g_object_ref(lazy->registrar));
  MeMessenger* messenger =
      static_cast<MeMessenger*>(g_object_ref(me_plugin_registrar_get_messenger(registrar)));
  // Frees `lazy` as the plugin's handler replaces this one.
  reinterpret_cast<RegisterWith>(entry)(registrar);
  me_messenger_invoke(messenger, me_method_call_get_channel(call), me_method_call_get_method(call),
                      me_method_call_get_arguments(call), forward_answer, me_method_call_ref(call));
  g_object_unref(messenger);
  g_object_unref(registrar);
}

// GStreamer, which the recorder alone uses, is mapped with the first recording rather than at
// start.
void register_on_first_call(MePluginRegistry* registry, const gchar* name, const gchar* channel,
                            const gchar* library, const gchar* entry) {
  MePluginRegistrar* registrar = me_plugin_registry_get_registrar_for_plugin(registry, name);
  me_messenger_set_method_handler(me_plugin_registrar_get_messenger(registrar), channel,
                                  load_on_first_call, new LazyPlugin{registrar, library, entry},
                                  free_lazy_plugin);
}

}  // namespace

void fl_register_plugins(MePluginRegistry* registry) {
  using namespace morvane::channels;
  register_one(registry, kFileSelectorPlugin, file_selector_plugin_register_with_registrar);
  register_one(registry, kSecureStorePlugin, secure_store_plugin_register_with_registrar);
  register_on_first_call(registry, kAudioRecorderPlugin, kAudioRecorder,
                         "libaudio_recorder_plugin.so",
                         "audio_recorder_plugin_register_with_registrar");
  register_one(registry, kSqliteLoaderPlugin, sqlite_loader_plugin_register_with_registrar);
  register_one(registry, kUrlLauncherPlugin, url_launcher_plugin_register_with_registrar);
}
