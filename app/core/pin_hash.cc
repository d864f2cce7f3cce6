#include "app/core/pin_hash.h"

#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/core/runtime_symbol.h"

namespace morvane {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
constexpr int kMaxIterations = 10'000'000;

using Bytes = std::vector<unsigned char>;

std::string toHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0f];
  }
  return hex;
}

bool fromHex(std::string_view hex, Bytes& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = g_ascii_xdigit_value(hex[i]);
    const int lo = g_ascii_xdigit_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

// OpenSSL's crypto library, loaded with the first PIN hashed or checked rather than at start: it
// is some megabytes that the first screen does not need, and most starts hash no PIN for a while.
// Its headers give the functions' types; nothing else of it is linked.
struct Crypto {
  decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&RAND_bytes) randomBytes = nullptr;
  decltype(&CRYPTO_memcmp) equalInConstantTime = nullptr;
};

struct CryptoLoad {
  std::optional<Crypto> crypto;  // absent when it could not be loaded
  std::string error;
};

CryptoLoad loadCrypto() {
  // By its soname, which the dynamic loader looks up in the system's library paths only.
  constexpr const char* kSoname = "libcrypto.so.3";
  CryptoLoad load;
  Crypto crypto;
  // Kept for the life of the program: OpenSSL is not made to be unloaded.
  const bool bound = openResident(kSoname, kSoname, load.error, [&crypto](void* library) {
    return bindSymbol(library, "PKCS5_PBKDF2_HMAC", &crypto.pbkdf2) &&
           bindSymbol(library, "EVP_sha256", &crypto.sha256) &&
           bindSymbol(library, "RAND_bytes", &crypto.randomBytes) &&
           bindSymbol(library, "CRYPTO_memcmp", &crypto.equalInConstantTime);
  });
  if (bound) load.crypto = crypto;
  return load;
}

// Thread-safe; loads on the first call of the program. Without the library no PIN is hashed and
// none matches: the callers refuse the sign-in or the approval with this error.
const Crypto& crypto() {
  static const CryptoLoad loaded = loadCrypto();
  if (!loaded.crypto) throw std::runtime_error("PIN hashing failed: " + loaded.error);
  return *loaded.crypto;
}

Bytes derive(std::string_view digest, const Bytes& salt, int iterations, std::size_t length) {
  const Crypto& c = crypto();
  Bytes out(length);
  if (c.pbkdf2(digest.data(), static_cast<int>(digest.size()), salt.data(),
               static_cast<int>(salt.size()), iterations, c.sha256(), static_cast<int>(out.size()),
               out.data()) != 1) {
    throw std::runtime_error("PIN hashing failed");
  }
  return out;
}

struct Parsed {
  int iterations = 0;
  Bytes salt;
  Bytes hash;
};

bool parse(std::string_view stored, Parsed& parsed) {
  const std::string prefix = std::string(PinHash::kScheme) + "$";
  if (!stored.starts_with(prefix)) return false;
  stored.remove_prefix(prefix.size());
  const auto first = stored.find('$');
  if (first == std::string_view::npos) return false;
  const auto second = stored.find('$', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view count = stored.substr(0, first);
  const auto [end, error] =
      std::from_chars(count.data(), count.data() + count.size(), parsed.iterations);
  if (error != std::errc() || end != count.data() + count.size()) return false;
  if (parsed.iterations < 1 || parsed.iterations > kMaxIterations) return false;
  return fromHex(stored.substr(first + 1, second - first - 1), parsed.salt) &&
         !parsed.salt.empty() && fromHex(stored.substr(second + 1), parsed.hash) &&
         !parsed.hash.empty();
}

}  // namespace

std::string PinHash::digest(std::string_view pin) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                           reinterpret_cast<const guchar*>(pin.data()), pin.size());
  std::string result = hex;
  g_free(hex);
  return result;
}

std::string PinHash::protect(std::string_view digest, int iterations) {
  if (iterations < 1 || iterations > kMaxIterations) {
    throw std::invalid_argument("PIN hash iterations out of range");
  }
  Bytes salt(kSaltBytes);
  if (crypto().randomBytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    throw std::runtime_error("No random salt for the PIN hash");
  }
  const Bytes hash = derive(digest, salt, iterations, kHashBytes);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + toHex(salt) + "$" +
         toHex(hash);
}

bool PinHash::matches(std::string_view digest, std::string_view stored) {
  Parsed parsed;
  if (!parse(stored, parsed)) return false;
  const Bytes candidate = derive(digest, parsed.salt, parsed.iterations, parsed.hash.size());
  return crypto().equalInConstantTime(candidate.data(), parsed.hash.data(), candidate.size()) == 0;
}

bool PinHash::isProtected(std::string_view stored) {
  Parsed parsed;
  return parse(stored, parsed);
}

}  // namespace morvane
