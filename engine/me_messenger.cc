/*
 * Routes named method calls to the handler registered for a channel and brings one answer back to
 * the caller. me_messenger_invoke packs the request into a reference-counted call, hands it to the
 * handler on the calling thread and drops its own reference. The respond functions all end in
 * post_answer, which queues the result on the main context the caller had when it invoked, so the
 * callback runs from that context's loop and not inside the respond call. A call is answered once:
 * later answers are dropped, and a call freed unanswered answers itself with an error.
 */
#include "morvane_engine/me_messenger.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Handler {
  MeMethodCallHandler fn = nullptr;
  gpointer user_data = nullptr;
  GDestroyNotify destroy = nullptr;

  // The destroy notify runs before the fields are cleared because it needs user_data. Clearing
  // destroy afterwards makes a second release do nothing.
  void release() {
    if (destroy != nullptr) destroy(user_data);
    fn = nullptr;
    user_data = nullptr;
    destroy = nullptr;
  }
};

}  // namespace

struct _MeMessenger {
  GObject parent_instance;
  std::map<std::string, Handler>* handlers;
};

G_DEFINE_TYPE(MeMessenger, me_messenger, G_TYPE_OBJECT)

struct _MeMethodCall {
  // The first reference belongs to me_messenger_invoke, which drops it when the handler returns. A
  // handler that answers later must take its own.
  std::atomic<int> ref_count{1};
  std::atomic<bool> answered{false};
  std::string channel;
  std::string method;
  std::string arguments;
  MeMethodResultCallback callback = nullptr;
  gpointer user_data = nullptr;
  // A counted reference, given back when the call is freed.
  GMainContext* caller_context = nullptr;
};

namespace {

// Holds copies of the texts, since the call may be gone before the idle source delivers them.
// has_result keeps a missing result apart from an empty one.
struct Answer {
  MeMethodResultCallback callback;
  gpointer user_data;
  MeMethodResultKind kind;
  std::string result;
  bool has_result;
  std::string code;
  std::string message;
};

gboolean deliver_answer(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  if (answer->callback != nullptr) {
    answer->callback(answer->kind, answer->has_result ? answer->result.c_str() : nullptr,
                     answer->kind == ME_METHOD_RESULT_ERROR ? answer->code.c_str() : nullptr,
                     answer->kind == ME_METHOD_RESULT_ERROR ? answer->message.c_str() : nullptr,
                     answer->user_data);
  }
  delete answer;
  return G_SOURCE_REMOVE;
}

void post_answer(MeMethodCall* call, MeMethodResultKind kind, const gchar* result,
                 const gchar* code, const gchar* message) {
  // The atomic exchange lets exactly one answer through, even when two threads respond at the same
  // moment.
  if (call->answered.exchange(true)) {
    g_warning("method call %s.%s answered twice; the second answer is dropped",
              call->channel.c_str(), call->method.c_str());
    return;
  }
  auto* answer = new Answer{call->callback,
                            call->user_data,
                            kind,
                            result != nullptr ? result : "",
                            result != nullptr,
                            code != nullptr ? code : "",
                            message != nullptr ? message : ""};
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, deliver_answer, answer, nullptr);
  // Attached to the caller's context rather than the default one, so the callback runs on the
  // thread that iterates it.
  g_source_attach(source, call->caller_context);
  g_source_unref(source);
}

void me_messenger_dispose(GObject* object) {
  auto* self = ME_MESSENGER(object);
  // Dispose can run more than once; the null pointer marks the handlers as already released.
  if (self->handlers != nullptr) {
    for (auto& [name, handler] : *self->handlers) handler.release();
    delete self->handlers;
    self->handlers = nullptr;
  }
  G_OBJECT_CLASS(me_messenger_parent_class)->dispose(object);
}

}  // namespace

static void me_messenger_class_init(MeMessengerClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = me_messenger_dispose;
}

static void me_messenger_init(MeMessenger* self) {
  self->handlers = new std::map<std::string, Handler>();
}

MeMessenger* me_messenger_new(void) {
  return ME_MESSENGER(g_object_new(ME_TYPE_MESSENGER, nullptr));
}

void me_messenger_set_method_handler(MeMessenger* messenger, const gchar* channel,
                                     MeMethodCallHandler handler, gpointer user_data,
                                     GDestroyNotify destroy_notify) {
  g_return_if_fail(ME_IS_MESSENGER(messenger) && channel != nullptr);
  auto& handlers = *messenger->handlers;
  auto it = handlers.find(channel);
  // The old handler's user data is released before the new handler is stored. A null handler only
  // clears the channel.
  if (it != handlers.end()) {
    it->second.release();
    handlers.erase(it);
  }
  if (handler != nullptr) handlers[channel] = Handler{handler, user_data, destroy_notify};
}

gboolean me_messenger_has_handler(MeMessenger* messenger, const gchar* channel) {
  g_return_val_if_fail(ME_IS_MESSENGER(messenger) && channel != nullptr, FALSE);
  return messenger->handlers->count(channel) > 0;
}

void me_messenger_invoke(MeMessenger* messenger, const gchar* channel, const gchar* method,
                         const gchar* args_json, MeMethodResultCallback callback,
                         gpointer user_data) {
  g_return_if_fail(ME_IS_MESSENGER(messenger) && channel != nullptr && method != nullptr);
  auto* call = new MeMethodCall();
  call->channel = channel;
  call->method = method;
  // Missing arguments become the JSON text null, so a handler always gets a string to parse.
  call->arguments = args_json != nullptr ? args_json : "null";
  call->callback = callback;
  call->user_data = user_data;
  call->caller_context = g_main_context_ref_thread_default();

  auto it = messenger->handlers->find(channel);
  if (it == messenger->handlers->end()) {
    me_method_call_respond_not_implemented(call);
  } else {
    it->second.fn(call, it->second.user_data);
  }
  me_method_call_unref(call);
}

const gchar* me_method_call_get_channel(MeMethodCall* call) { return call->channel.c_str(); }
const gchar* me_method_call_get_method(MeMethodCall* call) { return call->method.c_str(); }
const gchar* me_method_call_get_arguments(MeMethodCall* call) { return call->arguments.c_str(); }

MeMethodCall* me_method_call_ref(MeMethodCall* call) {
  call->ref_count.fetch_add(1);
  return call;
}

void me_method_call_unref(MeMethodCall* call) {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  if (call->ref_count.fetch_sub(1) != 1) return;
  if (!call->answered.load()) {
    // A handler that forgets to answer must not leave its caller waiting for ever.
    post_answer(call, ME_METHOD_RESULT_ERROR, nullptr, "no-answer",
                "the handler released the call without answering");
  }
  g_main_context_unref(call->caller_context);
  delete call;
}

void me_method_call_respond_success(MeMethodCall* call, const gchar* result_json) {
  post_answer(call, ME_METHOD_RESULT_SUCCESS, result_json != nullptr ? result_json : "null",
              nullptr, nullptr);
}

void me_method_call_respond_error(MeMethodCall* call, const gchar* code, const gchar* message,
                                  const gchar* details_json) {
  // The details travel in the result slot; without them the callback gets a null result beside the
  // code and message.
  post_answer(call, ME_METHOD_RESULT_ERROR, details_json, code != nullptr ? code : "error",
              message != nullptr ? message : "");
}

void me_method_call_respond_not_implemented(MeMethodCall* call) {
  post_answer(call, ME_METHOD_RESULT_NOT_IMPLEMENTED, nullptr, nullptr, nullptr);
}
