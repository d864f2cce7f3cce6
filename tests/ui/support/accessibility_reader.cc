#include "tests/ui/support/accessibility_reader.h"

#include <atk/atk.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

GDBusConnection* connectTo(const std::string& busAddress) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  freeError(error);
  return bus;
}

// The accessibility bus, found once (empty when the bridge is off), and the assistive tool
// attached to it now, if any.
struct Tools {
  std::string busAddress;
  std::string bridgeName;
  GDBusConnection* attached = nullptr;
  bool comeAndGo = false;
};

Tools& tools() {
  static Tools found = [] {
    Tools tools;
    const char* off = std::getenv("NO_AT_BRIDGE");
    if (off != nullptr && std::strcmp(off, "1") == 0) return tools;
    tools.busAddress = accessibilityBusAddress().value_or("");
    return tools;
  }();
  return found;
}

// A tool attaches as every tool does when it starts: it listens for an event, and the bridge then
// keeps the objects it answers from. One that hardly ever fires keeps the others' traffic down.
bool attachTool() {
  Tools& t = tools();
  if (t.attached != nullptr) return true;
  t.attached = connectTo(t.busAddress);
  if (t.attached == nullptr) return false;
  if (t.bridgeName.empty()) t.bridgeName = nameOfThisProcess(t.attached);
  GVariant* listening = callDaemon(
      t.attached, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
      "RegisterEvent", g_variant_new("(s)", "object:text-caret-moved"), "()");
  if (listening != nullptr) g_variant_unref(listening);
  return true;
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

// Calls `method` on this process's bridge over `bus`; the bridge answers from this process's own
// loop, so the call is made without waiting and the loop runs until its answer is back.
std::string callBridge(GDBusConnection* bus, const char* path, const char* interface,
                       const char* method) {
  Answer answer;
  g_dbus_connection_call(bus, tools().bridgeName.c_str(), path, interface, method, nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kAnswerMs, nullptr, &answered, &answer);
  while (!answer.done) g_main_context_iteration(nullptr, TRUE);
  return answer.error;
}

// The attached tool ends, and the bridge has heard it: the bus tells everyone who watches a name
// that it went before it answers that the name has no owner, and the bridge answers a ping only
// after what the bus sent it earlier.
void detachTool() {
  Tools& t = tools();
  if (t.attached == nullptr) return;
  const std::string name = g_dbus_connection_get_unique_name(t.attached);
  g_dbus_connection_close_sync(t.attached, nullptr, nullptr);
  g_object_unref(t.attached);
  t.attached = nullptr;
  GDBusConnection* probe = connectTo(t.busAddress);
  if (probe == nullptr) return;
  const gint64 deadline = g_get_monotonic_time() + kAnswerMs * G_TIME_SPAN_MILLISECOND;
  bool owned = true;
  while (owned && g_get_monotonic_time() < deadline) {
    GVariant* reply =
        callDaemon(probe, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "NameHasOwner", g_variant_new("(s)", name.c_str()), "(b)");
    if (reply == nullptr) break;
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    owned = has != FALSE;
  }
  callBridge(probe, "/", "org.freedesktop.DBus.Peer", "Ping");
  g_object_unref(probe);
}

// The bridge (at-spi2-atk) lists the objects it holds in a cache, each watched so that it leaves
// the list when freed. When an object's widget is destroyed the bridge stops watching it and drops
// it from the list at once, but keeps the id it gave it. Had the widget just been shown again (put
// into a container, made a stack's visible page), the bridge's queue of what to list still holds
// it, and its next idle turn lists it again: the id is there, so no new watch is set, and once the
// object is freed the list holds freed memory. The next assistive tool that reads the list (a
// screen reader, an on-screen keyboard) logs `g_object_ref: assertion 'G_IS_OBJECT (object)'
// failed` or crashes, whenever that is. Watching for the relisting itself catches the fault at the
// step that causes it, not at the later read that may or may not come.
constexpr const char* kBridgeIdKey = "spi-dbus-id";  // the bridge's own data key for its ids

// Where an object's widget went while the bridge listed it: the case, and the calls that led
// there, named only if the object is listed again.
struct Destroyed {
  std::string testCase;
  std::vector<void*> calls;
};

struct Relisting {
  std::map<GObject*, Destroyed>
      unwatched;  // objects whose widget went while the bridge listed them
  std::vector<std::string> relisted;
};

Relisting& relisting() {
  static Relisting state;
  return state;
}

std::string currentCase() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test == nullptr ? std::string("between cases")
                         : std::string(test->test_suite_name()) + "." + test->name();
}

void forgetUnwatched(gpointer, GObject* gone) { relisting().unwatched.erase(gone); }

gboolean noteDefunct(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 3) return TRUE;
  auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (!g_value_get_boolean(&values[2]) ||
      g_strcmp0(g_value_get_string(&values[1]), "defunct") != 0 ||
      g_object_get_data(object, kBridgeIdKey) == nullptr) {
    return TRUE;
  }
  Destroyed destroyed{currentCase(), std::vector<void*>(24)};
  destroyed.calls.resize(static_cast<std::size_t>(
      backtrace(destroyed.calls.data(), static_cast<int>(destroyed.calls.size()))));
  const auto [entry, added] = relisting().unwatched.emplace(object, std::move(destroyed));
  if (added) g_object_weak_ref(object, &forgetUnwatched, nullptr);
  return TRUE;
}

void noteListed(GObject*, gpointer added, gpointer) {
  auto* object = static_cast<GObject*>(added);
  const auto found = relisting().unwatched.find(object);
  if (found == relisting().unwatched.end()) return;
  const gchar* name = atk_object_get_name(ATK_OBJECT(object));
  std::string text = std::string(G_OBJECT_TYPE_NAME(object)) + " (" +
                     atk_role_get_name(atk_object_get_role(ATK_OBJECT(object))) +
                     (name != nullptr && *name != '\0' ? std::string(" \"") + name + "\"" : "") +
                     "), destroyed in " + found->second.testCase + " by:";
  const std::vector<void*>& calls = found->second.calls;
  char** names = backtrace_symbols(calls.data(), static_cast<int>(calls.size()));
  for (std::size_t i = 0; names != nullptr && i < calls.size(); ++i) {
    text += std::string("\n    ") + names[i];
  }
  free(names);  // NOLINT: backtrace_symbols' own allocation
  relisting().relisted.push_back(std::move(text));
}

// Fails naming every object relisted since the last look.
::testing::AssertionResult takeRelisted() {
  std::vector<std::string> relisted = std::move(relisting().relisted);
  relisting().relisted.clear();
  if (relisted.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure()
                 << "the accessibility bridge lists again, unwatched, objects whose widget was "
                    "destroyed right after it was shown; it reads them once they are freed:";
  for (const std::string& object : relisted) failure << "\n  " << object;
  return failure;
}

}  // namespace

void watchAccessibilityRelisting() {
  static const bool hooked = [] {
    g_signal_add_emission_hook(g_signal_lookup("state-change", ATK_TYPE_OBJECT), 0, &noteDefunct,
                               nullptr, nullptr);
    return true;
  }();
  (void)hooked;
  // The bridge makes its list once an assistive tool first listens; until then there is nothing
  // to watch.
  static GObject* watched = nullptr;
  auto** cache = static_cast<GObject**>(dlsym(RTLD_DEFAULT, "spi_global_cache"));
  if (cache == nullptr || *cache == nullptr || *cache == watched) return;
  watched = *cache;
  g_signal_connect(watched, "object-added", G_CALLBACK(&noteListed), nullptr);
}

::testing::AssertionResult readAccessibilityTree() {
  Tools& t = tools();
  if (t.busAddress.empty()) return ::testing::AssertionSuccess();
  if (!attachTool()) {
    return ::testing::AssertionFailure()
           << "no assistive tool could attach to the accessibility bus";
  }
  if (t.bridgeName.empty()) {
    return ::testing::AssertionFailure()
           << "the accessibility bus runs but this process's bridge is not on it";
  }
  watchAccessibilityRelisting();
  // Found before the read, an object relisted is named here; the read itself would meet it freed
  // and end the run with no name.
  if (auto relisted = takeRelisted(); !relisted) return relisted;
  const std::string error =
      callBridge(t.attached, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems");
  if (t.comeAndGo) detachTool();
  if (!error.empty()) {
    return ::testing::AssertionFailure() << "the accessibility bridge did not answer: " << error;
  }
  return takeRelisted();
}

ToolsComeAndGo::ToolsComeAndGo() {
  tools().comeAndGo = true;
  detachTool();
}

ToolsComeAndGo::~ToolsComeAndGo() { tools().comeAndGo = false; }

}  // namespace morvane::testing
