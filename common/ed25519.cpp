/*
 * Checks a signature with OpenSSL, answering false whenever a step fails, be it a length, the key,
 * the setup or the signature itself.
 */
#include "common/ed25519.h"

#include <openssl/evp.h>

#include "common/handle.h"

namespace qm::ed25519 {

bool verify(std::string_view public_key, std::string_view message, std::string_view signature) {
  if (public_key.size() != PUBLIC_KEY_SIZE || signature.size() != SIGNATURE_SIZE) return false;
  const Handle<EVP_PKEY, EVP_PKEY_free> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()),
      public_key.size()));
  if (!key) return false;
  const Handle<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  // The digest type is null because Ed25519 fixes its own hashing. Success is exactly 1 in these
  // calls; a negative error code would pass as true in a plain test.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  // Ed25519 signs the message whole, in one call.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace qm::ed25519
