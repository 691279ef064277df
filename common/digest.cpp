/*
 * Computes digests with OpenSSL: the constructor starts a context, add feeds it and finish closes
 * it and formats the value, while check turns failure codes into exceptions.
 */
#include "common/digest.h"

#include <array>
#include <span>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "common/handle.h"

namespace qm {
namespace {

const EVP_MD* algorithm(Digest::Kind kind) {
  switch (kind) {
    case Digest::Kind::md5:
      return EVP_md5();
    case Digest::Kind::sha1:
      return EVP_sha1();
    case Digest::Kind::sha256:
      return EVP_sha256();
  }
  return nullptr;
}

void check(int result) {
  if (result != 1) throw std::runtime_error("cannot compute a digest");
}

}  // namespace

// Defined here to keep OpenSSL out of the header. The destructor is defaulted below it because
// unique_ptr needs the complete type to delete it.
struct Digest::State {
  Handle<EVP_MD_CTX, EVP_MD_CTX_free> context{EVP_MD_CTX_new()};
};

std::string Digest::of(Kind kind, std::string_view bytes) {
  Digest digest(kind);
  digest.add(bytes);
  return digest.finish();
}

Digest::Digest(Kind kind) : state_(std::make_unique<State>()) {
  check(EVP_DigestInit_ex(state_->context.get(), algorithm(kind), nullptr));
}

Digest::~Digest() = default;

void Digest::add(std::string_view bytes) {
  check(EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()));
}

std::string Digest::finish() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
  unsigned size = 0;
  check(EVP_DigestFinal_ex(state_->context.get(), value.data(), &size));
  // Only the first size bytes hold the digest: 16 for md5, which give 32 digits.
  return fmt::format("{:02x}", fmt::join(std::span(value).first(size), ""));
}

}  // namespace qm
