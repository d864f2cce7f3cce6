// Named method channels between the app and the native plugins.
//
// A channel is a name; a call carries a method name and its arguments as JSON text and is answered
// exactly once with a JSON result, an error (code, message, JSON details) or "not implemented".
// Answers always reach the caller later on the caller's main context, never inside the invoke call,
// so a caller can never be re-entered while it is still setting up.
//
// GLib only: the app's business core includes this header without any GTK.
#ifndef MORVANE_ENGINE_ME_MESSENGER_H_
#define MORVANE_ENGINE_ME_MESSENGER_H_

#include <glib-object.h>

G_BEGIN_DECLS

#define ME_TYPE_MESSENGER (me_messenger_get_type())
G_DECLARE_FINAL_TYPE(MeMessenger, me_messenger, ME, MESSENGER, GObject)

typedef struct _MeMethodCall MeMethodCall;

typedef void (*MeMethodCallHandler)(MeMethodCall* call, gpointer user_data);

// Outcome of a call as seen by the caller.
typedef enum {
  ME_METHOD_RESULT_SUCCESS = 0,
  ME_METHOD_RESULT_ERROR = 1,
  ME_METHOD_RESULT_NOT_IMPLEMENTED = 2,
} MeMethodResultKind;

// `result_json` holds the result on success and the error details (or NULL) on error.
typedef void (*MeMethodResultCallback)(MeMethodResultKind kind, const gchar* result_json,
                                       const gchar* error_code, const gchar* error_message,
                                       gpointer user_data);

MeMessenger* me_messenger_new(void);

// Installs (or with a NULL handler removes) the handler of one channel. The previous handler's
// user data is released with its destroy notify.
void me_messenger_set_method_handler(MeMessenger* messenger, const gchar* channel,
                                     MeMethodCallHandler handler, gpointer user_data,
                                     GDestroyNotify destroy_notify);

gboolean me_messenger_has_handler(MeMessenger* messenger, const gchar* channel);

// Sends one call. `args_json` may be NULL (no arguments, sent as "null"). The callback runs once,
// on the thread-default main context of the caller at the time of the call.
void me_messenger_invoke(MeMessenger* messenger, const gchar* channel, const gchar* method,
                         const gchar* args_json, MeMethodResultCallback callback,
                         gpointer user_data);

const gchar* me_method_call_get_channel(MeMethodCall* call);
const gchar* me_method_call_get_method(MeMethodCall* call);
// The arguments as JSON text; "null" when the caller gave none.
const gchar* me_method_call_get_arguments(MeMethodCall* call);

// A handler keeps the call alive past its return (to answer from a worker or a later callback)
// by taking a reference. Answers may be given from any thread; only the first one counts.
MeMethodCall* me_method_call_ref(MeMethodCall* call);
void me_method_call_unref(MeMethodCall* call);

void me_method_call_respond_success(MeMethodCall* call, const gchar* result_json);
void me_method_call_respond_error(MeMethodCall* call, const gchar* code, const gchar* message,
                                  const gchar* details_json);
void me_method_call_respond_not_implemented(MeMethodCall* call);

G_END_DECLS

#endif  // MORVANE_ENGINE_ME_MESSENGER_H_
