// Ed25519 signatures (RFC 8032).
#pragma once

#include <cstddef>
#include <string_view>

namespace qm::ed25519 {

inline constexpr std::size_t PUBLIC_KEY_SIZE = 32;
inline constexpr std::size_t SIGNATURE_SIZE = 64;

// Whether `signature` is the signature of exactly `message` by the holder of `public_key`, both
// as raw bytes. A key or signature of the wrong length, or a key that is no curve point, verifies
// nothing. Never throws.
bool verify(std::string_view public_key, std::string_view message, std::string_view signature);

}  // namespace qm::ed25519
