// Owning pointers to GLib objects and buffers: the reference is dropped when the holder goes, on
// every path out of a function or coroutine, including an early return and a frame destroyed
// while suspended.
#ifndef MORVANE_APP_CORE_GLIB_PTR_H_
#define MORVANE_APP_CORE_GLIB_PTR_H_

#include <gio/gio.h>

#include <memory>

namespace morvane {

template <auto Release>
struct GlibRelease {
  template <typename T>
  void operator()(T* held) const {
    if (held != nullptr) Release(held);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GlibRelease<&g_object_unref>>;
using GUriPtr = std::unique_ptr<GUri, GlibRelease<&g_uri_unref>>;
using GBytesPtr = std::unique_ptr<GBytes, GlibRelease<&g_bytes_unref>>;
using GCharPtr = std::unique_ptr<gchar, GlibRelease<&g_free>>;

}  // namespace morvane

#endif  // MORVANE_APP_CORE_GLIB_PTR_H_
