// Random identifiers for rows created on this terminal.
#ifndef MORVANE_APP_UTILS_UUID_H_
#define MORVANE_APP_UTILS_UUID_H_

#include <string>

namespace morvane {

// A new random (version 4) UUID in its lower-case 36-character text form.
std::string newUuidV4();

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_UUID_H_
