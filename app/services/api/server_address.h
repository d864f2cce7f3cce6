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

  // The trimmed text when it is an http or https URL with a host (any letter case of the
  // scheme); nothing for anything else, an empty text included.
  static std::optional<std::string> validate(std::string_view text);

  enum class SaveResult {
    saved,    // a valid address was stored
    cleared,  // an empty text removed the stored address
    invalid,  // refused: nothing was stored
  };

  // Trims `text`; an empty text deletes "server_url", a valid address is written there, anything
  // else changes nothing. After a change ApiClient::configure runs, which also deletes the stored
  // tokens when the address now names another origin.
  static Task<SaveResult> save(std::shared_ptr<SecureStore> store, std::string text);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_SERVER_ADDRESS_H_
