#include "tests/ui/support/accessibility_reader.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace morvane::testing {
namespace {

constexpr int kAnswerMs = 10000;

void freeError(GError* error) {
  if (error != nullptr) g_error_free(error);
}

// A call to a bus daemon or launcher: another process, so waiting on it here is safe.
GVariant* callDaemon(GDBusConnection* bus, const char* name, const char* path,
                     const char* interface, const char* method, GVariant* args,
                     const char* replyType) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, args,
                                                G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                                kAnswerMs, nullptr, &error);
  freeError(error);
  return reply;
}

// The accessibility bus and the name this process's bridge has on it, found once.
struct BridgeAddress {
  GDBusConnection* bus = nullptr;
  std::string bridgeName;
};

std::optional<std::string> accessibilityBusAddress() {
  GError* error = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  freeError(error);
  if (session == nullptr) return std::nullopt;
  GVariant* reply = callDaemon(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                               "GetAddress", nullptr, "(s)");
  g_object_unref(session);
  if (reply == nullptr) return std::nullopt;
  const gchar* text = nullptr;
  g_variant_get(reply, "(&s)", &text);
  std::string address = text;
  g_variant_unref(reply);
  return address;
}

// The unique name on `bus` held by this process, other than `own`.
std::string nameOfThisProcess(GDBusConnection* bus) {
  GVariant* names = callDaemon(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ListNames", nullptr, "(as)");
  if (names == nullptr) return {};
  const std::string own = g_dbus_connection_get_unique_name(bus);
  std::string found;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  while (found.empty() && g_variant_iter_loop(iter, "&s", &name)) {
    if (name[0] != ':' || own == name) continue;
    GVariant* pid =
        callDaemon(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
    if (pid == nullptr) continue;
    guint32 owner = 0;
    g_variant_get(pid, "(u)", &owner);
    g_variant_unref(pid);
    if (owner == static_cast<guint32>(getpid())) found = name;
  }
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

const BridgeAddress& bridgeAddress() {
  static const BridgeAddress found = [] {
    BridgeAddress address;
    const char* off = std::getenv("NO_AT_BRIDGE");
    if (off != nullptr && std::strcmp(off, "1") == 0) return address;
    const std::optional<std::string> busAddress = accessibilityBusAddress();
    if (!busAddress) return address;
    GError* error = nullptr;
    address.bus = g_dbus_connection_new_for_address_sync(
        busAddress->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    freeError(error);
    if (address.bus == nullptr) return address;
    address.bridgeName = nameOfThisProcess(address.bus);
    // A bridge keeps the objects it answers from once an assistive tool listens for an event, as
    // every tool does when it starts. One that hardly ever fires keeps the others' traffic down.
    GVariant* listening =
        callDaemon(address.bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                   "org.a11y.atspi.Registry", "RegisterEvent",
                   g_variant_new("(s)", "object:text-caret-moved"), "()");
    if (listening != nullptr) g_variant_unref(listening);
    return address;
  }();
  return found;
}

struct Answer {
  bool done = false;
  std::string error;
};

void answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) g_variant_unref(reply);
  if (error != nullptr) answer->error = error->message;
  freeError(error);
  answer->done = true;
}

}  // namespace

::testing::AssertionResult readAccessibilityTree() {
  const BridgeAddress& address = bridgeAddress();
  if (address.bus == nullptr) return ::testing::AssertionSuccess();
  if (address.bridgeName.empty()) {
    return ::testing::AssertionFailure()
           << "the accessibility bus runs but this process's bridge is not on it";
  }
  // The bridge answers from this process's own loop: the call is made without waiting, and the
  // loop runs until its answer is back.
  Answer answer;
  g_dbus_connection_call(address.bus, address.bridgeName.c_str(), "/org/a11y/atspi/cache",
                         "org.a11y.atspi.Cache", "GetItems", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kAnswerMs, nullptr, &answered, &answer);
  while (!answer.done) g_main_context_iteration(nullptr, TRUE);
  if (!answer.error.empty()) {
    return ::testing::AssertionFailure()
           << "the accessibility bridge did not answer: " << answer.error;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace morvane::testing
