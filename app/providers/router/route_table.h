// The one route table: every screen of the terminal is reached by a path in it.
//
// Paths match without regard to letter case; ":name" matches exactly one path segment and hands
// it on as a path parameter. All routes are at the top level, so what stands beneath a screen is
// only what was pushed beneath it.
#ifndef MORVANE_APP_PROVIDERS_ROUTER_ROUTE_TABLE_H_
#define MORVANE_APP_PROVIDERS_ROUTER_ROUTE_TABLE_H_

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/providers/shifts/shift_status.h"

namespace morvane {

// What a screen is given: each named input present or absent.
using RouteArgs = std::map<std::string, std::optional<std::string>>;

// A route was asked for with an extra value of the wrong kind.
class RouteBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RouteDef;

struct RouteMatch {
  const RouteDef* route = nullptr;
  std::string location;  // as requested, query included
  std::map<std::string, std::string> pathParameters;
  std::map<std::string, std::string> queryParameters;
  std::any extra;  // what the caller passed besides the location
};

struct RouteDef {
  using Arguments = std::function<RouteArgs(const RouteMatch&, const ShiftStatus&)>;
  int number = 0;
  std::string path;
  std::string screen;   // the screen class this route builds
  Arguments arguments;  // empty for screens without inputs; may throw RouteBuildError

  // The screen's inputs for one navigation; the shift state is read now, not subscribed to.
  RouteArgs argumentsFor(const RouteMatch& match, const ShiftStatus& shift) const {
    return arguments ? arguments(match, shift) : RouteArgs{};
  }
};

const std::vector<RouteDef>& routeTable();

// The first route whose path matches the location's path, or nothing.
std::optional<RouteMatch> matchRoute(std::string_view location, std::any extra = {});

// Reads an extra value that must be a text or absent; throws RouteBuildError otherwise.
std::optional<std::string> extraText(const std::any& extra, std::string_view route);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_ROUTER_ROUTE_TABLE_H_
