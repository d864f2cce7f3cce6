/*
 * Applies the access rules in order, the first that fits deciding. Each target is itself allowed
 * under the same inputs, so a second pass over it returns nothing and the router does not loop; a
 * new rule has to keep this.
 */
#include "app/providers/router/redirect.h"

#include "app/utils/location.h"

namespace morvane {

std::optional<std::string> redirectFor(const RedirectInputs& in, std::string_view location) {
  const std::string path = lowerAscii(Location::parse(location).path);
  const bool onboarding = path.starts_with("/onboarding");
  const bool login = path == "/login";
  const bool activate = path == "/activate";

  if (in.signedIn && (login || activate || onboarding)) return "/dashboard";
  // Activation stays reachable while signed out, enrolled or not; the login page does not, without
  // enrolment.
  if (!in.registered && !in.signedIn && !onboarding && !activate) return "/onboarding";
  if (in.registered && !in.signedIn && !onboarding && !login && !activate) return "/login";
  if (in.registered && !in.signedIn && onboarding) return "/login";
  // The prefix also covers the pages below the sale screen, such as /pos/payment.
  if (in.signedIn && !in.shiftOpen && path.starts_with("/pos")) {
    return std::string(kShiftOpenLocation);
  }
  return std::nullopt;
}

}  // namespace morvane
