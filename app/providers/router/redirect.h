// The rules that keep the terminal on the screens its state allows: onboarding while not enrolled,
// sign-in while nobody is signed in, shift opening before a sale.
#ifndef MORVANE_APP_PROVIDERS_ROUTER_REDIRECT_H_
#define MORVANE_APP_PROVIDERS_ROUTER_REDIRECT_H_

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// Where a sale is sent while no shift is open.
inline constexpr std::string_view kShiftOpenLocation = "/shift/open";

struct RedirectInputs {
  bool signedIn = false;
  bool registered = false;
  bool shiftOpen = false;
};

// Where a request for `location` must go instead, or nothing when it stands. Only the path counts
// (query and fragment are ignored), compared in lower case: routes match without regard to letter
// case, so the rules must too, or "/POS" would reach the sale screen with no shift open.
std::optional<std::string> redirectFor(const RedirectInputs& inputs, std::string_view location);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_ROUTER_REDIRECT_H_
