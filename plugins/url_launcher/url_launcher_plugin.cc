// Opens web, mail and phone links in the user's default application through GIO.
#include "url_launcher/url_launcher_plugin.h"

#include <gio/gio.h>

#include <cstring>

#include "morvane_plugins/channels.h"
#include "morvane_plugins/plugin_call.h"

namespace {

// Only the existence of a default application matters, so the reference that GIO returns is
// dropped at once.
gboolean gio_has_handler(const gchar* scheme) {
  GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme);
  if (info == nullptr) return FALSE;
  g_object_unref(info);
  return TRUE;
}

const UrlLauncherBackend kGioBackend = {gio_has_handler, g_app_info_launch_default_for_uri};
// Shared by all calls and read anew for each, so a replacement takes effect with the next call.
// The constant above is kept apart so that it can be restored.
UrlLauncherBackend backend = kGioBackend;

// Returns the scheme in lower case, for the caller to free, or null when the link is refused.
// "HTTPS" is thus matched as "https", and text without a scheme fails to parse and is refused.
gchar* allowed_scheme(const gchar* url) {
  if (url == nullptr) return nullptr;
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri = g_uri_parse(url, G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) return nullptr;
  g_autofree gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  if (strcmp(scheme, "http") == 0 || strcmp(scheme, "https") == 0) {
    // A web link can parse and still have no host, or an empty one; mail and phone links have none
    // by nature, so theirs is not examined.
    const gchar* host = g_uri_get_host(uri);
    if (host == nullptr || host[0] == '\0') return nullptr;
  } else if (strcmp(scheme, "mailto") != 0 && strcmp(scheme, "tel") != 0) {
    return nullptr;
  }
  // Hands the string to the caller; otherwise g_autofree would free it on return.
  return g_steal_pointer(&scheme);
}

void handle_call(MeMethodCall* call, gpointer user_data) {
  const gchar* method = me_method_call_get_method(call);
  const bool can_launch = strcmp(method, "canLaunch") == 0;
  if (!can_launch && strcmp(method, "launch") != 0) {
    me_method_call_respond_not_implemented(call);
    return;
  }
  auto args = morvane::plugins::objectArguments(call);
  if (!args) return;
  auto url = morvane::plugins::requireString(call, *args, "url");
  if (!url) return;

  g_autofree gchar* scheme = allowed_scheme(url->c_str());
  // The order matters: a refused link never reaches the backend. "launch" also answers false here,
  // so an error is kept for a launch that was tried and failed.
  if (scheme == nullptr || !backend.has_handler(scheme)) {
    morvane::plugins::respondJson(call, false);
    return;
  }
  if (can_launch) {
    morvane::plugins::respondJson(call, true);
    return;
  }

  // Stays null without a display, and the launch then goes ahead without a context.
  g_autoptr(GAppLaunchContext) context = nullptr;
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr) {
    context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
  }
  g_autoptr(GError) error = nullptr;
  if (!backend.launch(url->c_str(), context, &error)) {
    // A replaced backend may fail without setting an error, hence the fallback text.
    me_method_call_respond_error(call, "launch-failed",
                                 error != nullptr ? error->message : "the link could not be opened",
                                 nullptr);
    return;
  }
  morvane::plugins::respondJson(call, true);
}

}  // namespace

// The struct is copied both ways, so the caller's need not outlive the call, and the returned one
// can be passed back later to undo the change.
UrlLauncherBackend url_launcher_plugin_set_backend(const UrlLauncherBackend* replacement) {
  UrlLauncherBackend previous = backend;
  backend = replacement != nullptr ? *replacement : kGioBackend;
  return previous;
}

// Judges the link alone: true does not mean that an application for it is installed, which
// "canLaunch" also checks.
gboolean url_launcher_plugin_is_allowed(const gchar* url) {
  g_autofree gchar* scheme = allowed_scheme(url);
  return scheme != nullptr;
}

void url_launcher_plugin_register_with_registrar(MePluginRegistrar* registrar) {
  me_messenger_set_method_handler(me_plugin_registrar_get_messenger(registrar),
                                  morvane::channels::kUrlLauncher, handle_call, nullptr, nullptr);
}
