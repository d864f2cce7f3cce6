// Drives one plugin through its method channel, as the app would: a view whose registry hands the
// plugin its registrar, and calls that wait for the answer on the main loop.
#ifndef MORVANE_TESTS_PLUGINS_PLUGIN_FIXTURE_H_
#define MORVANE_TESTS_PLUGINS_PLUGIN_FIXTURE_H_

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "morvane_engine/morvane_engine.h"

namespace morvane::testing {

struct ChannelAnswer {
  bool answered = false;
  MeMethodResultKind kind = ME_METHOD_RESULT_ERROR;
  nlohmann::json result;  // the result, or an error's details
  std::string code;
  std::string message;
  bool ok() const { return answered && kind == ME_METHOD_RESULT_SUCCESS; }
};

// The size in bytes of the file at `path`, or -1 when there is none.
gint64 fileSize(const std::string& path);

class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers a plugin the way the runner does.
  void registerPlugin(const char* name, void (*registerWith)(MePluginRegistrar*));
  // Starts a call; the answer fills in later.
  void start(ChannelAnswer* answer, const char* channel, const char* method,
             const nlohmann::json& args = nlohmann::json::object());
  // Calls and waits for the answer.
  ChannelAnswer call(const char* channel, const char* method,
                     const nlohmann::json& args = nlohmann::json::object(), int timeoutMs = 15000);

  GtkWidget* window = nullptr;  // holds the view, never shown
  MeView* view = nullptr;
  MeMessenger* messenger = nullptr;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_PLUGINS_PLUGIN_FIXTURE_H_
