/*
 * Carries a method call to the messenger as JSON text and turns the callback's answer into a
 * coroutine result. invoke copies the method name and serializes the arguments; call keeps a
 * CallAwaiter in its own frame and hands the awaiter's address to the messenger as user data.
 * onAnswer stores the answer there and resumes the coroutine, and await_resume then returns the
 * parsed JSON or throws PlatformException.
 */
#include "app/core/platform_channel.h"

#include <coroutine>
#include <optional>

#include "morvane_engine/me_messenger.h"

namespace morvane {

namespace {

MeMessenger* gMessenger = nullptr;

struct CallAwaiter {
  MeMessenger* messenger;
  std::string channel;
  std::string method;
  std::string arguments;

  std::coroutine_handle<> waiting;
  MeMethodResultKind kind = ME_METHOD_RESULT_ERROR;
  std::optional<std::string> result;
  std::string code;
  std::string message;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    waiting = h;
    // The messenger always answers later, from the main loop, so `this` is still suspended here.
    me_messenger_invoke(messenger, channel.c_str(), method.c_str(), arguments.c_str(),
                        &CallAwaiter::onAnswer, this);
  }
  nlohmann::json await_resume() {
    switch (kind) {
      case ME_METHOD_RESULT_SUCCESS:
        // No result text becomes JSON null. Malformed text does not throw here: it gives a
        // discarded value, for which checks such as is_string() are false.
        return result ? nlohmann::json::parse(*result, nullptr, false) : nlohmann::json();
      case ME_METHOD_RESULT_NOT_IMPLEMENTED:
        throw PlatformException("not-implemented",
                                "no handler for " + channel + "." + method);
      case ME_METHOD_RESULT_ERROR:
      default: {
        nlohmann::json details = result ? nlohmann::json::parse(*result, nullptr, false)
                                        : nlohmann::json();
        throw PlatformException(code, message, details);
      }
    }
  }

  static void onAnswer(MeMethodResultKind kind, const gchar* resultJson, const gchar* errorCode,
                       const gchar* errorMessage, gpointer userData) {
    auto* self = static_cast<CallAwaiter*>(userData);
    self->kind = kind;
    if (resultJson != nullptr) self->result = resultJson;
    if (errorCode != nullptr) self->code = errorCode;
    if (errorMessage != nullptr) self->message = errorMessage;
    // Must stay last: the resumed coroutine may run to its end and free the frame that holds this
    // awaiter.
    self->waiting.resume();
  }
};

}  // namespace

PlatformChannel::PlatformChannel(MeMessenger* messenger, std::string name)
    : messenger_(ME_MESSENGER(g_object_ref(messenger))), name_(std::move(name)) {}

PlatformChannel::~PlatformChannel() { g_object_unref(messenger_); }

Task<nlohmann::json> PlatformChannel::invoke(std::string_view method, nlohmann::json arguments) {
  // The call task carries the messenger without a reference of its own, so this channel or another
  // holder must keep it alive until the task has started.
  return call(messenger_, name_, std::string(method), arguments.dump());
}

Task<nlohmann::json> PlatformChannel::call(MeMessenger* messenger, std::string channel,
                                           std::string method, std::string arguments) {
  // A named awaiter: GCC 12 destroys a braced temporary awaiter with string members twice.
  CallAwaiter awaiter{messenger, std::move(channel), std::move(method), std::move(arguments)};
  co_return co_await awaiter;
}

void setPlatformMessenger(MeMessenger* messenger) {
  // The new reference is taken before the old one is dropped, so setting the same messenger again
  // cannot free it. Null just clears the slot.
  if (messenger != nullptr) g_object_ref(messenger);
  if (gMessenger != nullptr) g_object_unref(gMessenger);
  gMessenger = messenger;
}

MeMessenger* platformMessenger() { return gMessenger; }

}  // namespace morvane
