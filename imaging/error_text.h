// Writing a failure's sentence into the caller's buffer, for the C interface.
#ifndef MORVANE_IMAGING_ERROR_TEXT_H_
#define MORVANE_IMAGING_ERROR_TEXT_H_

#include <cstddef>
#include <string>

namespace morvane {

// Copies `text` into `error` (at most `size` bytes with its end); returns -1 for the caller to
// hand on.
int failWith(const std::string& text, char* error, std::size_t size);

}  // namespace morvane

#endif  // MORVANE_IMAGING_ERROR_TEXT_H_
