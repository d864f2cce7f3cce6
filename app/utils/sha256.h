// SHA-256 digests as the chain and the order transfer write them.
#ifndef MORVANE_APP_UTILS_SHA256_H_
#define MORVANE_APP_UTILS_SHA256_H_

#include <string>
#include <string_view>

namespace morvane {

// The SHA-256 digest of the bytes of `text` in lower-case hexadecimal (64 characters).
std::string sha256Hex(std::string_view text);

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_SHA256_H_
