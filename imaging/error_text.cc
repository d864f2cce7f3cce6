/*
 * Cuts a message to fit the caller's buffer: with a size of 10, nine bytes and the terminator are
 * written.
 */
#include "imaging/error_text.h"

#include <algorithm>
#include <cstring>

namespace morvane {

int failWith(const std::string& text, char* error, std::size_t size) {
  if (error != nullptr && size > 0) {
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(error, text.data(), length);
    error[length] = '\0';
  }
  return -1;
}

}  // namespace morvane
