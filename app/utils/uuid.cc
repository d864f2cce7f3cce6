#include "app/utils/uuid.h"

#include <glib.h>

namespace morvane {

std::string newUuidV4() {
  gchar* raw = g_uuid_string_random();
  std::string id(raw);
  g_free(raw);
  return id;
}

}  // namespace morvane
