/*
 * Makes typed text match literally in LIKE: 5%_a is escaped to 5\%\_a, and contains adds an
 * unescaped % at each end.
 */
#include "app/database/daos/like_pattern.h"

namespace morvane {

std::string LikePattern::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

std::string LikePattern::contains(std::string_view text) { return "%" + escape(text) + "%"; }

}  // namespace morvane
