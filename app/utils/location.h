// A route location: "/pos?table_id=T4&table_name=Patio" split into its path and query.
#ifndef MORVANE_APP_UTILS_LOCATION_H_
#define MORVANE_APP_UTILS_LOCATION_H_

#include <map>
#include <string>
#include <string_view>

namespace morvane {

struct Location {
  std::string path;                          // percent-decoded, letter case as given
  std::map<std::string, std::string> query;  // decoded; a repeated key keeps its last value

  static Location parse(std::string_view location);
};

// ASCII lower case; route paths are ASCII and matching ignores letter case.
std::string lowerAscii(std::string_view text);

// Percent-decoding ("%20") of a path or query component; with `plusIsSpace` a "+" is a space, as
// in a query. A malformed escape stays as written.
std::string percentDecode(std::string_view text, bool plusIsSpace);

// The inverse for building locations: everything but unreserved characters is escaped.
std::string percentEncode(std::string_view text);

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_LOCATION_H_
