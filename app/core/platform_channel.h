// The app's side of a named method channel to a native plugin.
#ifndef MORVANE_APP_CORE_PLATFORM_CHANNEL_H_
#define MORVANE_APP_CORE_PLATFORM_CHANNEL_H_

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/task.h"

typedef struct _MeMessenger MeMessenger;

namespace morvane {

// A channel answered with an error, or nothing handles the method ("not-implemented").
class PlatformException : public std::runtime_error {
 public:
  PlatformException(std::string code, const std::string& message,
                    nlohmann::json details = nullptr)
      : std::runtime_error(message), code_(std::move(code)), details_(std::move(details)) {}
  const std::string& code() const { return code_; }
  const nlohmann::json& details() const { return details_; }

 private:
  std::string code_;
  nlohmann::json details_;
};

class PlatformChannel {
 public:
  // The messenger is referenced for the channel's life.
  PlatformChannel(MeMessenger* messenger, std::string name);
  ~PlatformChannel();
  PlatformChannel(const PlatformChannel&) = delete;
  PlatformChannel& operator=(const PlatformChannel&) = delete;

  const std::string& name() const { return name_; }

  // Throws PlatformException when the plugin answers with an error or does not know the method.
  // Not itself a coroutine: GCC 12 cannot keep a string-literal temporary alive across a co_await
  // in the caller when the callee coroutine takes a std::string, so the copy is made here.
  Task<nlohmann::json> invoke(std::string_view method, nlohmann::json arguments = nullptr);

 private:
  static Task<nlohmann::json> call(MeMessenger* messenger, std::string channel, std::string method,
                                   std::string arguments);
  MeMessenger* messenger_;
  std::string name_;
};

// The messenger of the running engine view, set once by the app's entry point.
void setPlatformMessenger(MeMessenger* messenger);
MeMessenger* platformMessenger();

}  // namespace morvane

#endif  // MORVANE_APP_CORE_PLATFORM_CHANNEL_H_
