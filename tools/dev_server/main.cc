// dev_server: the fake server with the demo business, for running the terminal on one machine.
//   dev_server [--port N] [--products N] [--wallet-polls N] [--state FILE] [--log-bodies] [--quiet]
// --state keeps in FILE the signed-in terminals' tokens and what the terminals sent (the spa's
// walk-ins and steps, catalog changes), so that a restarted server goes on where it was;
// --log-bodies adds each request's body to the log, its PINs and tokens masked.
#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_display.h"
#include "tools/dev_server/dev_server.h"

namespace {

gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

int usage() {
  std::fprintf(stderr,
               "usage: dev_server [--port N] [--products N] [--wallet-polls N] [--state FILE] "
               "[--log-bodies] [--quiet]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using morvane::dev::DemoBusiness;
  morvane::dev::DevServer::Options options;
  options.port = 3200;
  options.verbose = true;
  options.cablePing = std::chrono::seconds(3);
  morvane::dev::DemoOptions demo;
  // The number after a flag, within [low, high]; none when it is missing or out of range.
  auto number = [&](int& i, long low, long high) -> std::optional<int> {
    if (i + 1 >= argc) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(argv[++i], &end, 10);
    if (end == argv[i] || *end != '\0' || value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0) {
      const auto port = number(i, 0, 65535);
      if (!port) return usage();
      options.port = *port;
    } else if (std::strcmp(argv[i], "--products") == 0) {
      const auto count = number(i, 1, 1000000);
      if (!count) return usage();
      demo.products = *count;
    } else if (std::strcmp(argv[i], "--wallet-polls") == 0) {
      const auto polls = number(i, 0, 1000);
      if (!polls) return usage();
      demo.walletPolls = *polls;
    } else if (std::strcmp(argv[i], "--state") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage();
      options.stateFile = argv[++i];
    } else if (std::strcmp(argv[i], "--log-bodies") == 0) {
      options.logBodies = true;
    } else if (std::strcmp(argv[i], "--quiet") == 0) {
      options.verbose = false;
    } else {
      return usage();
    }
  }

  // Ids made while this server runs carry its start time, so that none repeats one a terminal
  // stored from an earlier run (a new message would overwrite an old one with the same id).
  options.idStamp = std::to_string(static_cast<long long>(g_get_real_time()));  // microseconds
  morvane::dev::DevServer server(options);
  // The world holds the state of chat, delivery and the rest for as long as the server serves.
  const morvane::dev::DemoWorld world = morvane::dev::installDemoBusiness(server, demo);
  try {
    server.start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dev_server: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "dev_server: serving %s at %s (activation code %s; staff PINs %s owner, %s "
               "cashier, %s waiter)\n",
               std::string(DemoBusiness::kName).c_str(), server.apiUrl().c_str(),
               std::string(DemoBusiness::kActivationCode).c_str(),
               std::string(DemoBusiness::kOwnerPin).c_str(),
               std::string(DemoBusiness::kCashierPin).c_str(),
               std::string(DemoBusiness::kWaiterPin).c_str());

  const morvane::dev::DemoDisplayTimer display(server, std::chrono::milliseconds(2500));

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
