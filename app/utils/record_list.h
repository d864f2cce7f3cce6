// Reading a list of records that came from the server, or from rows it filled, one record at a
// time. A record that cannot be read (not an object, a member of the wrong type, a number that is
// not finite or out of range) costs only itself: it is left out with one log line naming it, and
// every other record is kept in its order. Refusing the whole list instead would hide every good
// record for as long as the server keeps sending the bad one.
#ifndef MORVANE_APP_UTILS_RECORD_LIST_H_
#define MORVANE_APP_UTILS_RECORD_LIST_H_

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/core/log.h"
#include "app/utils/json_fields.h"

namespace morvane {

// How a skipped record is named in its log line: its id, cut short, or its place in the list.
inline std::string recordLabel(const std::optional<std::string>& id, std::size_t position) {
  constexpr std::size_t kShown = 60;
  if (!id) return "at position " + std::to_string(position);
  return "\"" + (id->size() <= kShown ? *id : id->substr(0, kShown) + "...") + "\"";
}

// Method: `read` is called on each element; one that throws std::exception is logged as
// "[<tag>] <what> <id> skipped: <reason>" and left out. `idOf` names an element for that line.
template <typename List, typename Read, typename IdOf>
auto readEachRecord(const List& list, std::string_view tag, std::string_view what, Read read,
                    IdOf idOf) {
  using Element = std::decay_t<decltype(*std::begin(list))>;
  using Record = std::decay_t<std::invoke_result_t<Read&, const Element&>>;
  std::vector<Record> records;
  std::size_t position = 0;
  for (const Element& element : list) {
    ++position;
    try {
      records.push_back(read(element));
    } catch (const std::exception& error) {
      logf(tag, "{} {} skipped: {}", what, recordLabel(idOf(element), position), error.what());
    }
  }
  return records;
}

// The same over JSON records: an element that is not an object is skipped before `read` sees it,
// and a record is named by the text form of its "id".
template <typename List, typename Read>
auto readEachRecord(const List& list, std::string_view tag, std::string_view what, Read read) {
  using Element = std::decay_t<decltype(*std::begin(list))>;
  return readEachRecord(
      list, tag, what,
      [&read](const Element& element) {
        if (!element.is_object()) {
          throw std::runtime_error(std::string("it is a ") + element.type_name() +
                                   ", not an object");
        }
        return read(element);
      },
      [](const Element& element) { return jsonTextForm(element, "id"); });
}

// The objects of a server list kept as they came, each other element skipped with a log line.
template <typename List>
auto keepObjectRecords(const List& list, std::string_view tag, std::string_view what) {
  using Element = std::decay_t<decltype(*std::begin(list))>;
  return readEachRecord(list, tag, what, [](const Element& element) { return element; });
}

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_RECORD_LIST_H_
