/*
 * Joins the id, a dot and the first 16 hex digits of a SHA-256 over the dumped body, a newline and
 * the last refusal's unix seconds, if there was one.
 */
#include "app/services/sync/push_key.h"

#include <glib.h>

namespace morvane {

std::string pushKey(std::string_view id, const JsonBody& body,
                    const std::optional<DateTime>& lastRefusedAt) {
  // The replace handler keeps invalid UTF-8 in the body from making dump throw.
  std::string material =
      body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  material += '\n';
  if (lastRefusedAt) material += std::to_string(lastRefusedAt->unixSeconds());
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, material.c_str(),
                                                static_cast<gssize>(material.size()));
  std::string key(id);
  key += '.';
  key.append(digest, 16);
  g_free(digest);
  return key;
}

}  // namespace morvane
