// Message digests, as lower-case hexadecimal text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qm {

// For input that arrives in pieces.
class Digest {
 public:
  enum class Kind { md5, sha1, sha256 };

  static std::string of(Kind kind, std::string_view bytes);

  explicit Digest(Kind kind);
  ~Digest();

  void add(std::string_view bytes);

  // Ends the digest: nothing may be added afterwards.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm
