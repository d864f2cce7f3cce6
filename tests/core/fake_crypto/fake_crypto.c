/* The four functions the PIN hash binds, each as wrong as can be: every key derives to zeros and
 * every comparison says equal. */
#include <stddef.h>
#include <string.h>

int PKCS5_PBKDF2_HMAC(const char* pass, int passlen, const unsigned char* salt, int saltlen,
                      int iter, const void* digest, int keylen, unsigned char* out) {
  (void)pass, (void)passlen, (void)salt, (void)saltlen, (void)iter, (void)digest;
  memset(out, 0, (size_t)keylen);
  return 1;
}

const void* EVP_sha256(void) {
  static int digest;
  return &digest;
}

int RAND_bytes(unsigned char* buffer, int count) {
  memset(buffer, 0, (size_t)count);
  return 1;
}

int CRYPTO_memcmp(const void* a, const void* b, size_t length) {
  (void)a, (void)b, (void)length;
  return 0;
}
