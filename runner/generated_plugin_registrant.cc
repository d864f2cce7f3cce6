#include "generated_plugin_registrant.h"

#include "audio_recorder/audio_recorder_plugin.h"
#include "file_selector/file_selector_plugin.h"
#include "morvane_plugins/channels.h"
#include "secure_store/secure_store_plugin.h"
#include "sqlite_loader/sqlite_loader_plugin.h"
#include "url_launcher/url_launcher_plugin.h"

namespace {

void register_one(MePluginRegistry* registry, const gchar* name,
                  void (*register_with)(MePluginRegistrar*)) {
  MePluginRegistrar* registrar = me_plugin_registry_get_registrar_for_plugin(registry, name);
  register_with(registrar);
  g_object_unref(registrar);
}

}  // namespace

void fl_register_plugins(MePluginRegistry* registry) {
  using namespace morvane::channels;
  register_one(registry, kFileSelectorPlugin, file_selector_plugin_register_with_registrar);
  register_one(registry, kSecureStorePlugin, secure_store_plugin_register_with_registrar);
  register_one(registry, kAudioRecorderPlugin, audio_recorder_plugin_register_with_registrar);
  register_one(registry, kSqliteLoaderPlugin, sqlite_loader_plugin_register_with_registrar);
  register_one(registry, kUrlLauncherPlugin, url_launcher_plugin_register_with_registrar);
}
