/*
 * Answers for systems without mount namespaces: in_own_namespace fails the case and returns false,
 * and making a SmallDisk throws operation_not_supported.
 */
#include <system_error>

#include <gtest/gtest.h>

#include "tests/e2e/small_disk.h"

namespace qm::e2e {
namespace {

[[noreturn]] void unsupported() {
  throw std::system_error(std::make_error_code(std::errc::operation_not_supported),
                          "a small disk of a case's own needs Linux's user and mount namespaces");
}

}  // namespace

bool in_own_namespace(const std::map<std::string, std::optional<std::string>>& /*environment*/) {
  ADD_FAILURE() << "this case mounts a small disk in a user and mount namespace of its own, "
                   "which only Linux has";
  return false;
}

SmallDisk::SmallDisk(std::filesystem::path at, std::uint64_t /*bytes*/) : at_(std::move(at)) {
  unsupported();
}
// The constructor always throws, so no object is ever complete and there is nothing to unmount.
SmallDisk::~SmallDisk() = default;
void SmallDisk::resize(std::uint64_t /*bytes*/) const { unsupported(); }
void SmallDisk::fill() const { unsupported(); }
void SmallDisk::free_up(std::uint64_t /*bytes*/) const { unsupported(); }

}  // namespace qm::e2e
