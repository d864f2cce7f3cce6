// Awaiting GIO's asynchronous calls (the *_async / *_finish pairs) from a coroutine.
#ifndef MORVANE_APP_CORE_GIO_ASYNC_H_
#define MORVANE_APP_CORE_GIO_ASYNC_H_

#include <gio/gio.h>

#include <coroutine>
#include <functional>
#include <utility>

namespace morvane {

// Starts a GIO call with its ready-callback and resumes the awaiting coroutine with the
// GAsyncResult, which stays valid while the awaiter lives (pass it to the matching *_finish).
// GCC 12 destroys a braced temporary awaiter twice: always co_await a named local.
//
//   GioAsync call([&](GAsyncReadyCallback cb, gpointer data) {
//     g_input_stream_read_bytes_async(in, size, G_PRIORITY_DEFAULT, cancellable, cb, data);
//   });
//   GAsyncResult* result = co_await call;
class GioAsync {
 public:
  using Start = std::function<void(GAsyncReadyCallback, gpointer)>;
  explicit GioAsync(Start start) : start_(std::move(start)) {}
  ~GioAsync() {
    if (result_ != nullptr) g_object_unref(result_);
  }
  GioAsync(const GioAsync&) = delete;
  GioAsync& operator=(const GioAsync&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    start_(&GioAsync::ready, this);
  }
  GAsyncResult* await_resume() const noexcept { return result_; }

 private:
  static void ready(GObject*, GAsyncResult* result, gpointer self) {
    auto* call = static_cast<GioAsync*>(self);
    call->result_ = G_ASYNC_RESULT(g_object_ref(result));
    call->handle_.resume();
  }

  Start start_;
  std::coroutine_handle<> handle_;
  GAsyncResult* result_ = nullptr;
};

// Owns one GError and frees it.
struct GErrorHolder {
  GError* error = nullptr;
  GErrorHolder() = default;
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  ~GErrorHolder() { g_clear_error(&error); }
  GError** out() {
    g_clear_error(&error);
    return &error;
  }
  explicit operator bool() const { return error != nullptr; }
  GError* operator->() const { return error; }
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_GIO_ASYNC_H_
