// The runner's own code in process: the title-bar table, the application type, its command line
// and disposal, and the order in which plugins are registered.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/event_loop.h"
#include "generated_plugin_registrant.h"
#include "morvane_plugins/channels.h"
#include "my_application.h"
#include "tests/runner/runner_process.h"

namespace morvane::testing {
namespace {

TEST(TitleBarChoice, FollowsTheScreenAndTheWindowManagerName) {
  struct Case {
    MyScreenKind screen;
    const char* windowManager;
    bool headerBar;
  };
  const Case cases[] = {
      {MY_SCREEN_KIND_NONE, nullptr, true},
      {MY_SCREEN_KIND_OTHER, nullptr, true},    // Wayland
      {MY_SCREEN_KIND_OTHER, "Openbox", true},  // a name does not matter off X11
      {MY_SCREEN_KIND_X11, "GNOME Shell", true},
      {MY_SCREEN_KIND_X11, "Openbox", false},
      {MY_SCREEN_KIND_X11, "unknown", false},  // GDK's word for no window manager
      {MY_SCREEN_KIND_X11, nullptr, false},
      {MY_SCREEN_KIND_X11, "", false},
      {MY_SCREEN_KIND_X11, "gnome shell", false},  // exact and case-sensitive
      {MY_SCREEN_KIND_X11, "GNOME Shell ", false},
      {MY_SCREEN_KIND_X11, "GNOME Shell (X11)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.windowManager != nullptr ? c.windowManager : "(none)") +
                 " on screen kind " + std::to_string(c.screen));
    EXPECT_EQ(my_application_use_header_bar(c.screen, c.windowManager) != FALSE, c.headerBar);
  }
}

// Unique per home: the id comes from the folder the app keeps its database in, however it is
// spelt, and differs for every other folder.
TEST(MyApplicationType, IsAGtkApplicationUniquePerHomeNamedAfterTheProgram) {
  TempDir dir;
  const std::string home = dir.file("home");
  const gchar* suite = g_getenv("MORVANE_DOCUMENTS_DIR");
  const std::string suiteHome = suite != nullptr ? suite : "";
  g_setenv("MORVANE_DOCUMENTS_DIR", home.c_str(), TRUE);
  MyApplication* app = my_application_new();
  EXPECT_STREQ(g_type_name(G_OBJECT_TYPE(app)), "MyApplication");
  EXPECT_TRUE(g_type_is_a(G_OBJECT_TYPE(app), GTK_TYPE_APPLICATION));
  const std::string id = g_application_get_application_id(G_APPLICATION(app));
  EXPECT_TRUE(id.starts_with("com.morvane.morvane_pos.home_")) << id;
  EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
  EXPECT_EQ(g_application_get_flags(G_APPLICATION(app)) & G_APPLICATION_NON_UNIQUE, 0);
  EXPECT_STREQ(g_get_prgname(), "com.morvane.morvane_pos");
  EXPECT_EQ(my_application_get_entry_arguments(app), nullptr);
  g_object_unref(app);

  gchar* resolved = my_application_home();
  EXPECT_TRUE(g_file_test(resolved, G_FILE_TEST_IS_DIR));  // made, as the app would make it
  for (const std::string& spelling : {home + "/", home + "/.", dir.path() + "/./home"}) {
    g_setenv("MORVANE_DOCUMENTS_DIR", spelling.c_str(), TRUE);
    gchar* same = my_application_home();
    EXPECT_STREQ(same, resolved) << spelling;
    g_free(same);
  }
  gchar* other = my_application_id_for_home(dir.file("other").c_str());
  EXPECT_NE(id, other);
  g_free(other);
  g_free(resolved);
  if (suite != nullptr) {
    g_setenv("MORVANE_DOCUMENTS_DIR", suiteHome.c_str(), TRUE);
  } else {
    g_unsetenv("MORVANE_DOCUMENTS_DIR");
  }
}

// A whole run in this process: the probe app closes the window after its first frame. Disposing
// again and again must free the argument copy exactly once (a second free aborts in glibc).
TEST(MyApplicationRun, RunsToTheEndAndDisposalFreesTheArgumentsOnce) {
  TempDir dir;
  g_setenv("MORVANE_APP_LIBRARY", probeLibrary().c_str(), TRUE);
  g_setenv("MORVANE_PROBE_OUT", dir.file("report.json").c_str(), TRUE);
  g_setenv("MORVANE_PROBE_MODE", "close", TRUE);

  MyApplication* app = my_application_new();
  char program[] = "morvane_pos", first[] = "x", second[] = "--y";
  char* argv[] = {program, first, second, nullptr};
  int status = g_application_run(G_APPLICATION(app), 3, argv);
  EXPECT_EQ(status, 0);

  gchar** kept = my_application_get_entry_arguments(app);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(g_strv_length(kept), 2u);
  EXPECT_STREQ(kept[0], "x");
  EXPECT_STREQ(kept[1], "--y");
  gchar* report = nullptr;
  ASSERT_TRUE(g_file_get_contents(dir.file("report.json").c_str(), &report, nullptr, nullptr));
  EXPECT_EQ(nlohmann::json::parse(report)["args"], nlohmann::json({"x", "--y"}));
  g_free(report);

  g_object_run_dispose(G_OBJECT(app));
  EXPECT_EQ(my_application_get_entry_arguments(app), nullptr);
  g_object_run_dispose(G_OBJECT(app));
  g_object_unref(app);  // disposes a third time

  g_unsetenv("MORVANE_APP_LIBRARY");
  g_unsetenv("MORVANE_PROBE_OUT");
  g_unsetenv("MORVANE_PROBE_MODE");
}

// A registry that writes down the names it is asked for, then hands out the view's registrars.
struct RecordingRegistry {
  GObject parent_instance;
  MePluginRegistry* inner;
  std::vector<std::string>* names;
};
struct RecordingRegistryClass {
  GObjectClass parent_class;
};
MePluginRegistrar* recordingGetRegistrar(MePluginRegistry* registry, const gchar* name) {
  auto* self = reinterpret_cast<RecordingRegistry*>(registry);
  self->names->push_back(name);
  return me_plugin_registry_get_registrar_for_plugin(self->inner, name);
}
void recordingRegistryInit(gpointer iface, gpointer) {
  static_cast<MePluginRegistryInterface*>(iface)->get_registrar_for_plugin = recordingGetRegistrar;
}
GType recordingRegistryType() {
  static GType type = 0;
  if (type == 0) {
    type = g_type_register_static_simple(
        G_TYPE_OBJECT, "TestRecordingRegistry", sizeof(RecordingRegistryClass), nullptr,
        sizeof(RecordingRegistry), nullptr, static_cast<GTypeFlags>(0));
    const GInterfaceInfo info = {recordingRegistryInit, nullptr, nullptr};
    g_type_add_interface_static(type, ME_TYPE_PLUGIN_REGISTRY, &info);
  }
  return type;
}

TEST(PluginRegistrant, RegistersTheFivePluginsInOrderEachOnItsChannel) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  MeProject* project = me_project_new();
  MeView* view = me_view_new(project);
  g_object_ref_sink(view);
  std::vector<std::string> names;
  auto* registry =
      reinterpret_cast<RecordingRegistry*>(g_object_new(recordingRegistryType(), nullptr));
  registry->inner = ME_PLUGIN_REGISTRY(view);
  registry->names = &names;

  fl_register_plugins(ME_PLUGIN_REGISTRY(registry));

  EXPECT_EQ(names, (std::vector<std::string>{"FileSelectorPlugin", "SecureStorePlugin",
                                             "AudioRecorderPlugin", "SqliteLoaderPlugin",
                                             "UrlLauncherPlugin"}));
  MeMessenger* messenger = me_view_get_messenger(view);
  for (const char* channel :
       {channels::kFileSelector, channels::kSecureStore, channels::kAudioRecorder,
        channels::kSqliteLoader, channels::kUrlLauncher}) {
    EXPECT_TRUE(me_messenger_has_handler(messenger, channel)) << channel;
  }
  // The recorder's library is opened by the first call on its channel, which reaches it with its
  // answer; the next call goes to the library's own handler.
  struct Answer {
    MeMethodResultKind kind;
    std::string json;
    std::string code;
    bool done = false;
  };
  auto ask = [&](const char* method) {
    Answer answer{};
    me_messenger_invoke(
        messenger, channels::kAudioRecorder, method, nullptr,
        [](MeMethodResultKind kind, const gchar* json, const gchar* code, const gchar*,
           gpointer data) {
          *static_cast<Answer*>(data) = {kind, json != nullptr ? json : "", code ? code : "", true};
        },
        &answer);
    EXPECT_TRUE(pumpUntil([&] { return answer.done; }, 10000)) << method;
    return answer;
  };
  const Answer permission = ask("hasPermission");
  EXPECT_EQ(permission.kind, ME_METHOD_RESULT_SUCCESS) << permission.code;
  EXPECT_EQ(permission.json, "true");
  const Answer recording = ask("isRecording");
  EXPECT_EQ(recording.kind, ME_METHOD_RESULT_SUCCESS) << recording.code;
  EXPECT_EQ(recording.json, "false");
  g_object_unref(registry);
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
  g_object_unref(project);
}

}  // namespace
}  // namespace morvane::testing
