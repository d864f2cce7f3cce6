/*
 * Hosts a plugin under test in an engine view inside a window, and turns asynchronous channel
 * calls into ones a test can wait for. SetUp makes the view that registerPlugin and start depend
 * on. A call's answer travels as callback data: start passes its address to the messenger,
 * onAnswer fills it in, and call pumps the main loop until that has happened or the time is up.
 */
#include "tests/plugins/plugin_fixture.h"

#include <glib/gstdio.h>

#include "app/core/event_loop.h"

namespace morvane::testing {

gint64 fileSize(const std::string& path) {
  GStatBuf st;
  return g_stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

void PluginFixture::SetUp() {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  MeProject* project = me_project_new();
  view = me_view_new(project);
  g_object_unref(project);
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The window takes over the view's floating reference, so destroying the window in TearDown lets
  // go of the view too.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  messenger = me_view_get_messenger(view);
}

void PluginFixture::TearDown() {
  // GoogleTest runs TearDown even when an assertion in SetUp failed, and then window can still be
  // null.
  if (window != nullptr) gtk_widget_destroy(window);
}

void PluginFixture::registerPlugin(const char* name, void (*registerWith)(MePluginRegistrar*)) {
  MePluginRegistrar* registrar =
      me_plugin_registry_get_registrar_for_plugin(ME_PLUGIN_REGISTRY(view), name);
  registerWith(registrar);
  g_object_unref(registrar);
}

namespace {
void onAnswer(MeMethodResultKind kind, const gchar* resultJson, const gchar* code,
              const gchar* message, gpointer data) {
  auto* answer = static_cast<ChannelAnswer*>(data);
  answer->answered = true;
  answer->kind = kind;
  // With exceptions turned off, malformed JSON gives a discarded value instead of throwing through
  // the C caller.
  if (resultJson != nullptr) answer->result = nlohmann::json::parse(resultJson, nullptr, false);
  if (code != nullptr) answer->code = code;
  if (message != nullptr) answer->message = message;
}
}  // namespace

void PluginFixture::start(ChannelAnswer* answer, const char* channel, const char* method,
                          const nlohmann::json& args) {
  me_messenger_invoke(messenger, channel, method, args.dump().c_str(), onAnswer, answer);
}

ChannelAnswer PluginFixture::call(const char* channel, const char* method,
                                  const nlohmann::json& args, int timeoutMs) {
  ChannelAnswer answer;
  start(&answer, channel, method, args);
  pumpUntil([&] { return answer.answered; }, timeoutMs);
  return answer;
}

}  // namespace morvane::testing
