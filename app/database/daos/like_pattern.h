// LIKE patterns built from text typed by someone: the text matches itself only.
//
// "%" and "_" in the text would otherwise act as wildcards, and a lone backslash would be read as
// an escape. Each such character is preceded by the escape character, and every comparison that
// takes the pattern ends with kEscape so the engine reads it that way.
#ifndef MORVANE_APP_DATABASE_DAOS_LIKE_PATTERN_H_
#define MORVANE_APP_DATABASE_DAOS_LIKE_PATTERN_H_

#include <string>
#include <string_view>

namespace morvane {

struct LikePattern {
  // Goes right after the pattern's placeholder: "name" LIKE ? ESCAPE '\'.
  static constexpr std::string_view kEscape = " ESCAPE '\\'";

  // "%" + the escaped text + "%": the rows whose value contains the text.
  static std::string contains(std::string_view text);
  // The text with "%", "_" and "\" escaped, no wildcard added.
  static std::string escape(std::string_view text);
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_LIKE_PATTERN_H_
