// The raw byte stream a receipt printer receives.
#ifndef MORVANE_APP_PRINTING_PRINT_BYTES_H_
#define MORVANE_APP_PRINTING_PRINT_BYTES_H_

#include <cstdint>
#include <vector>

namespace morvane {

using PrintBytes = std::vector<std::uint8_t>;

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_PRINT_BYTES_H_
