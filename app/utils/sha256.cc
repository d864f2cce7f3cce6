/*
 * Hashes a text through a GLib checksum that lives only for the call.
 */
#include "app/utils/sha256.h"

#include <glib.h>

namespace morvane {

std::string sha256Hex(std::string_view text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  // Copied here because the checksum owns the returned characters.
  std::string hex = g_checksum_get_string(checksum);  // lower-case hexadecimal
  g_checksum_free(checksum);
  return hex;
}

}  // namespace morvane
