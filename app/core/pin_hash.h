// PINs on the terminal. A PIN travels to the server as typed; locally only its SHA-256 digest is
// known (that is also what the server sends with its users), and that digest is stored only as a
// salted PBKDF2 hash, so a copy of the database gives no PIN and no digest to replay.
#ifndef MORVANE_APP_CORE_PIN_HASH_H_
#define MORVANE_APP_CORE_PIN_HASH_H_

#include <string>
#include <string_view>

namespace morvane {

class PinHash {
 public:
  static constexpr int kIterations = 60000;
  static constexpr std::string_view kScheme = "pbkdf2-sha256";

  // The SHA-256 of the PIN's UTF-8 bytes, as 64 lower-case hexadecimal characters.
  static std::string digest(std::string_view pin);

  // "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" of the digest, with a fresh random salt.
  // Slow on purpose: call it off the main loop.
  static std::string protect(std::string_view digest, int iterations = kIterations);

  // Whether `stored` is the protected form of `digest`; compares in constant time. Anything that
  // is not a protected form (an empty column, a bare digest) matches nothing.
  static bool matches(std::string_view digest, std::string_view stored);

  static bool isProtected(std::string_view stored);
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_PIN_HASH_H_
