/*
 * Asks the server for the latest release, reads the answer into an UpdateInfo and compares its
 * version name with the installed one. Reading is strict about JSON types but lenient about
 * missing keys, and the comparison works on dot-separated parts. Opening the download page is a
 * separate step that logs its failures.
 */
#include "app/services/platform/update_service.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/log.h"

namespace morvane {

namespace {

// Empty parts are kept, so "1..2" gives "1", "" and "2", and the result holds at least one part
// even for an empty text.
std::vector<std::string> splitDots(const std::string& text) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// A whole decimal number, or nothing. Digits only (an optional sign too), so "3-beta" and ""
// are not numbers; a number too long for 64 bits is not read as one either.
std::optional<std::int64_t> wholeNumber(const std::string& part) {
  std::size_t i = 0;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
  // Catches both the empty text and a lone sign.
  if (i == part.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < part.size(); ++i) {
    if (part[i] < '0' || part[i] > '9') return std::nullopt;
    // Tested before the multiplication, since signed overflow is undefined. With
    // 922337203685477580 read so far, a 7 still fits and an 8 is refused.
    if (value > (INT64_MAX - (part[i] - '0')) / 10) return std::nullopt;
    value = value * 10 + (part[i] - '0');
  }
  return negative ? -value : value;
}

// A JSON null counts as a missing key. The type is checked before get, which would otherwise
// convert between number types or throw the JSON library's own exception rather than a
// runtime_error.
template <typename T>
std::optional<T> optionalField(const nlohmann::json& json, const char* key,
                               bool (*isType)(const nlohmann::json&)) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!isType(*it)) {
    throw std::runtime_error(std::string("\"") + key + "\" is " + it->type_name() +
                             ", expected another type");
  }
  return it->get<T>();
}

QueryParams releaseQuery() { return QueryParams{{"platform", UpdateService::kPlatform}}; }

bool isString(const nlohmann::json& j) { return j.is_string(); }
bool isBoolean(const nlohmann::json& j) { return j.is_boolean(); }
bool isInteger(const nlohmann::json& j) { return j.is_number_integer(); }

}  // namespace

UpdateInfo UpdateInfo::fromJson(const nlohmann::json& json, const std::string& installedVersion) {
  if (!json.is_object()) {
    throw std::runtime_error(std::string("release is ") + json.type_name() + ", expected object");
  }
  UpdateInfo info;
  info.versionName = optionalField<std::string>(json, "version_name", isString).value_or("");
  // Accepted and checked, but the decision rests on the version name alone.
  optionalField<std::int64_t>(json, "version_code", isInteger);
  optionalField<std::string>(json, "artifact_url", isString);
  info.releaseNotes = optionalField<std::string>(json, "release_notes", isString);
  info.forceUpdate = optionalField<bool>(json, "force_update", isBoolean).value_or(false);
  // A release without a version name has an empty one here and so is not newer, even when
  // forceUpdate is set.
  info.isNewer = UpdateService::isNewerSemver(info.versionName, installedVersion);
  return info;
}

UpdateService::UpdateService(ApiClient api, std::string installedVersion)
    : api_(std::move(api)), installedVersion_(std::move(installedVersion)) {}

Task<std::optional<UpdateInfo>> UpdateService::checkForUpdate() {
  std::optional<nlohmann::json> body = co_await api_.get(kPath, releaseQuery());
  if (!body) co_return std::nullopt;
  co_return UpdateInfo::fromJson(*body, installedVersion_);
}

// The launcher is taken by value so that the coroutine keeps it alive while it is suspended.
Task<void> UpdateService::launchUpdate(std::shared_ptr<UrlLauncher> launcher) {
  try {
    const bool launchable = co_await launcher->canLaunch(kDownloadPageUrl);
    if (launchable) co_await launcher->launch(kDownloadPageUrl);
  } catch (const std::exception& e) {
    logf("UPDATE", "download page not opened: {}", e.what());
  }
}

bool UpdateService::isNewerSemver(const std::string& latest, const std::string& installed) {
  if (latest.empty() || installed.empty()) return false;
  const auto a = splitDots(latest);
  const auto b = splitDots(installed);
  const std::size_t n = std::max(a.size(), b.size());
  // The first differing part decides: 1.10.0 is newer than 1.9.2 because 10 > 9. Running to the
  // longer length with 0 for missing parts makes 2 and 2.0 equal.
  for (std::size_t i = 0; i < n; ++i) {
    const std::string left = i < a.size() ? a[i] : "";
    const std::string right = i < b.size() ? b[i] : "";
    const auto x = i < a.size() ? wholeNumber(left) : std::optional<std::int64_t>(0);
    const auto y = i < b.size() ? wholeNumber(right) : std::optional<std::int64_t>(0);
    // Equal numbers may be spelled differently, as 04 and 4, so they are settled here before the
    // text comparison. One part that is not a number sends both to that comparison, where "3-beta"
    // comes after "3-alpha".
    if (x && y) {
      if (*x != *y) return *x > *y;
      continue;
    }
    if (left == right) continue;
    return left > right;  // char_traits<char> orders by unsigned character code
  }
  return false;
}

}  // namespace morvane
