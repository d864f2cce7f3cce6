/*
 * These tests check how network state becomes the app's online flag, from both ends. The first
 * group feeds scripted reports through the providers and checks the flag, the loading and error
 * states and the end of listening. The other two run GioConnectivity on real GIO monitors, one
 * driven by route changes and one by a mock NetworkManager on a private bus. Reports arrive
 * through the main loop, so the tests pump it until the expected report is there. The mock bus has
 * to be up before the monitor that uses it is made.
 */
#include "app/services/platform/connectivity.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "tests/support/fake_connectivity.h"
#include "tests/support/route_monitor.h"

namespace morvane {
namespace {

using testing::FakeConnectivity;
using Kinds = Connectivity::Report;

class ConnectivityProvidersTest : public ::testing::Test {
 protected:
  // Puts the fake in place of the real monitor and keeps a pointer to it, so a test can send
  // reports through it. Call it before the first read of a provider, so that the fake is the
  // monitor listened to. The cast is there because the provider's value is the base type.
  void use(std::shared_ptr<FakeConnectivity> monitor) {
    fake = monitor;
    container.overrideWithValue(connectivityMonitorProvider,
                                std::static_pointer_cast<Connectivity>(monitor));
  }
  bool online() { return container.read(isOnlineProvider)->state(); }

  std::shared_ptr<FakeConnectivity> fake;
  ProviderContainer container;
};

TEST_F(ConnectivityProvidersTest, OfflineUntilTheFirstReportThenFollowsEveryReport) {
  use(std::make_shared<FakeConnectivity>());
  std::vector<bool> seen;
  auto subscription =
      container.read(isOnlineProvider)->listen([&](bool up) { seen.push_back(up); });
  EXPECT_FALSE(online());
  // Until the first report the two providers differ: this one says loading, while the plain flag
  // already reads false.
  EXPECT_TRUE(container.read(connectivityProvider)->state().isLoading);

  struct Step {
    Kinds report;
    bool online;
  };
  // A list reads offline as soon as it holds none, even beside mobile, and online otherwise. The
  // empty list therefore counts as online.
  const Step steps[] = {
      {{ConnectivityKind::wifi}, true},
      {{ConnectivityKind::none}, false},
      {{ConnectivityKind::ethernet, ConnectivityKind::vpn}, true},
      {{ConnectivityKind::mobile, ConnectivityKind::none}, false},
      {{}, true},  // no "none" in the list
      {{ConnectivityKind::other}, true},
  };
  for (const auto& step : steps) {
    fake->report(step.report);
    EXPECT_EQ(online(), step.online);
    EXPECT_EQ(container.read(connectivityProvider)->state().value, step.online);
  }
  // Re-evaluated on every report, the same flag included.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true, true}));
}

TEST_F(ConnectivityProvidersTest, AnErrorOfTheMonitorReadsOffline) {
  use(std::make_shared<FakeConnectivity>());
  // This read starts the chain, so that the report on the next line finds a listener.
  container.read(isOnlineProvider);
  fake->report({ConnectivityKind::wifi});
  ASSERT_TRUE(online());
  fake->fail("NetworkManager went away");
  EXPECT_FALSE(online());
  EXPECT_TRUE(container.read(connectivityProvider)->state().hasError());
  // The error did not end the listening: a later report clears it and the flag is true again.
  fake->report({ConnectivityKind::wifi});
  EXPECT_TRUE(online());
}

TEST_F(ConnectivityProvidersTest, TheFirstReportComesFromTheLoop) {
  // This fake is given its first report up front, but it is delivered by the loop. The flag is
  // therefore still false right after the read and turns true only once the loop is pumped.
  use(std::make_shared<FakeConnectivity>(Kinds{ConnectivityKind::ethernet}));
  EXPECT_FALSE(online());
  ASSERT_TRUE(pumpUntil([&] { return online(); }));
}

TEST_F(ConnectivityProvidersTest, DisposingTheContainerStopsListening) {
  use(std::make_shared<FakeConnectivity>());
  container.read(isOnlineProvider);
  // One read of the flag puts one listener on the monitor, and disposing the container has to
  // remove it.
  EXPECT_EQ(fake->listenerCount(), 1u);
  container.dispose();
  EXPECT_EQ(fake->listenerCount(), 0u);
  fake->report({ConnectivityKind::wifi});  // nobody left to tell
}

// A real monitor that tells a change only as GIO's netlink monitor does.
class GioBaseMonitorTest : public ::testing::Test {
 protected:
  // Counts the notify::connectivity signals next to the code under test. The plus sign turns the
  // lambda into a plain function pointer, which G_CALLBACK needs. The handler writes through a
  // pointer to a fixture field, so TearDown has to disconnect it before the fixture is gone.
  void SetUp() override {
    connectivityNotified = g_signal_connect(
        monitor(), "notify::connectivity",
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
        &connectivityNotes);
  }
  void TearDown() override { g_signal_handler_disconnect(monitor(), connectivityNotified); }
  GNetworkMonitor* monitor() const { return routes.monitor(); }
  void route(bool present) { routes.route(present); }

  testing::RouteMonitor routes;
  unsigned long connectivityNotified = 0;
  int connectivityNotes = 0;
};

TEST_F(GioBaseMonitorTest, TheDefaultRouteGoingAndComingIsHeardOnceEach) {
  GioConnectivity connectivity(monitor());
  std::vector<Kinds> reports;
  auto subscription = connectivity.listen([&](const Kinds& kinds) { reports.push_back(kinds); });
  // Waits for the starting report first, so that the counts 2 and 3 below belong to the route
  // changes alone.
  ASSERT_TRUE(pumpUntil([&] { return reports.size() == 1; }));
  EXPECT_EQ(reports.back(), Kinds{ConnectivityKind::other});

  route(false);
  ASSERT_TRUE(pumpUntil([&] { return reports.size() == 2; }));
  EXPECT_EQ(reports.back(), Kinds{ConnectivityKind::none});
  route(true);
  ASSERT_TRUE(pumpUntil([&] { return reports.size() == 3; }));
  EXPECT_EQ(reports.back(), Kinds{ConnectivityKind::other});
  // Every signal of both changes delivered: no second report of either.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(reports.size(), 3u);
  EXPECT_EQ(connectivityNotes, 0);  // what listening to `connectivity` alone never heard
}

// GIO's NetworkManager monitor, against a mock NetworkManager on a private bus that stands in for
// the system bus.
class GioConnectivityTest : public ::testing::Test {
 protected:
  // Builds the setup in a fixed order: the private bus, its address in the environment, the mock
  // on that bus, a connection to control it, and last the shared system-bus connection. Each step
  // needs the one before. The skip leaves every pointer null, which TearDown allows for.
  void SetUp() override {
    if (!g_file_test("/usr/bin/python3", G_FILE_TEST_IS_EXECUTABLE) ||
        !runs({"/usr/bin/python3", "-c", "import dbusmock"})) {
      GTEST_SKIP() << "python3-dbusmock is not installed (scripts/install-deps installs it)";
    }
    GError* error = nullptr;
    // The daemon writes its address to file descriptor 1, the pipe read below. With --nofork it
    // stays the direct child, so ending this process in TearDown ends the bus itself.
    bus = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session",
                           "--nofork", "--print-address=1", nullptr);
    ASSERT_NE(bus, nullptr) << error->message;
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus));
    // Blocks until the daemon has printed its line, which means the address is known before
    // anything tries to connect. The result is null if the output ends first.
    gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    ASSERT_NE(line, nullptr);
    // g_strstrip trims in place and returns the same buffer, so the text is copied into the string
    // before the buffer is freed.
    address = g_strstrip(line);
    g_free(line);
    // Read by GIO when it first opens the system bus, which nothing in this process has done.
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(launcher, "DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);
    mock = g_subprocess_launcher_spawn(launcher, &error, "/usr/bin/python3", "-m", "dbusmock",
                                       "--system", "--template", "networkmanager", nullptr);
    g_object_unref(launcher);
    ASSERT_NE(mock, nullptr) << error->message;

    // A connection of the test's own, separate from the shared one that GIO's monitor uses. It
    // serves to ask for the mock's name and to send it commands.
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(connection, nullptr) << error->message;
    // Spawning returns before the mock has claimed its name on the bus. Without this wait the
    // monitor could start with no NetworkManager to talk to.
    ASSERT_TRUE(pumpUntil([&] { return networkManagerIsUp(); }, 10000));
    // GIO's monitor shares the process's system-bus connection, which by default raises
    // SIGTERM when its bus goes away; this bus goes away at the end of the test.
    systemBus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    ASSERT_NE(systemBus, nullptr) << error->message;
    g_dbus_connection_set_exit_on_close(systemBus, FALSE);
  }

  // Also runs after a skip or a failed assertion in SetUp, so anything may still be null. The mock
  // is ended before the bus it is connected to, and each process is waited for so that none is
  // left behind.
  void TearDown() override {
    if (systemBus != nullptr) g_object_unref(systemBus);
    if (connection != nullptr) g_object_unref(connection);
    for (GSubprocess* process : {mock, bus}) {
      if (process == nullptr) continue;
      g_subprocess_force_exit(process);
      g_subprocess_wait(process, nullptr, nullptr);
      g_object_unref(process);
    }
    g_unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // True only if the program could be started and exited with 0. The list is taken by value
  // because GLib needs a null entry at its end, and the status is looked at only after a
  // successful start.
  static bool runs(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    gint status = 1;
    return g_spawn_sync(
               nullptr, const_cast<gchar**>(argv.data()), nullptr,
               static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
               nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
  }

  // The bus daemon answers this question itself, so it works while the mock is still starting. A
  // failed call counts as not yet up, and the caller's pumpUntil asks again. The result needs a
  // gboolean, which is an int, because that is what g_variant_get writes for "b".
  bool networkManagerIsUp() {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.NetworkManager"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  // Uses the mock's control interface to change the state that it reports as NetworkManager. A
  // failed assertion leaves only this method, so the test goes on to its next wait, which then has
  // no change to see.
  void setConnectivity(guint32 state) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
        "org.freedesktop.DBus.Mock", "SetConnectivity", g_variant_new("(u)", state), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_NE(reply, nullptr) << error->message;
    g_variant_unref(reply);
  }

  // GIO's NetworkManager-backed monitor, made directly so the test does not depend on which
  // monitor GIO would pick by default.
  static GNetworkMonitor* networkManagerMonitor() {
    // Registers GIO's extension points and built-in implementations without creating the
    // process's default monitor, which would stay bound to this test's short-lived bus.
    g_tls_backend_get_default();
    GIOExtensionPoint* point = g_io_extension_point_lookup(G_NETWORK_MONITOR_EXTENSION_POINT_NAME);
    GIOExtension* extension = g_io_extension_point_get_extension_by_name(point, "networkmanager");
    // Null when this GIO has no such monitor, and g_initable_new also returns null when the
    // monitor fails to start. The caller checks for both at once and owns the reference it gets.
    if (extension == nullptr) return nullptr;
    return G_NETWORK_MONITOR(
        g_initable_new(g_io_extension_get_type(extension), nullptr, nullptr, nullptr));
  }

  GSubprocess* bus = nullptr;
  GSubprocess* mock = nullptr;
  GDBusConnection* connection = nullptr;
  GDBusConnection* systemBus = nullptr;
  std::string address;
};

TEST_F(GioConnectivityTest, FollowsNetworkManagersConnectivity) {
  // Values of NetworkManager's own connectivity state, sent to the mock as an unsigned number.
  constexpr guint32 kNone = 1;
  constexpr guint32 kLimited = 3;
  constexpr guint32 kFull = 4;
  GNetworkMonitor* monitor = networkManagerMonitor();
  ASSERT_NE(monitor, nullptr) << "GIO's NetworkManager monitor did not start on the mock";
  GioConnectivity connectivity(monitor);
  // Drops the test's reference at once, so from here on the monitor lives only through the
  // reference that GioConnectivity holds.
  g_object_unref(monitor);

  std::vector<Kinds> reports;
  auto subscription = connectivity.listen([&](const Kinds& kinds) { reports.push_back(kinds); });
  EXPECT_TRUE(reports.empty());  // the first report comes from the loop
  ASSERT_TRUE(pumpUntil([&] { return reports.size() == 1; }));
  EXPECT_EQ(reports.back(), Kinds{ConnectivityKind::other});

  setConnectivity(kNone);
  // Waits for the latest report to match, not for a count, so a repeated report does no harm.
  // Calling back() is valid because the first report has already arrived.
  ASSERT_TRUE(pumpUntil([&] { return reports.back() == Kinds{ConnectivityKind::none}; }));
  setConnectivity(kLimited);  // a network without internet is still a network
  ASSERT_TRUE(pumpUntil([&] { return reports.back() == Kinds{ConnectivityKind::other}; }));
  // Limited and full both read as other. Going back to none in between makes the last wait depend
  // on a new report; otherwise the one for limited would already satisfy it.
  setConnectivity(kNone);
  ASSERT_TRUE(pumpUntil([&] { return reports.back() == Kinds{ConnectivityKind::none}; }));
  setConnectivity(kFull);
  ASSERT_TRUE(pumpUntil([&] { return reports.back() == Kinds{ConnectivityKind::other}; }));
}

}  // namespace
}  // namespace morvane
