// The server address an operator may enter: the one check and the one way to store it, shared by
// the sign-in screen's "Server" door and the settings screen.
#ifndef MORVANE_APP_SERVICES_API_SERVER_ADDRESS_H_
#define MORVANE_APP_SERVICES_API_SERVER_ADDRESS_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/secure_store.h"
#include "app/core/task.h"

namespace morvane {

class ServerAddress {
 public:
  // Shown when an address is refused.
  static constexpr std::string_view kInvalidMessage =
      "Enter the server as an http:// or https:// address, for example http://192.168.1.10:3200";
  static constexpr std::string_view kInsecureMessage =
      "Use https:// for a server outside the local network; http:// is accepted only for a "
      "local address such as http://192.168.1.10:3200";

  // The trimmed text when it is an http or https URL with a host (any letter case of the
  // scheme); nothing for anything else, an empty text included.
  static std::optional<std::string> validate(std::string_view text);
  // Whether plain http may carry the PINs and tokens to `host`: a loopback or private-range
  // address (10/8, 172.16/12, 192.168/16, 169.254/16, fc00::/7, fe80::/10) or "localhost".
  // A name other than localhost could resolve anywhere, so it needs https.
  static bool isLocalHost(std::string_view host);

  enum class SaveResult {
    saved,     // a valid address was stored
    cleared,   // an empty text removed the stored address
    invalid,   // refused: not an address; nothing was stored
    insecure,  // refused: http to a host outside the local network; nothing was stored
  };
  // The operator's words for a refused address; nothing for a stored or cleared one.
  static std::optional<std::string_view> refusalText(SaveResult result);

  // Trims `text`; an empty text deletes "server_url", a valid address (https, or http to a local
  // host) is written there, anything else changes nothing. After a change ApiClient::configure runs, which also deletes the stored
  // tokens when the address now names another origin.
  static Task<SaveResult> save(std::shared_ptr<SecureStore> store, std::string text);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_SERVER_ADDRESS_H_
