#include "app/utils/uuid.h"

#include <glib.h>

#include <cstdint>

namespace morvane {

std::string newUuidV4() {
  // The same 122 random bits as g_uuid_string_random, written out without a format string: a
  // sale makes about twenty ids on its commit path.
  std::uint8_t bytes[16];
  for (int word = 0; word < 4; ++word) {
    const guint32 r = g_random_int();
    for (int b = 0; b < 4; ++b) bytes[4 * word + b] = static_cast<std::uint8_t>(r >> (8 * b));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(36, '-');
  std::size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;  // the dashes stay
    id[at++] = kHex[bytes[i] >> 4];
    id[at++] = kHex[bytes[i] & 0x0f];
  }
  return id;
}

}  // namespace morvane
